/*
 * Holds a private copy of one datagram and reads it by absolute index. byteAtIndex checks its
 * bound only by assertion. UTF8_subStringAtRange checks the range, cuts the text at the first zero
 * byte and validates it with isValidUTF8 before returning it.
 */
#include "snmp/BufferIndex.h"

#include <algorithm>
#include <cassert>

namespace vantorel {

BufferIndex::BufferIndex(std::span<const std::uint8_t> datagram, std::string hexString)
    : buffer_(datagram.begin(), datagram.end()), snmpHexString_(std::move(hexString))
{
}

std::uint8_t BufferIndex::byteAtIndex(std::uint64_t index) const
{
    // With NDEBUG the assert disappears, so callers must keep `index` below snmpByteLength().
    assert(index < buffer_.size());
    return buffer_[static_cast<std::size_t>(index)];
}

std::optional<std::string> BufferIndex::UTF8_subStringAtRange(std::uint64_t start, std::uint64_t length) const
{
    // Written so that start + length is never computed and cannot overflow: with 10 bytes, start 4
    // and length 7 fail because 7 > 6, while start 10 and length 0 give an empty string.
    if (start > buffer_.size() || length > buffer_.size() - start) return std::nullopt;
    const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(start);
    // The text ends at the first zero byte inside the range: bytes "ab\0cd" give "ab".
    const auto last = std::find(first, first + static_cast<std::ptrdiff_t>(length), std::uint8_t{0});
    const std::span<const std::uint8_t> text(first, last);
    if (!isValidUTF8(text)) return std::nullopt;
    return std::string(text.begin(), text.end());
}

bool isValidUTF8(std::span<const std::uint8_t> bytes)
{
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        std::uint8_t low = 0x80;  // allowed range of the second byte
        std::uint8_t high = 0xBF;
        // C0 and C1 would only encode overlong two-byte forms, so they fall to the rejection
        // below, as do continuation bytes and F5 to FF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            // After E0 the second byte must be at least A0, or the value would fit in two bytes;
            // ED stops at 9F to exclude U+D800 to U+DFFF.
            if (lead == 0xE0) low = 0xA0;  // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            if (lead == 0xF0) low = 0x90;  // overlong
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        // Counts the bytes after the lead without overflow: a three-byte lead E2 at the
        // next-to-last position has 1 < 2 bytes and fails.
        if (n - i - 1 < extra) return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
        // Bytes after the second need only the 10xxxxxx pattern, since the narrowed range already
        // applies to the second byte.
        for (std::size_t k = 2; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace vantorel
