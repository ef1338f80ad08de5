/*
 * Converts the theme colour looked up by element name into a QColor, passing its red, green, blue
 * and alpha components to QColor as floating-point fractions.
 */
#pragma once

#include <QColor>
#include <string_view>

#include "themes/ColorLookup.h"

namespace vantorel {

// The theme's colour of a drawn element.
inline QColor themeColor(const ColorLookup& colors, std::string_view elementName)
{
    const RgbaColor color = colors.colorForName(elementName);
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

}  // namespace vantorel
