/*
 * Turns a Value tree, or a sequence of streamed pieces, into XML property-list text. XmlWriter
 * fills a fixed 64 KiB buffer and hands each full buffer to a sink function that writes to either
 * a std::ostream or a C FILE; once a sink call fails, ok_ stays false and later output is
 * discarded. writeDocument walks the tree recursively, while XmlStreamWriter forwards each call to
 * an XmlWriter that tracks the open-container depth and carries partial base64 lines between
 * appendData calls. The atomic helpers write into an AtomicFile stream and commit only after the
 * whole document was written.
 */
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>

#include "base/AtomicFile.h"
#include "plist/Base64.h"
#include "plist/PlistText.h"
#include "plist/XmlPlist.h"

namespace vantorel::pl {

namespace {

constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr std::string_view kFooter = "</plist>\n";

// Base64 bytes per line of a <data> element: 76 characters, the customary line length.
constexpr std::size_t kDataBytesPerLine = 57;
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // low and high bound the second byte; the later bytes must be plain continuation bytes, 0x80
    // to 0xBF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // 0xE0 with a second byte below 0xA0 would be an overlong encoding.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no UTF-16 surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        // 0xF0 below 0x90 is overlong, and 0xF4 above 0x8F would pass U+10FFFF.
        if (lead == 0xF4) high = 0x8F;
    } else {
        // Stray continuation bytes, 0xC0 and 0xC1 (which could only start overlong forms) and 0xF5
        // and above are not valid lead bytes.
        return 0;
    }
    // A sequence cut off by the end of the text is malformed: a three-byte lead followed by only
    // one byte gives 0.
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

}  // namespace

// Collects output in a fixed buffer and hands it on in large pieces; the document never exists
// in memory as a whole. (Outside the unnamed namespace: XmlStreamWriter holds one.)
class XmlWriter {
public:
    using Flush = bool (*)(void* target, const char* bytes, std::size_t count);
    // The writer does not own target; it only passes it back to the sink on each flush.
    XmlWriter(Flush sink, void* target) : flush_(sink), target_(target) {}

    bool writeDocument(const Value& root)
    {
        put(kHeader);
        writeValue(root, 0);
        put(kFooter);
        // The final flush sends what is left in the buffer; false means some part of the document
        // was not written.
        return flush() && ok_;
    }

    // Piece by piece, for XmlStreamWriter: containers at the current depth, keys, whole values
    // and <data> elements whose bytes arrive in pieces.
    void beginDocument() { put(kHeader); }
    bool endDocument()
    {
        put(kFooter);
        return flush() && ok_;
    }
    void beginContainer(std::string_view name)
    {
        // depth_ counts open containers, so the children of this one get one more tab.
        indent(depth_);
        put('<');
        put(name);
        put(">\n");
        ++depth_;
    }
    void endContainer(std::string_view name)
    {
        // Kept at zero so an unmatched end cannot make later indentation negative.
        if (depth_ > 0) --depth_;
        indent(depth_);
        put("</");
        put(name);
        put(">\n");
    }
    void streamKey(std::string_view name) { writeTextElement(depth_, "key", name); }
    void streamValue(const Value& value) { writeValue(value, depth_); }
    void beginData()
    {
        indent(depth_);
        put("<data>\n");
        // Clears any carried bytes so nothing from an earlier element ends up in this one.
        carried_ = 0;
    }
    void appendData(const std::uint8_t* bytes, std::size_t count)
    {
        // Whole lines of kDataBytesPerLine bytes, as writeData makes them; a partial line waits
        // for the next piece.
        if (carried_ > 0) {
            // Completes the carried line first: with 50 bytes carried and a 20-byte piece, 7 bytes
            // finish a 57-byte line and the other 13 become the new carry.
            const std::size_t take = std::min(count, kDataBytesPerLine - carried_);
            std::memcpy(carry_ + carried_, bytes, take);
            carried_ += take;
            bytes += take;
            count -= take;
            if (carried_ < kDataBytesPerLine) return;
            dataLine(carry_, kDataBytesPerLine, depth_);
            carried_ = 0;
        }
        while (count >= kDataBytesPerLine && ok_) {
            dataLine(bytes, kDataBytesPerLine, depth_);
            bytes += kDataBytesPerLine;
            count -= kDataBytesPerLine;
        }
        if (count > 0) {
            std::memcpy(carry_, bytes, count);
            carried_ = count;
        }
    }
    void endData()
    {
        // The leftover bytes form the last, shorter line; with no bytes appended at all, only the
        // open and close tags are written.
        if (carried_ > 0) dataLine(carry_, carried_, depth_);
        carried_ = 0;
        indent(depth_);
        put("</data>\n");
    }
    bool ok() const { return ok_; }

private:
    // One base64 line of at most kDataBytesPerLine bytes, indented to `depth`.
    void dataLine(const std::uint8_t* bytes, std::size_t count, int depth)
    {
        // Tabs, the base64 text and a newline: at depth 2 a full 57-byte line needs 2 + 76 + 1 =
        // 79 bytes, which reserve must fit in the buffer.
        const std::size_t lineLength = static_cast<std::size_t>(depth) + base64EncodedSize(count) + 1;
        char* out = reserve(lineLength);
        std::memset(out, '\t', static_cast<std::size_t>(depth));
        out += depth;
        encodeBase64(bytes, count, out);
        out += base64EncodedSize(count);
        *out++ = '\n';
        // Records the bytes written directly through out, which bypassed put.
        used_ = static_cast<std::size_t>(out - buffer_);
    }

