#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "plist/Value.h"

namespace vantorel {

// The first line of a test results export (its odd blanks after some commas are kept, since
// scripts match on it).
inline constexpr std::string_view kTestResultsCSVHeader =
    "URL,Good Response,Data Size in Bytes,Request Date in Text, Request Date in Seconds, Header Response Time, "
    "Data Load Time, Accurate Measurement,Bytes per second\n";

// One sample as a line of nine fields ending in "\n": URL; "YES" for a success; data size;
// request date as local text ("y-MM-dd hh:mm:ss a " or with the 24-hour HH) and as seconds
// ("%f"), both empty without a request date; header response time and data load time ("%1.6f",
// each empty unless both of its dates are present); "NO" for an estimated speed, else "YES";
// bytes per second. A field is quoted only when it holds a comma, a double quote or a line
// break, with its quotes doubled (RFC 4180), so ordinary lines stay as they always were.
std::string testResultsCSVLine(const pl::Dict& sample, bool use12HourTimeFormat);

// The header and one line per sample, oldest first.
std::string testResultsCSV(const pl::Array& samples, bool use12HourTimeFormat);

// Writes the CSV text in UTF-8 (not atomically, as any export may be); false on failure.
bool writeTestResultsCSV(const std::filesystem::path& path, const pl::Array& samples, bool use12HourTimeFormat);

// Writes the outage log's plain text atomically in UTF-16 with a byte-order mark; false on failure.
bool writeWebOutageLog(const std::filesystem::path& path, std::string_view plainText);

}  // namespace vantorel
