#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Date.h"

namespace vantorel {

// One traffic sample as the monitor took it in: bytes over one sampling interval (a counter that
// went back, a reset, already counts as 0).
struct TrafficSampleEvent {
    // The interface key: a local interface's name, "agent#index" for an SNMP interface,
    // "address:port" for a UPnP gateway.
    const std::string& key;
    // The name the entry shows (the system's display name, or the one the user gave the device).
    const std::string& name;
    // The router interface the sample came through; none for local interfaces.
    const std::optional<std::string>& ip_Interface;
    double downBytes = 0;
    double upBytes = 0;
    // The configured sampling interval the rates are taken over.
    double testInterval = 0;
};

// Hears interface sampling, for watchers that only look (metrics). Every call comes on the main
// thread, inside the monitor's own work: an observer must not change the monitor.
class TrafficObserver {
public:
    virtual ~TrafficObserver() = default;
    virtual void trafficSampleTaken(const TrafficSampleEvent& sample) { (void)sample; }
    // A sampling round is over: interfaces without a sample in it were silent.
    virtual void samplingRoundEnded(Date when) { (void)when; }
    // The interface's entry is gone (expired, removed by the user, or the list rebuilt).
    virtual void interfaceRemoved(std::string_view key) { (void)key; }
};

}  // namespace vantorel
