/*
 * Puts a log message on one line. Outer line breaks are trimmed, and each inner run of CR and LF
 * becomes " | ", so A, CR, LF, LF, B, LF becomes "A | B". Text made only of line breaks gives an
 * empty string.
 */
#include "base/LogText.h"

namespace vantorel {

std::string foldLineBreaks(std::string_view text)
{
    const auto first = text.find_first_not_of("\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of("\r\n");
    text = text.substr(first, last - first + 1);
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            while (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) ++i;
            line += " | ";
        } else {
            line += c;
        }
    }
    return line;
}

}  // namespace vantorel
