// Reads this machine's interfaces through rtnetlink; reading is harmless and sends nothing.
#include "platform/linux/LinuxInterfaceCounters.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <net/if.h>

namespace vantorel {
namespace {

// Reads a counter from the interface's sysfs statistics folder; the value is 0 if the file cannot
// be read.
std::uint64_t sysfsCounter(const std::string& name, const char* counter)
{
    std::ifstream file("/sys/class/net/" + name + "/statistics/" + counter);
    std::uint64_t value = 0;
    file >> value;
    return value;
}

TEST(LinuxInterfaceCountersTest, ReportsEveryInterfaceButLoopbackWithNamesAndCounters)
{
    LinuxInterfaceCounters counters;
    const InterfaceCounterSnapshot first = counters.read();
    ASSERT_TRUE(first.ok) << first.error;
    for (const InterfaceCounterReading& reading : first.interfaces) {
        SCOPED_TRACE(reading.name);
        EXPECT_NE(reading.name, "lo");
        EXPECT_NE(reading.displayName, "Loopback");
        EXPECT_FALSE(reading.displayName.empty());
        // A nonzero index shows that each reported name is a real interface on this machine.
        EXPECT_NE(if_nametoindex(reading.name.c_str()), 0u);
    }

    // Counters never go down between two readings, and agree with sysfs read in between.
    std::map<std::string, InterfaceCounterReading> before;
    for (const auto& reading : first.interfaces) before[reading.name] = reading;
    std::map<std::string, std::uint64_t> sysfsReceived;
    // Read between the two snapshots, so for received bytes the first snapshot ≤ sysfs ≤ the
    // second.
    for (const auto& [name, reading] : before) sysfsReceived[name] = sysfsCounter(name, "rx_bytes");
    const InterfaceCounterSnapshot second = counters.read();
    ASSERT_TRUE(second.ok) << second.error;
    for (const InterfaceCounterReading& reading : second.interfaces) {
        auto previous = before.find(reading.name);
        // An interface that appeared between the readings has no earlier value to compare, so it
        // is skipped.
        if (previous == before.end()) continue;
        SCOPED_TRACE(reading.name);
        EXPECT_GE(reading.receivedBytes, previous->second.receivedBytes);
        EXPECT_GE(reading.sentBytes, previous->second.sentBytes);
        EXPECT_GE(reading.receivedBytes, sysfsReceived[reading.name]);
        EXPECT_GE(sysfsReceived[reading.name], previous->second.receivedBytes);
        EXPECT_EQ(reading.displayName, previous->second.displayName);
    }
}

}  // namespace
}  // namespace vantorel
