/*
 * Tracks the colour scheme from two sources: the application's palette-change events, caught by an
 * event filter, and on Qt 6.5 or later the style hints' colorSchemeChanged signal. Both go through
 * checkForChange, which compares the new scheme with the last one seen and calls the handler only
 * on a real change.
 */
#include "platform/qt/QtAppearance.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>

namespace vantorel {

// last_ starts from the current scheme, so an event that leaves the scheme as it was reports
// nothing.
QtAppearance::QtAppearance() : last_(colorScheme())
{
    qGuiApp->installEventFilter(this);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, [this] { checkForChange(); });
#endif
}

QtAppearance::~QtAppearance()
{
    if (qGuiApp) qGuiApp->removeEventFilter(this);
}

ColorScheme QtAppearance::schemeOfPalette(const QPalette& palette)
{
    // Lightness runs from 0 to 255, so a window colour of lightness 127 counts as dark and 128 as
    // light.
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::Dark : ColorScheme::Light;
}

ColorScheme QtAppearance::colorScheme() const
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark: return ColorScheme::Dark;
    case Qt::ColorScheme::Light: return ColorScheme::Light;
    default: break;
    }
#endif
    return schemeOfPalette(QGuiApplication::palette());
}

void QtAppearance::setChangeHandler(std::function<void(ColorScheme)> handler) { handler_ = std::move(handler); }

bool QtAppearance::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange) checkForChange();
    // Returning false lets the event go on to its usual receivers.
    return false;
}

void QtAppearance::checkForChange()
{
    const ColorScheme now = colorScheme();
    if (now == last_) return;
    last_ = now;
    if (handler_) handler_(now);
}

}  // namespace vantorel
