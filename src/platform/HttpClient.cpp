/*
 * Names the HTTP methods and finds a response's header fields by name. A method value outside the
 * enumeration is named "GET", and a header lookup returns the value of the first field whose whole
 * name matches without regard to case.
 */
#include "platform/HttpClient.h"

#include <algorithm>
#include <cctype>

namespace vantorel {

const char* httpMethodName(HttpMethod method)
{
    switch (method) {
    case HttpMethod::Head: return "HEAD";
    case HttpMethod::Get: return "GET";
    case HttpMethod::Post: return "POST";
    }
    // Reached only by a value outside the three enumerators, which is sent as GET.
    return "GET";
}

std::string HttpResponse::headerField(std::string_view name) const
{
    const auto sameName = [name](const std::string& candidate) {
        // The four-iterator form of std::equal also compares lengths, so "Content" does not match
        // "Content-Type".
        return std::equal(candidate.begin(), candidate.end(), name.begin(), name.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    };
    for (const auto& [field, value] : headerFields)
        if (sameName(field)) return value;
    return {};
}

}  // namespace vantorel
