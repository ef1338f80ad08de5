/*
 * Turns the core's platform-neutral status item description into Qt drawing. One function picks
 * the font, another measures text, and a third paints the image. Measuring uses metrics on an
 * image of the same pixel format that painting uses, so the sizes the core lays out match the
 * painted ones. The light is drawn first as a filled ellipse, and the texts are drawn on top of
 * it.
 */
#include "ui/statusitem/StatusItemPainter.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QString>
#include <cmath>

namespace vantorel {

namespace {

QColor toQColor(const RgbaColor& color)
{
    // fromRgbF expects each component as a fraction from 0 to 1.
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

// The explicit length handles views that are not null-terminated.
QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Texts are measured on an image like the one they are painted on, so both use one resolution.
const QImage& measuringDevice()
{
    // A 1×1 image is enough for measuring, and it is built once on the first call.
    static const QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    return device;
}

}  // namespace

QFont statusItemFont(StatusItemFont font)
{
    QFont menuFont = QApplication::font("QMenuBar");
    // The small font keeps the menu bar font's family and changes only its size.
    if (font == StatusItemFont::Small) menuFont.setPointSizeF(kSmallFontPointSize);
    return menuFont;
}

TextSize measureStatusItemText(StatusItemFont font, std::string_view text)
{
    const QFontMetricsF metrics(statusItemFont(font), &measuringDevice());
    return TextSize{metrics.horizontalAdvance(toQString(text)), metrics.height()};
}

QImage renderStatusItemImage(const StatusItemImage& image, qreal scale)
{
    // Point sizes are scaled and rounded up, with at least one pixel; for example, a width of 37.2
    // at scale 2 gives 74.4 and then 75 pixels.
    const int width = std::max(1, static_cast<int>(std::ceil(image.width * scale)));
    const int height = std::max(1, static_cast<int>(std::ceil(image.height * scale)));
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    // With the device pixel ratio set, the painter works in points while the image has
    // device-pixel resolution.
    result.setDevicePixelRatio(scale);
    // A newly constructed QImage holds uninitialised pixels, so it must be cleared first.
    result.fill(Qt::transparent);

    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (image.light) {
        const StatusItemRect& r = image.light->rect;
        painter.setPen(Qt::NoPen);
        painter.setBrush(toQColor(image.light->color));
        painter.drawEllipse(QRectF(r.x, r.y, r.width, r.height));
    }
    const QFont font = statusItemFont(image.font);
    const QFontMetricsF metrics(font, &result);
    painter.setFont(font);
    painter.setPen(toQColor(image.textColor));
    for (const StatusItemText& text : image.texts)
        painter.drawText(QPointF(text.rect.x, text.rect.y + metrics.ascent()), toQString(text.text));
    return result;
}

}  // namespace vantorel
