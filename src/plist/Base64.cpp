#include "plist/Base64.h"

#include <array>

namespace vantorel::pl {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12-bit input group: halves the lookups of the encoder.
struct PairTable {
    std::array<char, 8192> pairs{};
    constexpr PairTable()
    {
        for (int i = 0; i < 4096; ++i) {
            pairs[static_cast<std::size_t>(2 * i)] = kAlphabet[i >> 6];
            pairs[static_cast<std::size_t>(2 * i + 1)] = kAlphabet[i & 63];
        }
    }
};
constexpr PairTable kPairs;

constexpr std::uint32_t kInvalid = 0x01000000;

// Sextet values pre-shifted into their place in a 24-bit group, one table per position in the
// quad, so a clean quad decodes with four loads and three ORs; anything that is not a base64
// digit sets kInvalid and sends the quad down the careful path.
struct DecodeTables {
    std::array<std::array<std::uint32_t, 256>, 4> shifted{};
    std::array<std::int8_t, 256> sextet{};
    constexpr DecodeTables()
    {
        for (auto& table : shifted) table.fill(kInvalid);
        sextet.fill(-1);
        for (int i = 0; i < 64; ++i) {
            const auto c = static_cast<unsigned char>(kAlphabet[i]);
            const auto value = static_cast<std::uint32_t>(i);
            shifted[0][c] = value << 18;
            shifted[1][c] = value << 12;
            shifted[2][c] = value << 6;
            shifted[3][c] = value;
            sextet[c] = static_cast<std::int8_t>(i);
        }
    }
};
constexpr DecodeTables kDecode;

constexpr bool isSpace(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

void encodeBase64(const std::uint8_t* bytes, std::size_t count, char* out)
{
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3, out += 4) {
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        const char* high = &kPairs.pairs[(group >> 12) * 2];
        const char* low = &kPairs.pairs[(group & 0xfff) * 2];
        out[0] = high[0];
        out[1] = high[1];
        out[2] = low[0];
        out[3] = low[1];
    }
    const std::size_t rest = count - i;
    if (rest == 0) return;
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
    out[0] = kAlphabet[group >> 18];
    out[1] = kAlphabet[(group >> 12) & 63];
    out[2] = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    out[3] = '=';
}

bool decodeBase64(std::string_view text, std::vector<std::uint8_t>& out, std::string& error)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    // Upper bound; white space makes the real size smaller.
    out.resize(text.size() / 4 * 3 + 3);
    std::uint8_t* o = out.data();

    while (true) {
        // Fast path: whole quads of base64 digits.
        while (end - p >= 4) {
            const std::uint32_t group = kDecode.shifted[0][p[0]] | kDecode.shifted[1][p[1]] | kDecode.shifted[2][p[2]] |
                                        kDecode.shifted[3][p[3]];
            if (group & kInvalid) break;
            o[0] = static_cast<std::uint8_t>(group >> 16);
            o[1] = static_cast<std::uint8_t>(group >> 8);
            o[2] = static_cast<std::uint8_t>(group);
            o += 3;
            p += 4;
        }
        // Careful path: one quad that spans white space, padding, the end or a bad character.
        std::uint32_t group = 0;
        int digits = 0;
        int padding = 0;
        while (p < end && digits + padding < 4) {
            const unsigned char c = *p++;
            if (isSpace(c)) continue;
            if (c == '=') {
                if (digits < 2) {
                    error = "bad base64 data: misplaced padding";
                    return false;
                }
                ++padding;
                continue;
            }
            const int value = kDecode.sextet[c];
            if (value < 0) {
                error = "bad base64 data: unexpected character";
                return false;
            }
            if (padding > 0) {
                error = "bad base64 data: data after padding";
                return false;
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
            ++digits;
        }
        if (digits == 0 && padding == 0) break;  // only white space was left
        if (digits == 1) {
            error = "bad base64 data: truncated group";
            return false;
        }
        group <<= 6 * (4 - digits);
        *o++ = static_cast<std::uint8_t>(group >> 16);
        if (digits >= 3) *o++ = static_cast<std::uint8_t>(group >> 8);
        if (digits == 4) *o++ = static_cast<std::uint8_t>(group);
        if (digits < 4) {
            // A short group ends the data: only white space may follow.
            while (p < end && isSpace(*p)) ++p;
            if (p != end) {
                error = "bad base64 data: data after the final group";
                return false;
            }
            break;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return true;
}

}  // namespace vantorel::pl
