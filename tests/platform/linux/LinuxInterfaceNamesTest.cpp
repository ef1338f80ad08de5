/*
 * Table checks of two pure helpers. interfaceDisplayName turns a link's facts into a label.
 * defaultRouteInterfacesFromProcTables takes text in the /proc/net/route and /proc/net/ipv6_route
 * layouts and returns the set of interfaces that carry a usable default route in either family. No
 * system state is read.
 */
#include <gtest/gtest.h>
#include <linux/if_arp.h>

#include "platform/linux/LinuxInterfaceCounters.h"

namespace vantorel {
namespace {

TEST(LinuxInterfaceNamesTest, DisplayNameFromLinkTypeKindAndSysfs)
{
    struct Case {
        LinkTypeFacts facts;
        const char* name;
    };
    // The table shows the kind outranking the link type ("tun" on an Ethernet link is VPN, not
    // Ethernet), the third field's true or a "wlan" fourth field both giving Wi-Fi, and an
    // unlisted link type falling back to "Network Interface".
    const Case cases[] = {
        {{ARPHRD_ETHER, "", false, ""}, "Ethernet"},
        {{ARPHRD_ETHER, "", true, ""}, "Wi-Fi"},
        {{ARPHRD_ETHER, "", false, "wlan"}, "Wi-Fi"},
        {{ARPHRD_ETHER, "", false, "wwan"}, "Cellular"},
        {{ARPHRD_ETHER, "bridge", false, "bridge"}, "Bridge"},
        {{ARPHRD_NONE, "wireguard", false, ""}, "VPN"},
        {{ARPHRD_NONE, "tun", false, ""}, "VPN"},
        {{ARPHRD_ETHER, "tun", false, ""}, "VPN"},  // a tap device
        {{ARPHRD_PPP, "", false, ""}, "VPN"},
        {{ARPHRD_ETHER, "veth", false, ""}, "Virtual Ethernet"},
        {{ARPHRD_ETHER, "vlan", false, "vlan"}, "VLAN"},
        {{ARPHRD_ETHER, "bond", false, "bond"}, "Bond"},
        {{ARPHRD_ETHER, "dummy", false, ""}, "Dummy"},
        {{ARPHRD_ETHER, "ifb", false, ""}, "Intermediate Functional Block"},
        {{ARPHRD_IPGRE, "gre", false, ""}, "Tunnel"},
        {{ARPHRD_INFINIBAND, "", false, ""}, "InfiniBand"},
        {{ARPHRD_LOOPBACK, "", false, ""}, "Loopback"},
        {{ARPHRD_IEEE802154, "", false, ""}, "Network Interface"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(interfaceDisplayName(c.facts), c.name);
    }
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

TEST(DefaultRouteInterfacesTest, ReadsUsableDefaultRoutesOfBothFamilies)
{
    // Only the first row counts: destination and mask are both zero and its flags 0003 include the
    // up bit; the second row is a network route, and eth9's flags lack the up bit.
    const char* ipv4 =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "wlan0\t0002A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"
        "eth9\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n";  // not up
    // In the IPv6 layout, a default route is the all-zero destination with prefix length 00. The
    // enp3s0 row qualifies. The lo row is all zeros too, but its flags 00200200 lack the up bit
    // 0x0001. The wlan0 row has prefix 40 (64) under fe80, so it is not a default.
    const char* ipv6 =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fe800000000000000000000000000001 "
        "00000400 00000001 00000000 00000003     enp3s0\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 "
        "ffffffff 00000001 00000000 00200200       lo\n"
        "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 00000000000000000000000000000000 "
        "00000100 00000001 00000000 00000001     wlan0\n";
    // The result is the union of both families: wlan0 comes only from the IPv4 table and enp3s0
    // only from the IPv6 one.
    EXPECT_EQ(defaultRouteInterfacesFromProcTables(ipv4, ipv6), (std::set<std::string>{"enp3s0", "wlan0"}));
    EXPECT_TRUE(defaultRouteInterfacesFromProcTables("", "").empty());
    // Malformed or too-short lines are passed over, yielding an empty set rather than an error.
    EXPECT_TRUE(defaultRouteInterfacesFromProcTables("garbage\n\n", "short line\n").empty());
}

}  // namespace
}  // namespace vantorel
