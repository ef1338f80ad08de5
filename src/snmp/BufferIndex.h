#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantorel {

// The cursor over one received datagram: a private copy of its bytes and the position the
// decoder has reached. Reads never go past the datagram's last byte.
class BufferIndex {
public:
    // `hexString` is the datagram as hexadecimal text, kept for logging.
    explicit BufferIndex(std::span<const std::uint8_t> datagram, std::string hexString = {});

    std::uint64_t snmpByteLength() const { return buffer_.size(); }
    std::uint64_t bufferIndex() const { return bufferIndex_; }
    void setBufferIndex(std::uint64_t index) { bufferIndex_ = index; }
    // Bytes from the cursor to the end of the datagram.
    std::uint64_t remaining() const { return bufferIndex_ < buffer_.size() ? buffer_.size() - bufferIndex_ : 0; }

    // The byte at `index`, which must lie inside the datagram.
    std::uint8_t byteAtIndex(std::uint64_t index) const;
    // The bytes of [start, start + length) as UTF-8 text, ending at the first zero byte. None
    // when the range leaves the datagram or the bytes are not valid UTF-8.
    std::optional<std::string> UTF8_subStringAtRange(std::uint64_t start, std::uint64_t length) const;

    const std::vector<std::uint8_t>& buffer() const { return buffer_; }
    const std::string& snmpHexString() const { return snmpHexString_; }

    // The request's debug key mapped to the datagram's hexadecimal text, handed on with the reply.
    std::map<std::string, std::string> rawResponseLoggingDict;

private:
    std::vector<std::uint8_t> buffer_;
    std::uint64_t bufferIndex_ = 0;
    std::string snmpHexString_;
};

// Whether `bytes` are well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(std::span<const std::uint8_t> bytes);

}  // namespace vantorel
