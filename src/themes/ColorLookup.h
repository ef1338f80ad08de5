#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vantorel {

// A colour in calibrated RGB with alpha, each component 0..1.
struct RgbaColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const RgbaColor&) const = default;
};

// Shown for an element the theme does not name, so a missing entry is visible but readable.
inline constexpr RgbaColor kUnknownElementColor{0.5, 0.5, 0.5, 1.0};

// Every drawn colour is looked up by its element name.
class ColorLookup {
public:
    virtual ~ColorLookup() = default;
    virtual RgbaColor colorForName(std::string_view elementName) const = 0;
};

// The default definition's colours, for views shown without a theme store.
class DefaultColorTheme final : public ColorLookup {
public:
    DefaultColorTheme();
    RgbaColor colorForName(std::string_view elementName) const override;
    const std::map<std::string, RgbaColor, std::less<>>& colors() const { return colors_; }

private:
    std::map<std::string, RgbaColor, std::less<>> colors_;
};

}  // namespace vantorel
