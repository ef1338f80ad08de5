#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vantorel {

// The byte counts of one interface over one sampling interval, as a sampling round collects them.
struct CollectedSample {
    std::uint64_t bytesInLastSample = 0;  // download
    std::uint64_t bytesOutLastSample = 0;  // upload
    std::optional<std::string> ip_Interface;  // router interfaces only
    std::optional<std::string> deviceName;  // router interfaces only; not used by the sampling
};

// Interface key to its counts: a round's collected sample set, and a router sampler's package.
using CollectedSampleSet = std::map<std::string, CollectedSample, std::less<>>;

// A router sampler (SNMP, UPnP) whose ready samples join each sampling round. Its counts must be
// normalized to the controller's sampling interval (the rate is count / testInterval).
class RouterSampler {
public:
    virtual ~RouterSampler() = default;
    // Whether the sampler is running (upnpStatus / snmpStatus); only a running sampler is asked.
    virtual bool samplerIsRunning() const = 0;
    // Interface key to {"bytesInLastSample", "bytesOutLastSample", "ip_Interface", "deviceName"}.
    virtual CollectedSampleSet packageDevicesStatus() = 0;
};

}  // namespace vantorel
