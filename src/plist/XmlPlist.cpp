#include "plist/XmlPlist.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pugixml.hpp>

#include "plist/Base64.h"
#include "plist/PlistText.h"

namespace vantorel::pl {

namespace {

// Deeper documents are refused rather than risking the stack; real property lists nest a few
// levels.
constexpr int kMaxDepth = 512;

// Files at least this large are mapped rather than copied: copying costs a fresh zeroed page for
// every page of the file, which dominates reading a large history file.
constexpr std::size_t kMapThreshold = 8 << 20;

// A writable, page-aligned image of the document, parsed in place: either anonymous memory
// holding a copy, or a private (copy-on-write) mapping of the file. Once a <data> payload is
// decoded its pages are handed back to the system, so reading a file full of data costs about
// the file size plus the decoded bytes of one payload, not the sum of both.
//
// A mapped file that another process truncates while we parse it would fault; the files this
// program reads are replaced by rename, never rewritten in place, and small files are copied.
class DocumentBuffer {
public:
    // Anonymous memory for `size` bytes, to be filled by the caller.
    explicit DocumentBuffer(std::size_t size) : capacity_(size == 0 ? 1 : size)
    {
        void* memory = ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) data_ = static_cast<char*>(memory);
    }
    // A private mapping of the first `size` bytes of `fd`.
    DocumentBuffer(int fd, std::size_t size) : capacity_(size), size_(size)
    {
        void* memory = ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
        if (memory == MAP_FAILED) return;
        data_ = static_cast<char*>(memory);
        // Fill the page tables from the page cache up front (without copying), rather than
        // taking one fault per page; older kernels without it simply fault.
        ::madvise(data_, capacity_, MADV_POPULATE_READ);
    }
    ~DocumentBuffer()
    {
        if (data_) ::munmap(data_, capacity_);
    }
    DocumentBuffer(const DocumentBuffer&) = delete;
    DocumentBuffer& operator=(const DocumentBuffer&) = delete;

    char* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }
    std::size_t size() const { return size_; }
    void setSize(std::size_t size) { size_ = size; }

    // Drops the whole pages inside [begin, begin + length), which nothing will read again.
    void release(const char* begin, std::size_t length) const
    {
        if (!data_ || begin < data_ || begin + length > data_ + capacity_) return;
        static const auto kPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto first = (reinterpret_cast<std::uintptr_t>(begin) + kPage - 1) & ~(kPage - 1);
        const auto last = (reinterpret_cast<std::uintptr_t>(begin) + length) & ~(kPage - 1);
        if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }

private:
    char* data_ = nullptr;
    std::size_t capacity_;
    std::size_t size_ = 0;
};

std::string at(pugi::xml_node node) { return " (at byte " + std::to_string(node.offset_debug()) + ")"; }

bool isBlank(const char* text)
{
    for (; *text; ++text)
        if (*text != ' ' && *text != '\n' && *text != '\r' && *text != '\t') return false;
    return true;
}

class Converter {
public:
    explicit Converter(const DocumentBuffer& buffer) : buffer_(buffer) {}

    std::optional<Value> convert(pugi::xml_node node, int depth)
    {
        if (depth > kMaxDepth) return fail("property list nested too deeply" + at(node));
        const std::string_view name = node.name();
        if (name == "dict") return convertDict(node, depth);
        if (name == "array") return convertArray(node, depth);
        if (name == "true" || name == "false") {
            if (!node.first_child().empty() && !onlyBlankText(node))
                return fail("unexpected content in <" + std::string(name) + ">" + at(node));
            return Value(name == "true");
        }
        std::string joined;
        const auto text = textOf(node, joined);
        if (!text) return std::nullopt;
        if (name == "string") return Value(*text);
        if (name == "integer") {
            if (auto value = parseIntegerText(*text)) return value;
            return fail("bad integer \"" + excerpt(*text) + "\"" + at(node));
        }
        if (name == "real") {
            if (auto value = parseRealText(*text)) return Value(*value);
            return fail("bad real \"" + excerpt(*text) + "\"" + at(node));
        }
        if (name == "date") {
            if (auto value = parseDateText(*text)) return Value(*value);
            return fail("bad date \"" + excerpt(*text) + "\"" + at(node));
        }
        if (name == "data") {
            Data data;
            std::string error;
            if (!decodeBase64(*text, data, error)) return fail(error + at(node));
            buffer_.release(text->data(), text->size());
            return Value(std::move(data));
        }
        if (name == "key") return fail("<key> outside a dictionary" + at(node));
        return fail("unknown element <" + std::string(name) + ">" + at(node));
    }

    const std::string& error() const { return error_; }

private:
    std::nullopt_t fail(std::string message)
    {
        if (error_.empty()) error_ = std::move(message);
        return std::nullopt;
    }

    static std::string excerpt(std::string_view text)
    {
        return std::string(text.substr(0, 40)) + (text.size() > 40 ? "..." : "");
    }

    bool onlyBlankText(pugi::xml_node node)
    {
        for (pugi::xml_node child : node.children())
            if (child.type() != pugi::node_pcdata || !isBlank(child.value())) return false;
        return true;
    }

