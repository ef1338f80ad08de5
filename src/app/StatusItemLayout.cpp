/*
 * Turns the stored style, the appearance, the inversion setting and the reported bar height into a
 * layout, then places the speed texts and the connection light inside an image of that layout's
 * size. Texts are measured through the supplied function. Each box is worked out from the bottom
 * left and then flipped by fromBottomLeft. Nothing is drawn here: the results are plain values
 * that the caller stores and paints.
 */
#include "app/StatusItemLayout.h"

namespace vantorel {

namespace {

// The rules place boxes by their bottom-left corner with y growing upwards from the bottom edge.
StatusItemRect fromBottomLeft(double imageHeight, double x, double yUp, TextSize size)
{
    // The box's top lies yUp + height above the bottom edge. Example: in an image 22 high, a box
    // 10 high at yUp 3 gets y = 22 − 3 − 10 = 9.
    return StatusItemRect{x, imageHeight - yUp - size.height, size.width, size.height};
}

}  // namespace

RgbaColor statusItemTextColor(bool darkAppearance, bool invertTextColor)
{
    return darkAppearance != invertTextColor ? kStatusItemBlack : kStatusItemWhite;
}

StatusItemFont statusItemFont(std::int64_t style)
{
    return style == kStatusItemOneLineStyle ? StatusItemFont::MenuBar : StatusItemFont::Small;
}

StatusItemLayout calculateStatusItemProperties(std::int64_t style, bool darkAppearance, bool invertTextColor,
                                               double reportedMenuBarHeight, const MeasureText& measure)
{
    StatusItemLayout layout;
    layout.style = style;
    layout.font = statusItemFont(style);
    layout.textColor = statusItemTextColor(darkAppearance, invertTextColor);
    layout.menubarHeight = reportedMenuBarHeight > 0.0 ? reportedMenuBarHeight : kDefaultMenuBarHeight;
    layout.maxTextSize = measure(layout.font, kWidestSpeedText);
    layout.marginWidth = 1.0;
    const double text = layout.maxTextSize.width;
    // Example: widest text 40 wide on a 22-point bar gives 63 in the narrow style and 2 × 40 + 22
    // + 2 = 104 in the others.
    layout.width =
        style == kStatusItemNarrowStyle ? text + layout.menubarHeight + 1.0 : 2.0 * text + layout.menubarHeight + 2.0;
    return layout;
}

std::optional<RgbaColor> statusLightColor(ConnectionState state)
{
    switch (state) {
    case ConnectionState::Testing:
    case ConnectionState::TestingDNS: return kStatusLightYellow;
    case ConnectionState::DNSOutage:
    case ConnectionState::ConnectionOutage: return kStatusLightRed;
    case ConnectionState::NotTesting: return std::nullopt;
    case ConnectionState::Up:
    case ConnectionState::IPTrafficOnly: break;
    }
    return kStatusLightGreen;  // also any number outside the known states
}

StatusItemImage blankStatusItemImage(const StatusItemLayout& layout)
{
    StatusItemImage image;
    image.width = layout.width;
    image.height = layout.menubarHeight;
    image.font = layout.font;
    image.textColor = layout.textColor;
    return image;
}

std::vector<StatusItemText> placeSpeedTexts(const StatusItemLayout& layout, std::string_view first,
                                            std::string_view second, const MeasureText& measure)
{
    const double height = layout.menubarHeight;
    const TextSize firstSize = measure(layout.font, first);
    const TextSize secondSize = measure(layout.font, second);
    std::vector<StatusItemText> texts;
    if (layout.style == kStatusItemOneLineStyle) {
        // The upload text ends at the right edge, the download text one widest text and a margin
        // further left.
        const double secondX = layout.width - secondSize.width;
        // Example: width 104, download text 30 wide, widest 40: x = 104 − 30 − 40 − 1 = 33, so its
        // box ends at 63, 41 points short of the right edge.
        const double firstX = layout.width - firstSize.width - layout.maxTextSize.width - layout.marginWidth;
        // Both texts are centred vertically and lifted 1 point. Example: bar 22, text 14 high: yUp
        // = 4 + 1 = 5, so y = 22 − 5 − 14 = 3.
        texts.push_back(
            {std::string(first), fromBottomLeft(height, firstX, (height - firstSize.height) / 2.0 + 1.0, firstSize)});
        texts.push_back({std::string(second),
                         fromBottomLeft(height, secondX, (height - secondSize.height) / 2.0 + 1.0, secondSize)});
    } else {
        // Example: bar 22, widest and actual text heights 11: the first text gets yUp 2 (y 9) and
        // the second yUp 10 (y 1), which puts the second above the first.
        texts.push_back(
            {std::string(first), fromBottomLeft(height, layout.width - firstSize.width,
                                                height / 2.0 - layout.maxTextSize.height + 2.0, firstSize)});
        texts.push_back({std::string(second),
                         fromBottomLeft(height, layout.width - secondSize.width, height / 2.0 - 1.0, secondSize)});
    }
    return texts;
}

std::optional<StatusItemLight> placeStatusLight(const StatusItemLayout& layout, ConnectionState state)
{
    const std::optional<RgbaColor> color = statusLightColor(state);
    if (!color) return std::nullopt;
    const double height = layout.menubarHeight;
    const double diameter = 0.72 * height;
    // Example: bar 22 gives a 15.84-point square at x 2.75, with its top at 22 − 3 − 15.84 = 3.16.
    return StatusItemLight{fromBottomLeft(height, 0.125 * height, 3.0, TextSize{diameter, diameter}), *color};
}

}  // namespace vantorel
