#pragma once

#include <string>

namespace vantorel {

class urlTester;

// Hears every line a monitor adds to its activity and outage logs, as the monitor's window shows
// it: the program without windows writes them out. Main thread only.
class URLMonitorLogListener {
public:
    virtual ~URLMonitorLogListener() = default;
    virtual void monitorActivityLogged(const urlTester& monitor, const std::string& text) = 0;
    virtual void monitorOutageLogged(const urlTester& monitor, const std::string& text) = 0;
};

}  // namespace vantorel
