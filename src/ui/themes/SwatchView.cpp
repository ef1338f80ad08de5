/*
 * A widget that paints its whole rectangle in the stored colour and repaints each time
 * setBackgroundColor changes that colour.
 */
#include "ui/themes/SwatchView.h"

#include <QPainter>

namespace vantorel {

SwatchView::SwatchView(QWidget* parent) : QWidget(parent) { setMinimumSize(48, 24); }

void SwatchView::setBackgroundColor(const QColor& color)
{
    color_ = color;
    update();
}

void SwatchView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), color_);
}

}  // namespace vantorel
