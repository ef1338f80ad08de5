#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "base/AtomicFile.h"
#include "plist/Value.h"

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

// Writes a property list piece by piece, for documents too large to build as one Value first:
// the caller opens and closes containers, writes keys and small values, and streams <data>
// payloads straight from its own memory in as many pieces as it likes. The output is the same
// as writeXml would give for the equivalent Value (keys are written in the order given).
class XmlWriter;
class XmlStreamWriter {
public:
    // Writes the header at once; finish() writes the end of the document.
    explicit XmlStreamWriter(std::FILE* out);
    explicit XmlStreamWriter(std::ostream& out);
    ~XmlStreamWriter();
    XmlStreamWriter(const XmlStreamWriter&) = delete;
    XmlStreamWriter& operator=(const XmlStreamWriter&) = delete;

    void beginDict();
    void endDict();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    void value(const Value& value);
    // One <data> element whose bytes are the concatenation of every appendData piece.
    void beginData();
    void appendData(const void* bytes, std::size_t count);
    void endData();
    // False once a write has failed; later pieces are then dropped.
    bool ok() const;
    // Ends the document and flushes; false when any write failed.
    bool finish();

private:
    std::unique_ptr<XmlWriter> writer_;
};

// Streams a document through `write` into a temporary file beside `path`, then syncs it and
// renames it over `path` as writeXmlFileAtomically does.
bool writeXmlStreamAtomically(const std::filesystem::path& path, const std::function<void(XmlStreamWriter&)>& write,
                              std::string* error = nullptr,
                              std::filesystem::perms permissions = kSharedFilePermissions);

// Writes `root` to a temporary file beside `path`, flushes it to disk and renames it over `path`,
// so a crash at any moment leaves either the old file or the new one whole. The file gets
// `permissions` (kPrivateFilePermissions for files with secrets), also when it replaces one.
bool writeXmlFileAtomically(const std::filesystem::path& path, const Value& root, std::string* error = nullptr,
                            std::filesystem::perms permissions = kSharedFilePermissions);

}  // namespace vantorel::pl
