#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::pl {

// Characters written for `byteCount` input bytes (with padding, no line breaks).
constexpr std::size_t base64EncodedSize(std::size_t byteCount) { return (byteCount + 2) / 3 * 4; }

// Encodes `count` bytes into `out`, which holds base64EncodedSize(count) characters; pads the tail.
void encodeBase64(const std::uint8_t* bytes, std::size_t count, char* out);

// Decodes base64 text in which ASCII white space may appear anywhere. Missing trailing padding is
// accepted; any other character, padding before the end or a lone trailing character is an error.
// Returns false with a message in `error`; `out` is replaced on success.
bool decodeBase64(std::string_view text, std::vector<std::uint8_t>& out, std::string& error);

}  // namespace vantorel::pl
