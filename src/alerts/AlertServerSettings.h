#pragma once

#include <string>

namespace vantorel {

// Where the alert server is. The application's settings table provides it.
class AlertServerSettings {
public:
    virtual ~AlertServerSettings() = default;
    // The server's base URL, "https://host[:port][/path]"; empty when nobody configured one. There
    // is no built-in server.
    virtual std::string alertServerURL() const = 0;
};

}  // namespace vantorel
