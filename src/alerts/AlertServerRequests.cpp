/*
 * Builds every text the alert server is sent, without keeping state. Each e-mail target and form
 * body goes through joined, which appends "key=value" pairs whose values pass through
 * escapeAlertValue, so only the path, keys and "&" appear unescaped. isEmailTarget checks a stored
 * target before it is sent again. parseAlertServerURL turns the configured setting into a base URL
 * with a lowercase scheme and no trailing "/", or into a one-line reason.
 */
#include "alerts/AlertServerRequests.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <string>
#include <utility>

namespace vantorel {

namespace {

// The unreserved set of percent-encoding: these bytes pass through escapeAlertValue unchanged and
// all others are escaped.
bool isUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

using Field = std::pair<std::string_view, std::string_view>;

// `prefix` then "key=value" per field, each value escaped; `separator` before every field but the
// first (the test e-mail's query has one before its first field too, through its prefix).
std::string joined(std::string prefix, std::initializer_list<Field> fields)
{
    std::string text = std::move(prefix);
    bool first = true;
    for (const auto& [key, value] : fields) {
        // With prefix "/a?" and fields {r, x} and {u, y} the result is "/a?r=x&u=y"; an empty list
        // leaves only the prefix.
        if (!first) text += '&';
        first = false;
        text += key;
        text += '=';
        text += escapeAlertValue(value);
    }
    return text;
}

std::string lowered(std::string_view text)
{
    // Bytes are lowered one by one as unsigned char, so values above 0x7f reach std::tolower in
    // its valid range; only the URL scheme is lowered here.
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

}  // namespace

std::string escapeAlertValue(std::string_view value)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    // Every byte adds one or three characters, so the input size is the least the result needs.
    escaped.reserve(value.size());
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            escaped += c;
        } else {
            // Any other byte, including each byte of a multibyte UTF-8 character, becomes "%" and
            // two uppercase hex digits: "&" (0x26) gives "%26" and a space gives "%20".
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0f];
        }
    }
    return escaped;
}

std::string testEmailTarget(std::string_view recipient) { return joined("/tfsm.php?&", {{"r", recipient}}); }

std::string failureEmailTarget(std::string_view recipient, std::string_view URL, std::string_view date,
                               std::string_view time, std::int64_t failures)
{
    // The count goes out as decimal digits, which escaping leaves as they are.
    const std::string count = std::to_string(failures);
    return joined("/ufsm.php?", {{"r", recipient}, {"u", URL}, {"c", count}, {"t", time}, {"d", date}});
}

std::string urlRestoreEmailTarget(std::string_view recipient, std::string_view URL, std::string_view date,
                                  std::string_view time, std::int64_t failures, std::string_view restoreDate,
                                  std::string_view restoreTime, std::string_view outageDuration)
{
    const std::string count = std::to_string(failures);
    return joined("/srsm.php?", {{"r", recipient},
                                 {"u", URL},
                                 {"c", count},
                                 {"t", time},
                                 {"d", date},
                                 {"t2", restoreTime},
                                 {"d2", restoreDate},
                                 {"o", outageDuration}});
}

std::string networkRestoreEmailTarget(std::string_view recipient, std::string_view computerName,
                                      std::string_view date, std::string_view time, std::int64_t failures,
                                      std::string_view restoreDate, std::string_view restoreTime,
                                      std::string_view outageDuration)
{
    const std::string count = std::to_string(failures);
    return joined("/nrsm.php?", {{"r", recipient},
                                 {"n", computerName},
                                 {"c", count},
                                 {"t", time},
                                 {"d", date},
                                 {"t2", restoreTime},
                                 {"d2", restoreDate},
                                 {"o", outageDuration}});
}

