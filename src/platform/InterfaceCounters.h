#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantorel {

// One network interface with its cumulative byte counters since it came up.
struct InterfaceCounterReading {
    std::string name;  // kernel name, such as "enp3s0" or "wlan0"; the interface key
    std::string displayName;  // "Ethernet", "Wi-Fi", "Bridge", "VPN", ...
    // 64-bit so that fast links cannot wrap between two samples; a decrease (reset) still
    // counts as no traffic for that round.
    std::uint64_t receivedBytes = 0;
    std::uint64_t sentBytes = 0;
    // The interface carries a default route: the machine's main connection.
    bool carriesDefaultRoute = false;
};

// Reading failures are results: `ok` false with the reason in `error`.
struct InterfaceCounterSnapshot {
    bool ok = true;
    std::string error;
    std::vector<InterfaceCounterReading> interfaces;
};

// Every network interface of the system except loopback interfaces, which are never reported.
class InterfaceCounters {
public:
    virtual ~InterfaceCounters() = default;
    virtual InterfaceCounterSnapshot read() = 0;
};

}  // namespace vantorel
