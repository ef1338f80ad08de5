#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "plist/Value.h"
#include "themes/ColorTheme.h"

namespace vantorel {

// A theme file is an XML property list whose root dictionary maps element names to data; the
// theme's name is the file's name. Each data value holds one colour as exactly 32 bytes: the
// red, green, blue and alpha components, in that order, each an IEEE 754 double in
// little-endian byte order (the byte order of the history sample records), 0..1.
//
// In Python: struct.pack("<4d", red, green, blue, alpha).
inline constexpr std::size_t kEncodedColorSize = 32;

pl::Data encodeColor(const RgbaColor& color);
// None for data of another length or with a component that is not a number; components outside
// 0..1 are brought back into it.
std::optional<RgbaColor> decodeColor(const pl::Data& data);

pl::Dict themeToPlist(const ColorTheme& theme);
// Elements whose value is not a decodable colour are left out.
ColorTheme themeFromPlist(const pl::Dict& root);

// A file that cannot be read or parsed, or whose root is not a dictionary, reads as an empty
// theme: its name still appears, and every element shows the unknown-element grey.
ColorTheme readThemeFile(const std::filesystem::path& path);
// Writes atomically; false with a reason in `error` when it fails.
bool writeThemeFile(const std::filesystem::path& path, const ColorTheme& theme, std::string* error = nullptr);

}  // namespace vantorel
