#pragma once

#include <string>

namespace vantorel {

inline constexpr const char* GCDAsyncUdpSocketErrorDomain = "GCDAsyncUdpSocketErrorDomain";
// System calls that failed carry errno in this domain.
inline constexpr const char* POSIXErrorDomain = "NSPOSIXErrorDomain";
// Name resolution failures carry the resolver's (getaddrinfo) error code in this domain.
inline constexpr const char* NetDBErrorDomain = "kCFStreamErrorDomainNetDB";

// Codes of GCDAsyncUdpSocketErrorDomain.
enum class GCDAsyncUdpSocketError : int {
    NoError = 0,
    BadConfigError = 1,
    BadParamError = 2,
    SendTimeoutError = 3,
    ClosedError = 4,
    OtherError = 5,
};

// A failure of the socket, as data. `text` is the reason the socket gives (for system-call
// failures, the step that failed, e.g. "Error in bind() function"); `systemMessage` is the
// platform's description of errno for those, empty otherwise.
struct UdpError {
    std::string domain;
    int code = 0;
    std::string text;
    std::string systemMessage;

    static UdpError socketError(GCDAsyncUdpSocketError code, std::string text);
    static UdpError posixError(int errnum, std::string reason);
    static UdpError resolverError(int gaiCode, std::string message);

    bool is(GCDAsyncUdpSocketError socketCode) const
    {
        return domain == GCDAsyncUdpSocketErrorDomain && code == static_cast<int>(socketCode);
    }
    // One line for logs: the text, with the system's description when there is one.
    std::string description() const;

    bool operator==(const UdpError&) const = default;
};

}  // namespace vantorel