bool isEmailTarget(std::string_view target)
{
    static constexpr std::array<std::string_view, 4> kPaths{"/tfsm.php?", "/ufsm.php?", "/srsm.php?", "/nrsm.php?"};
    // Only the four e-mail paths pass, each ending in "?", so "/ufsm.php" without its "?" or
    // "/ufsm.phpx" is refused.
    const bool known =
        std::any_of(kPaths.begin(), kPaths.end(), [target](std::string_view path) { return target.starts_with(path); });
    // Escaped values leave nothing that could turn the target into another URL.
    return known && std::none_of(target.begin(), target.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               // Any byte that escaping never leaves raw is refused: a control byte or space, DEL
               // and above, or "#". So "/ufsm.php?r=a b" fails while "/ufsm.php?r=a%20b" passes.
               return byte <= 0x20 || byte >= 0x7f || c == '#';
           });
}

std::string pushKeyRequestBody(int randomNumber)
{
    // The number is clamped before it is written: 1234 goes out as 999 and -5 as 0.
    return "syhi=" + std::to_string(std::clamp(randomNumber, 0, 999)) + "m&lom=gai{:,}";
}

std::string registeredDevicesRequestBody(std::string_view accountEmail)
{
    return joined("", {{"email", accountEmail}});
}

std::string routerProfileReportBody(std::string_view report, std::string_view make, std::string_view model,
                                    std::string_view userEmail)
{
    // Unlike the other bodies, this one ends in "&" after its last field.
    return joined("", {{"rrpt", report}, {"rmak", make}, {"rmod", model}, {"addr", userEmail}}) + "&";
}

AlertServerBaseResult parseAlertServerURL(std::string_view text)
{
    const auto fail = [](std::string why) { return AlertServerBaseResult{std::nullopt, std::move(why)}; };
    // The checks run in order and the first failure is returned, so the reason names one problem,
    // with the setting quoted in it.
    if (text.empty()) return fail("The alert server is not configured (the setting \"alertServerURL\" is empty).");
    const std::string quoted = "The alert server URL \"" + std::string(text) + "\" ";
    if (std::any_of(text.begin(), text.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte >= 0x7f;
        }))
        return fail(quoted + "holds blanks or characters a URL cannot carry.");
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos) return fail(quoted + "does not begin with \"http://\" or \"https://\".");
    const std::string scheme = lowered(text.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") return fail(quoted + "does not begin with \"http://\" or \"https://\".");
    std::string_view rest = text.substr(schemeEnd + 3);
    // The search runs on everything after "://", so any "?" or "#" is rejected whether it falls in
    // the host or the path.
    if (rest.find_first_of("?#") != std::string_view::npos) return fail(quoted + "may not have a query or fragment.");
    const std::size_t pathStart = rest.find('/');
    const std::string_view authority = rest.substr(0, pathStart);
    std::string_view path = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
    if (authority.find('@') != std::string_view::npos) return fail(quoted + "may not carry a user name.");
    // The host, bracketed when IPv6, then an optional ":port".
    std::string_view host = authority;
    std::optional<std::string_view> port;
    // A bracketed IPv6 host keeps its brackets and may only be followed by ":port". So
    // "[::1]:8080" gives host "[::1]" and port "8080", while "[::1]x" fails.
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return fail(quoted + "has an unclosed \"[\".");
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return fail(quoted + "has text after its host.");
            port = after.substr(1);
        }
    } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        // Without brackets, the first ":" splits host from port, so "a:b:c" leaves port "b:c",
        // which the digit check refuses.
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty() || host == "[]") return fail(quoted + "names no host.");
    if (port) {
        // Allowing at most five digits keeps std::stoi in range, and the number must then lie from
        // 1 to 65535. So "host:", "host:0" and "host:65536" all fail.
        const bool digits = !port->empty() && port->size() <= 5 &&
                            std::all_of(port->begin(), port->end(), [](unsigned char c) { return std::isdigit(c); });
        const int number = digits ? std::stoi(std::string(*port)) : 0;
        if (number < 1 || number > 65535) return fail(quoted + "has no valid port after \":\".");
    }
    while (path.ends_with('/')) path.remove_suffix(1);
    return {AlertServerBase{scheme + "://" + std::string(authority) + std::string(path)}, {}};
}

}  // namespace vantorel
