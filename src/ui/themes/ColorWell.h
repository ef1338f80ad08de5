#pragma once

#include <QColor>
#include <QPushButton>
#include <functional>

#include "themes/ColorLookup.h"
#include "ui/urlmonitor/ThemeColor.h"

namespace vantorel {

RgbaColor fromQColor(const QColor& color);

// A button showing a colour; a click opens the colour chooser (with alpha), and the chosen
// colour is passed to `chosen`.
class ColorWell final : public QPushButton {
public:
    explicit ColorWell(QWidget* parent = nullptr);
    void setColor(const RgbaColor& color);
    RgbaColor color() const { return color_; }
    void setChosenHandler(std::function<void(const RgbaColor&)> chosen) { chosen_ = std::move(chosen); }
    // What the chooser does when the user picks `color`.
    void choose(const RgbaColor& color);

private:
    void openChooser();
    RgbaColor color_;
    std::function<void(const RgbaColor&)> chosen_;
};

}  // namespace vantorel
