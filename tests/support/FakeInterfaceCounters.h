/*
 * Defines hand-set interface counters. read returns the stored readings, or a failed snapshot
 * carrying failWith for as long as that string is not empty, and counts every call in reads.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/InterfaceCounters.h"

namespace vantorel::test {

// Interface counters a test sets by hand; `failWith` makes the next reads fail.
class FakeInterfaceCounters final : public InterfaceCounters {
public:
    InterfaceCounterSnapshot read() override
    {
        // Counted before the failure check, so failed reads count too.
        ++reads;
        // A failed snapshot carries no interfaces.
        if (!failWith.empty()) return InterfaceCounterSnapshot{false, failWith, {}};
        return InterfaceCounterSnapshot{true, {}, interfaces};
    }

    // Sets (or adds) an interface's cumulative counters.
    void set(const std::string& name, std::uint64_t received, std::uint64_t sent,
             const std::string& displayName = "Ethernet")
    {
        for (InterfaceCounterReading& reading : interfaces) {
            if (reading.name == name) {
                // An existing name keeps its display name; only a new entry takes displayName.
                reading.receivedBytes = received;
                reading.sentBytes = sent;
                return;
            }
        }
        interfaces.push_back(InterfaceCounterReading{name, displayName, received, sent, false});
    }
    // Adds to an interface's counters.
    void add(const std::string& name, std::uint64_t received, std::uint64_t sent)
    {
        for (InterfaceCounterReading& reading : interfaces) {
            if (reading.name == name) {
                reading.receivedBytes += received;
                reading.sentBytes += sent;
                return;
            }
        }
        set(name, received, sent);
    }

    std::vector<InterfaceCounterReading> interfaces;
    std::string failWith;
    int reads = 0;
};

}  // namespace vantorel::test
