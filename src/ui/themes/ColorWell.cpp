/*
 * Buttons that show a colour. setColor stores the colour and repaints the button through a style
 * sheet. A click opens the colour dialog with alpha, and a valid pick goes through choose, which
 * stores the colour and then calls the chosen handler if one is set.
 */
#include "ui/themes/ColorWell.h"

#include <QColorDialog>

namespace vantorel {

RgbaColor fromQColor(const QColor& color)
{
    // The chosen colour may come in another colour spec, so it is converted to RGB before its
    // components are read as fractions from 0 to 1.
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

ColorWell::ColorWell(QWidget* parent) : QPushButton(parent)
{
    setMinimumSize(56, 28);
    connect(this, &QPushButton::clicked, this, [this] { openChooser(); });
}

void ColorWell::setColor(const RgbaColor& color)
{
    color_ = color;
    setStyleSheet(QString("background-color: %1; border: 1px solid #808080;").arg(toQColor(color).name(QColor::HexArgb)));
}

void ColorWell::choose(const RgbaColor& color)
{
    setColor(color);
    if (chosen_) chosen_(color);
}

void ColorWell::openChooser()
{
    const QColor picked = QColorDialog::getColor(toQColor(color_), this, "Choose a Colour", QColorDialog::ShowAlphaChannel);
    // A cancelled dialog returns an invalid colour, so the well keeps its colour and the handler
    // is not called.
    if (picked.isValid()) choose(fromQColor(picked));
}

}  // namespace vantorel
