#pragma once

#include "plist/Value.h"

#include <cstdio>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

namespace vantorel::pl {

// Outcome of reading a property list: the root value, or a message that says what was wrong.
struct ReadResult {
    std::optional<Value> value;
    std::string error;
    explicit operator bool() const { return value.has_value(); }
};

// Parses an XML property list held in memory.
ReadResult parseXml(std::string_view document);

// Reads an XML property-list file. Large <data> payloads are decoded straight from the file
// buffer, so peak memory stays close to the file size plus the decoded data.
ReadResult readXmlFile(const std::filesystem::path& path);

// Writes `root` as an XML property list (UTF-8, with the standard header and DOCTYPE), streaming
// element by element; returns false when the stream fails. Strings are written as UTF-8 text;
// bytes XML cannot carry (control characters other than tab, line feed and carriage return,
// malformed UTF-8) are written as U+FFFD. Dates keep whole seconds.
bool writeXml(const Value& root, std::ostream& out);
// The same onto a C stream, flushed at the end; returns false when a write fails.
bool writeXml(const Value& root, std::FILE* out);
std::string toXmlString(const Value& root);

// Writes `root` to a temporary file beside `path`, flushes it to disk and renames it over `path`,
// so a crash at any moment leaves either the old file or the new one whole.
bool writeXmlFileAtomically(const std::filesystem::path& path, const Value& root,
                            std::string* error = nullptr);

}  // namespace vantorel::pl
