/*
 * Converts colour themes to and from property-list dictionaries and XML files. encodeColor packs a
 * colour into 32 bytes and decodeColor unpacks them. themeToPlist and themeFromPlist apply these
 * two functions to each element. readThemeFile and writeThemeFile wrap the dictionary forms around
 * the plist reader and its atomic writer.
 */
#include "themes/ThemeFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "plist/XmlPlist.h"

namespace vantorel {

namespace {

void appendLittleEndian(pl::Data& data, double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // Emits the lowest byte first whatever the host byte order; for example, 1.0 has bits
    // 0x3FF0000000000000 and comes out as 00 00 00 00 00 00 F0 3F.
    for (int byte = 0; byte < 8; ++byte) data.push_back(static_cast<std::uint8_t>(bits >> (8 * byte)));
}

double readLittleEndian(const std::uint8_t* bytes)
{
    std::uint64_t bits = 0;
    // Starts at byte 7 and shifts left, so byte 0 ends up lowest, which undoes appendLittleEndian.
    for (int byte = 7; byte >= 0; --byte) bits = (bits << 8) | bytes[byte];
    return std::bit_cast<double>(bits);
}

}  // namespace

pl::Data encodeColor(const RgbaColor& color)
{
    pl::Data data;
    data.reserve(kEncodedColorSize);
    for (double component : {color.red, color.green, color.blue, color.alpha}) appendLittleEndian(data, component);
    return data;
}

std::optional<RgbaColor> decodeColor(const pl::Data& data)
{
    // Checking the length first keeps the four 8-byte reads, at offsets 0, 8, 16 and 24, inside
    // the data.
    if (data.size() != kEncodedColorSize) return std::nullopt;
    double components[4];
    for (std::size_t i = 0; i < 4; ++i) {
        components[i] = readLittleEndian(data.data() + 8 * i);
        // A NaN or an infinity rejects the whole colour. A finite value outside the range is
        // clamped instead, so 1.5 becomes 1.0 and -0.2 becomes 0.0.
        if (!std::isfinite(components[i])) return std::nullopt;
        components[i] = std::clamp(components[i], 0.0, 1.0);
    }
    return RgbaColor{components[0], components[1], components[2], components[3]};
}

pl::Dict themeToPlist(const ColorTheme& theme)
{
    pl::Dict root;
    for (const auto& [element, color] : theme) root.emplace(element, encodeColor(color));
    return root;
}

ColorTheme themeFromPlist(const pl::Dict& root)
{
    ColorTheme theme;
    for (const auto& [element, value] : root) {
        const pl::Data* data = value.asData();
        // Values that are not data, such as strings or numbers, are skipped without any report.
        if (!data) continue;
        if (auto color = decodeColor(*data)) theme.emplace(element, *color);
    }
    return theme;
}

ColorTheme readThemeFile(const std::filesystem::path& path)
{
    const pl::ReadResult result = pl::readXmlFile(path);
    // A read or parse failure returns an empty theme rather than an error, so the caller cannot
    // tell it apart from an empty file.
    if (!result) return {};
    const pl::Dict* root = result.value->asDict();
    return root ? themeFromPlist(*root) : ColorTheme{};
}

bool writeThemeFile(const std::filesystem::path& path, const ColorTheme& theme, std::string* error)
{
    return pl::writeXmlFileAtomically(path, themeToPlist(theme), error);
}

}  // namespace vantorel