    static constexpr std::size_t kCapacity = 1 << 16;

    bool flush()
    {
        // After a failure the bytes are dropped rather than sent, yet used_ still resets, so the
        // buffer keeps taking output.
        if (used_ > 0 && ok_) ok_ = flush_(target_, buffer_, used_);
        used_ = 0;
        return ok_;
    }
    // Room for `count` more bytes (count <= kCapacity).
    char* reserve(std::size_t count)
    {
        // Flushing empties the buffer even when the sink failed, so the returned pointer has room
        // for count bytes.
        if (kCapacity - used_ < count) flush();
        return buffer_ + used_;
    }
    void put(std::string_view text)
    {
        // Copies in pieces that fit, flushing whenever the buffer is full, so text of any length
        // passes through the fixed buffer.
        while (!text.empty()) {
            const std::size_t room = kCapacity - used_;
            if (room == 0) {
                flush();
                continue;
            }
            const std::size_t count = std::min(room, text.size());
            std::memcpy(buffer_ + used_, text.data(), count);
            used_ += count;
            text.remove_prefix(count);
        }
    }
    void put(char c)
    {
        if (used_ == kCapacity) flush();
        buffer_[used_++] = c;
    }
    void indent(int depth)
    {
        for (int i = 0; i < depth; ++i) put('\t');
    }
    // Writes text unescaped; it serves integer, real and date text, not arbitrary strings.
    void element(int depth, std::string_view name, std::string_view text)
    {
        indent(depth);
        put('<');
        put(name);
        put('>');
        put(text);
        put("</");
        put(name);
        put(">\n");
    }

