#pragma once

#include <QFont>
#include <QImage>
#include <string_view>

#include "app/StatusItemLayout.h"

namespace vantorel {

// The fonts of the status item: the menu font at its own size, or at 9 points.
QFont statusItemFont(StatusItemFont font);
// The text's advance and line height in `font`, in the units the image is painted in.
TextSize measureStatusItemText(StatusItemFont font, std::string_view text);
// Paints the image onto a transparent background, `scale` device pixels per point.
QImage renderStatusItemImage(const StatusItemImage& image, qreal scale = 1.0);

}  // namespace vantorel
