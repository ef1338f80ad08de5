/*
 * Builds UdpError values for the socket's three error domains and formats them for logs. Only
 * posixError fills systemMessage, so description() adds the parenthesised system text for failed
 * system calls and returns the bare text for socket and resolver errors.
 */
#include "udp/UdpError.h"

#include <cstring>

namespace vantorel {

UdpError UdpError::socketError(GCDAsyncUdpSocketError code, std::string text)
{
    return UdpError{GCDAsyncUdpSocketErrorDomain, static_cast<int>(code), std::move(text), {}};
}

UdpError UdpError::posixError(int errnum, std::string reason)
{
    char buffer[256] = {};
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* message = strerror_r(errnum, buffer, sizeof buffer);
    return UdpError{POSIXErrorDomain, errnum, std::move(reason), message ? message : ""};
}

UdpError UdpError::resolverError(int gaiCode, std::string message)
{
    return UdpError{NetDBErrorDomain, gaiCode, std::move(message), {}};
}

std::string UdpError::description() const
{
    if (systemMessage.empty()) return text;
    return text + " (" + systemMessage + ")";
}

}  // namespace vantorel
