#pragma once

#include <QObject>
#include <functional>

#include "platform/Appearance.h"

namespace vantorel {

// The desktop's colour scheme as Qt sees it: the style hints' scheme where Qt reports one (6.5
// and later), else the lightness of the application palette's window colour. Needs the
// QGuiApplication. Changes arrive as palette or scheme change events and are passed on only
// when the scheme really changed.
class QtAppearance final : public QObject, public Appearance {
public:
    QtAppearance();
    ~QtAppearance() override;

    // Appearance
    ColorScheme colorScheme() const override;
    void setChangeHandler(std::function<void(ColorScheme)> handler) override;

    // Qt's scheme from a palette, for the platforms that report no scheme of their own.
    static ColorScheme schemeOfPalette(const class QPalette& palette);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void checkForChange();
    std::function<void(ColorScheme)> handler_;
    ColorScheme last_;
};

}  // namespace vantorel
