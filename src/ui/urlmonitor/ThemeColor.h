/*
 * Converts a theme's double RGBA components, each a fraction from 0 to 1, to a QColor, narrowing
 * each one to float.
 */
#pragma once

#include <QColor>

#include "themes/ColorLookup.h"

namespace vantorel {

inline QColor toQColor(const RgbaColor& color)
{
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

}  // namespace vantorel
