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

// Parses an XML property list held in memory. Neither reader throws: malformed input, and even
// running out of memory, come back as an error message.
ReadResult parseXml(std::string_view document);

// Reads an XML property-list file. <data> payloads are decoded straight from the file image and
// its pages are released as each payload is decoded, so peak memory stays near the file size
// (plus one decoded payload) rather than the file plus all its decoded data.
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
