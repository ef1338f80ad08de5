#pragma once

#include "plist/Value.h"

namespace vantorel {

class urlTester;

// Hears what every URL Monitor does, for watchers that only look (metrics). Every call comes on
// the main thread, inside the monitor's own work: an observer must not change the monitor.
class URLMonitorObserver {
public:
    virtual ~URLMonitorObserver() = default;
    // A test sample joined the monitor's results (the sample record as it is kept).
    virtual void monitorSampleAdded(const urlTester& monitor, const pl::Dict& sample)
    {
        (void)monitor;
        (void)sample;
    }
    // The primary URL was declared down, or came back.
    virtual void monitorOutageDeclared(const urlTester& monitor) { (void)monitor; }
    virtual void monitorOutageEnded(const urlTester& monitor) { (void)monitor; }
    // The monitor is about to be destroyed.
    virtual void monitorClosed(const urlTester& monitor) { (void)monitor; }
};

}  // namespace vantorel