    // Escapes markup characters, keeps carriage returns from being read back as line feeds and
    // replaces what XML 1.0 cannot carry (control characters, broken UTF-8) with U+FFFD, so
    // every reader accepts the file.
    void putEscaped(std::string_view text)
    {
        // plain marks the start of the run not yet written, so unchanged text goes out in one put
        // rather than byte by byte.
        std::size_t plain = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            const auto c = static_cast<unsigned char>(text[i]);
            std::string_view replacement;
            std::size_t length = 1;
            if (c >= 0x80) {
                // A well-formed sequence passes through unchanged; a bad byte is replaced on its
                // own, so a, 0xFF, b becomes a, U+FFFD, b.
                length = utf8SequenceLength(text.substr(i));
                if (length > 0) {
                    i += length;
                    continue;
                }
                length = 1;
                replacement = kReplacementCharacter;
            } else if (c == '&') {
                replacement = "&amp;";
            } else if (c == '<') {
                replacement = "&lt;";
            } else if (c == '>') {
                replacement = "&gt;";
            } else if (c == '\r') {
                // Written as a character reference, since a parser's end-of-line handling would
                // otherwise turn a raw carriage return into a line feed.
                replacement = "&#13;";
            } else if (c < 0x20 && c != '\t' && c != '\n') {
                replacement = kReplacementCharacter;
            } else {
                ++i;
                continue;
            }
            // Writes the pending plain run, then the replacement, and starts a new run after the
            // replaced bytes.
            put(text.substr(plain, i - plain));
            put(replacement);
            i += length;
            plain = i;
        }
        put(text.substr(plain));
    }

    void writeTextElement(int depth, std::string_view name, std::string_view text)
    {
        indent(depth);
        put('<');
        put(name);
        put('>');
        putEscaped(text);
        put("</");
        put(name);
        put(">\n");
    }

    void writeData(const Data& data, int depth)
    {
        indent(depth);
        // An empty payload stays on one line, with no base64 lines between the tags.
        if (data.empty()) {
            put("<data></data>\n");
            return;
        }
        put("<data>\n");
        // Sized for a full line, which also leaves room for the shorter last one.
        const std::size_t lineLength = static_cast<std::size_t>(depth) + base64EncodedSize(kDataBytesPerLine) + 1;
        const std::uint8_t* bytes = data.data();
        std::size_t left = data.size();
        while (left > 0 && ok_) {
            const std::size_t count = std::min(left, kDataBytesPerLine);
            char* out = reserve(lineLength);
            std::memset(out, '\t', static_cast<std::size_t>(depth));
            out += depth;
            encodeBase64(bytes, count, out);
            out += base64EncodedSize(count);
            *out++ = '\n';
            used_ = static_cast<std::size_t>(out - buffer_);
            bytes += count;
            left -= count;
        }
        indent(depth);
        put("</data>\n");
    }

    void writeValue(const Value& value, int depth)
    {
        // Big enough for any int64 or uint64 in decimal, at most 20 characters.
        char number[32];
        switch (value.type()) {
        case Type::kBoolean:
            indent(depth);
            put(*value.asBoolean() ? "<true/>\n" : "<false/>\n");
            return;
        case Type::kInteger: {
            // asInt64 answers for the signed alternative; otherwise the value holds the unsigned
            // one, above INT64_MAX.
            const auto result = value.asInt64() ? std::to_chars(number, number + sizeof number, *value.asInt64())
                                                : std::to_chars(number, number + sizeof number, *value.asUInt64());
            element(depth, "integer", std::string_view(number, static_cast<std::size_t>(result.ptr - number)));
            return;
        }
        // formatReal writes into number and its result is taken as the text length.
        case Type::kReal: element(depth, "real", std::string_view(number, formatReal(*value.asReal(), number))); return;
        case Type::kString: writeTextElement(depth, "string", *value.asString()); return;
        case Type::kDate: element(depth, "date", formatDate(*value.asDate())); return;
        case Type::kData: writeData(*value.asData(), depth); return;
        case Type::kArray: {
            const Array& array = *value.asArray();
            indent(depth);
            if (array.empty()) {
                put("<array/>\n");
                return;
            }
            put("<array>\n");
            for (const Value& item : array) writeValue(item, depth + 1);
            indent(depth);
            put("</array>\n");
            return;
        }
        case Type::kDict: {
            const Dict& dict = *value.asDict();
            indent(depth);
            if (dict.empty()) {
                put("<dict/>\n");
                return;
            }
            put("<dict>\n");
            // Keys come out in the map's sorted order, escaped like strings.
            for (const auto& [key, item] : dict) {
                writeTextElement(depth + 1, "key", key);
                writeValue(item, depth + 1);
            }
            indent(depth);
            put("</dict>\n");
            return;
        }
        }
    }

    Flush flush_;
    void* target_;
    char buffer_[kCapacity];
    std::size_t used_ = 0;
    bool ok_ = true;
    int depth_ = 0;
    // Bytes of a partial line waiting for the next appendData or for endData.
    std::uint8_t carry_[kDataBytesPerLine] = {};
    std::size_t carried_ = 0;
};

