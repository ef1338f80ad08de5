#include "platform/linux/LinuxInterfaceCounters.h"

#include <gtest/gtest.h>

#include <linux/if_arp.h>

namespace vantorel {
namespace {

TEST(LinuxInterfaceNamesTest, DisplayNameFromLinkTypeKindAndSysfs)
{
    struct Case {
        LinkTypeFacts facts;
        const char* name;
    };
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
