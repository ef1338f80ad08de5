#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connection/ConnectionState.h"
#include "themes/ColorLookup.h"

namespace vantorel {

// The geometry, texts and colours of the status item's image, computed without any drawing
// library: the window layer measures texts and paints what these functions place. Lengths are
// points. Every rectangle is in image coordinates (origin at the top left, y growing downwards);
// the rules themselves are stated with y growing upwards from the bottom edge, and are converted
// here, in one place.

// The stored drawing style: 1 draws both speeds on one line, every other value on two lines;
// 0 also makes the item narrower.
inline constexpr std::int64_t kStatusItemOneLineStyle = 1;
inline constexpr std::int64_t kStatusItemNarrowStyle = 0;

// The height used when the desktop reports none.
inline constexpr double kDefaultMenuBarHeight = 22.0;
// The text whose size every speed text is laid out against.
inline constexpr std::string_view kWidestSpeedText = "000Mbv";

enum class StatusItemFont {
    MenuBar,  // the menu font at its own point size (one-line style)
    Small,  // the menu font at 9 points (two-line styles)
};
inline constexpr double kSmallFontPointSize = 9.0;

struct TextSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const TextSize&, const TextSize&) = default;
};

// Measures a text in a font; the window layer answers with its font metrics.
using MeasureText = std::function<TextSize(StatusItemFont font, std::string_view text)>;

struct StatusItemRect {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const StatusItemRect&, const StatusItemRect&) = default;
};

// The text attributes and geometry of the item, made again whenever the style, the appearance,
// the inversion or the menu bar changes.
struct StatusItemLayout {
    std::int64_t style = 0;
    StatusItemFont font = StatusItemFont::Small;
    RgbaColor textColor;
    double menubarHeight = kDefaultMenuBarHeight;
    TextSize maxTextSize;  // the size of the widest expected speed text
    double marginWidth = 1.0;
    double width = 0;  // the item's length
};

inline constexpr RgbaColor kStatusItemBlack{0, 0, 0, 1};
inline constexpr RgbaColor kStatusItemWhite{1, 1, 1, 1};

// Black when exactly one of the two holds, white otherwise.
RgbaColor statusItemTextColor(bool darkAppearance, bool invertTextColor);
StatusItemFont statusItemFont(std::int64_t style);
// Width: text width + bar height + 1 in the narrow style, twice the text width + bar height + 2
// in the others. A reported height of 0 (or less) stands for 22.
StatusItemLayout calculateStatusItemProperties(std::int64_t style, bool darkAppearance, bool invertTextColor,
                                               double reportedMenuBarHeight, const MeasureText& measure);

// The connection light's colour by state; none for state 5, which leaves the light area empty.
inline constexpr RgbaColor kStatusLightYellow{1.0, 0.8, 0.0, 1.0};
inline constexpr RgbaColor kStatusLightRed{1.0, 0.23, 0.19, 1.0};
inline constexpr RgbaColor kStatusLightGreen{0.494, 0.945, 0.173, 1.0};
std::optional<RgbaColor> statusLightColor(ConnectionState state);

struct StatusItemText {
    std::string text;
    StatusItemRect rect;  // where the text's box goes; right-aligned texts end at rect.x + width
    friend bool operator==(const StatusItemText&, const StatusItemText&) = default;
};

struct StatusItemLight {
    StatusItemRect rect;  // the bounding square of the filled circle
    RgbaColor color;
    friend bool operator==(const StatusItemLight&, const StatusItemLight&) = default;
};

// Everything the item's image shows: a blank image of width x height, the speed texts in the
// layout's font and text colour, and the light.
struct StatusItemImage {
    double width = 0;
    double height = 0;
    StatusItemFont font = StatusItemFont::Small;
    RgbaColor textColor;
    std::vector<StatusItemText> texts;
    std::optional<StatusItemLight> light;
};

// A blank image the size of the item.
StatusItemImage blankStatusItemImage(const StatusItemLayout& layout);
// Places the download (first) and upload (second) texts: side by side on one line in the one-line
// style, else both against the right edge, the second above the first.
std::vector<StatusItemText> placeSpeedTexts(const StatusItemLayout& layout, std::string_view first,
                                            std::string_view second, const MeasureText& measure);
// The light for a state, none for state 5: a circle 0.72 bar heights across, 0.125 bar heights
// from the left edge and 3 points above the bottom edge.
std::optional<StatusItemLight> placeStatusLight(const StatusItemLayout& layout, ConnectionState state);

}  // namespace vantorel
