#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// Cleans one URL field for the protocol in force: blanks and line ends trimmed; in HTTP mode a
// bare host gets "http://" in front; in ping mode an "http://" or "https://" prefix (and anything
// before it) goes. A text that was changed is then percent-escaped; one returned as it was is not.
std::string conditionStringURL(std::string_view text, bool testProtocolIsPingNotHTTP);

// Percent-escapes every byte that may not stand in a URL (blanks, quotes, angle brackets,
// braces, non-ASCII bytes and the like). Escapes already present are kept, so cleaning the same
// field twice does not escape it twice.
std::string percentEscapeForURL(std::string_view text);

// Whether the text can be used as a URL or address: not empty, only characters a URL may hold,
// every "%" followed by two hex digits.
bool urlParses(std::string_view text);

// Whether the text is a numeric IPv4 (dotted decimal) or IPv6 address.
bool isNumericIPAddress(std::string_view text);

// The checks before a start. `alertMessage` is set when the user is told why it cannot start.
struct URLValidation {
    bool valid = false;
    std::optional<std::string> alertMessage;
};

inline constexpr const char* kURLValidationInformativeText =
    "Each URL Tester requres a primary URL to monitor and a secondary URL for network checks, you may wish to use "
    "one from your internet service provider.";

// Judges two cleaned field texts. An untouched HTTP primary field ("http://" alone) passes
// without a message when both parse.
URLValidation validateURLs(std::string_view primary, std::string_view secondary);

}  // namespace vantorel
