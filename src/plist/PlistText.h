#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Date.h"
#include "plist/Value.h"

namespace vantorel::pl {

// Text forms of the scalar elements of an XML property list.

// <integer>: optional white space around an optional sign and decimal digits, or "0x" hex
// digits. Anything outside -2^63 .. 2^64-1 is absent.
std::optional<Value> parseIntegerText(std::string_view text);

// <real>: a decimal or exponent form, "inf", "infinity", "nan" in any case with an optional
// sign. Values beyond the double range read as infinity or zero, as strtod gives them.
std::optional<double> parseRealText(std::string_view text);

// Shortest text that reads back as exactly `value`; infinities as "+infinity"/"-infinity" and
// NaN as "nan", forms every property-list reader accepts. `out` holds at least 32 characters.
std::size_t formatReal(double value, char* out);

// <date>: "YYYY-MM-DDTHH:MM:SSZ", UTC, with optional fractional seconds before the "Z".
std::optional<Date> parseDateText(std::string_view text);

// "YYYY-MM-DDTHH:MM:SSZ" with the fraction dropped (rounded down). Dates outside the years
// 1 to 9999, which the form cannot hold, are clamped to that range; NaN writes the reference date.
std::string formatDate(Date date);

}  // namespace vantorel::pl