namespace {

bool flushToStream(void* target, const char* bytes, std::size_t count)
{
    auto& out = *static_cast<std::ostream*>(target);
    out.write(bytes, static_cast<std::streamsize>(count));
    // good() turns false after a failed write and stays false.
    return out.good();
}

bool flushToFile(void* target, const char* bytes, std::size_t count)
{
    // A short count from fwrite means the write failed.
    return std::fwrite(bytes, 1, count, static_cast<std::FILE*>(target)) == count;
}

}  // namespace

bool writeXml(const Value& root, std::ostream& out)
{
    // XmlWriter holds its 64 KiB buffer inline, so it is allocated on the heap.
    auto writer = std::make_unique<XmlWriter>(flushToStream, &out);
    return writer->writeDocument(root);
}

bool writeXml(const Value& root, std::FILE* out)
{
    auto writer = std::make_unique<XmlWriter>(flushToFile, out);
    // fflush pushes out what the C library still buffers, so a failure there also shows up.
    return writer->writeDocument(root) && std::fflush(out) == 0;
}

std::string toXmlString(const Value& root)
{
    std::ostringstream out;
    // Stream failures are not reported here; the result is whatever text was written.
    writeXml(root, out);
    return std::move(out).str();
}

XmlStreamWriter::XmlStreamWriter(std::FILE* out) : writer_(std::make_unique<XmlWriter>(flushToFile, out))
{
    // The header goes into the buffer now; nothing reaches the output before a buffer fills or
    // finish flushes.
    writer_->beginDocument();
}

XmlStreamWriter::XmlStreamWriter(std::ostream& out) : writer_(std::make_unique<XmlWriter>(flushToStream, &out))
{
    writer_->beginDocument();
}

XmlStreamWriter::~XmlStreamWriter() = default;

void XmlStreamWriter::beginDict() { writer_->beginContainer("dict"); }
void XmlStreamWriter::endDict() { writer_->endContainer("dict"); }
void XmlStreamWriter::beginArray() { writer_->beginContainer("array"); }
void XmlStreamWriter::endArray() { writer_->endContainer("array"); }
void XmlStreamWriter::key(std::string_view name) { writer_->streamKey(name); }
void XmlStreamWriter::value(const Value& value) { writer_->streamValue(value); }
void XmlStreamWriter::beginData() { writer_->beginData(); }
void XmlStreamWriter::appendData(const void* bytes, std::size_t count)
{
    writer_->appendData(static_cast<const std::uint8_t*>(bytes), count);
}
void XmlStreamWriter::endData() { writer_->endData(); }
bool XmlStreamWriter::ok() const { return writer_->ok(); }
bool XmlStreamWriter::finish() { return writer_->endDocument(); }

bool writeXmlStreamAtomically(const std::filesystem::path& path, const std::function<void(XmlStreamWriter&)>& write,
                              std::string* error, std::filesystem::perms permissions)
{
    AtomicFile file(path, permissions);
    if (!file.isOpen()) {
        if (error) *error = file.error();
        return false;
    }
    bool written = false;
    {
        XmlStreamWriter writer(file.stream());
        // The callback may call any of the writer's methods; finish afterwards closes the document
        // and reports whether every flush succeeded.
        write(writer);
        written = writer.finish();
    }
    if (!written) {
        if (error) *error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    // Commit is reached only after the whole document went into the stream.
    if (!file.commit()) {
        if (error) *error = file.error();
        return false;
    }
    return true;
}

bool writeXmlFileAtomically(const std::filesystem::path& path, const Value& root, std::string* error,
                            std::filesystem::perms permissions)
{
    AtomicFile file(path, permissions);
    if (!file.isOpen()) {
        if (error) *error = file.error();
        return false;
    }
    if (!writeXml(root, file.stream())) {
        if (error) *error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!file.commit()) {
        if (error) *error = file.error();
        return false;
    }
    return true;
}

}  // namespace vantorel::pl