    // The character content of a scalar element, without copying in the usual case of a single
    // text node; `joined` holds the text when CDATA sections split it.
    std::optional<std::string_view> textOf(pugi::xml_node node, std::string& joined)
    {
        pugi::xml_node first = node.first_child();
        if (first.empty()) return std::string_view();
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) {
                fail("unexpected element inside <" + std::string(node.name()) + ">" + at(child));
                return std::nullopt;
            }
        }
        if (first.next_sibling().empty()) return std::string_view(first.value());
        for (pugi::xml_node child : node.children()) joined += child.value();
        return std::string_view(joined);
    }

    std::optional<Value> convertArray(pugi::xml_node node, int depth)
    {
        Array array;
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element) {
                if (child.type() == pugi::node_pcdata && isBlank(child.value())) continue;
                return fail("unexpected text inside <array>" + at(child));
            }
            auto value = convert(child, depth + 1);
            if (!value) return std::nullopt;
            array.push_back(std::move(*value));
        }
        return Value(std::move(array));
    }

    std::optional<Value> convertDict(pugi::xml_node node, int depth)
    {
        Dict dict;
        std::optional<std::string> key;
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element) {
                if (child.type() == pugi::node_pcdata && isBlank(child.value())) continue;
                return fail("unexpected text inside <dict>" + at(child));
            }
            if (std::string_view(child.name()) == "key") {
                if (key) return fail("<key> without a value" + at(child));
                std::string joined;
                const auto text = textOf(child, joined);
                if (!text) return std::nullopt;
                key = std::string(*text);
                continue;
            }
            if (!key) return fail("value without a <key> in <dict>" + at(child));
            auto value = convert(child, depth + 1);
            if (!value) return std::nullopt;
            // Keys usually arrive sorted, so the end is the right hint; a repeated key keeps
            // its last value.
            dict.insert_or_assign(dict.end(), std::move(*key), std::move(*value));
            key.reset();
        }
        if (key) return fail("<key> \"" + excerpt(*key) + "\" without a value" + at(node));
        return Value(std::move(dict));
    }

    const DocumentBuffer& buffer_;
    std::string error_;
};

ReadResult parseBufferUnguarded(DocumentBuffer& buffer)
{
    if (!buffer.data()) return {std::nullopt, "out of memory for the document"};
    if (buffer.size() == 0) return {std::nullopt, "empty document: no property list"};
    // Keep white space that is the whole content of an element: <string> </string> is " ".
    constexpr unsigned kOptions =
        pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_ws_pcdata_single;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer_inplace(buffer.data(), buffer.size(), kOptions, pugi::encoding_auto);
    if (!parsed)
        return {std::nullopt, std::string("malformed XML: ") + parsed.description() + " (at byte " +
                                  std::to_string(parsed.offset) + ")"};

    pugi::xml_node plist;
    for (pugi::xml_node child : document.children()) {
        if (child.type() == pugi::node_pcdata) return {std::nullopt, "text outside the root element"};
        if (child.type() != pugi::node_element) continue;
        if (plist) return {std::nullopt, "more than one root element"};
        plist = child;
    }
    if (!plist) return {std::nullopt, "no root element"};
    if (std::string_view(plist.name()) != "plist")
        return {std::nullopt, "root element is <" + std::string(plist.name()) + ">, not <plist>"};

    pugi::xml_node root;
    for (pugi::xml_node child : plist.children()) {
        if (child.type() == pugi::node_pcdata && isBlank(child.value())) continue;
        if (child.type() != pugi::node_element) return {std::nullopt, "unexpected text inside <plist>"};
        if (root) return {std::nullopt, "more than one value inside <plist>"};
        root = child;
    }
    if (!root) return {std::nullopt, "no value inside <plist>"};

    Converter converter(buffer);
    auto value = converter.convert(root, 0);
    if (!value) return {std::nullopt, converter.error()};
    return {std::move(value), {}};
}

ReadResult parseBuffer(DocumentBuffer& buffer)
{
    try {
        return parseBufferUnguarded(buffer);
    } catch (const std::bad_alloc&) {
        return {std::nullopt, "out of memory while reading the property list"};
    }
}

}  // namespace

ReadResult parseXml(std::string_view document)
{
    DocumentBuffer buffer(document.size());
    if (buffer.data()) {
        std::memcpy(buffer.data(), document.data(), document.size());
        buffer.setSize(document.size());
    }
    return parseBuffer(buffer);
}

ReadResult readXmlFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {std::nullopt, "cannot open " + path.string() + ": " + std::strerror(errno)};
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0) return {std::nullopt, "cannot read " + path.string() + ": " + std::strerror(errno)};
    if (!S_ISREG(info.st_mode)) return {std::nullopt, path.string() + " is not a regular file"};

    const auto size = static_cast<std::size_t>(info.st_size);
    if (size >= kMapThreshold) {
        DocumentBuffer mapped(fd, size);
        if (mapped.data()) {
            ReadResult result = parseBuffer(mapped);
            if (!result) result.error = path.string() + ": " + result.error;
            return result;
        }
    }
    DocumentBuffer buffer(size);
    if (!buffer.data()) return {std::nullopt, "out of memory for " + path.string()};
    // The file may shrink while we read it; whatever arrived is what we parse.
    std::size_t filled = 0;
    while (filled < buffer.capacity()) {
        const ssize_t got = ::read(fd, buffer.data() + filled, buffer.capacity() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {std::nullopt, "cannot read " + path.string() + ": " + std::strerror(errno)};
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    buffer.setSize(std::min(filled, size));
    ReadResult result = parseBuffer(buffer);
    if (!result) result.error = path.string() + ": " + result.error;
    return result;
}

}  // namespace vantorel::pl
