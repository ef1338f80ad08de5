#include "app/connectionStatus.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/RecordingMainInterface.h"
#include "support/Fakes.h"
#include "upnp/UPnPFakes.h"

namespace vantorel {
namespace {

constexpr const char* kKey = "192.168.1.1:5000";

// The index of the newest request to `url`, failing the test when there is none.
std::size_t lastRequestTo(const test::FakeHttpClient& http, const std::string& url)
{
    for (std::size_t i = http.count(); i-- > 0;)
        if (http.request(i).url == url && http.exchange(i).active()) return i;
    ADD_FAILURE() << "no request to " << url;
    return 0;
}

// The stored switch starts UPnP monitoring 5 s into the run, and a described gateway joins every
// sampling round as an interface of its own with history.
// A controller whose UPnP socket is the fake SSDP network, launched with automatic testing off.
class ConnectionStatusUPnP : public ::testing::Test {
protected:
    ConnectionStatusUPnP() { env.preferences.set("ACT_state", false); }

    connectionStatus& launch()
    {
        connectionStatus::Options options;
        options.upnpSocketFactory = network.factory();
        controller = std::make_unique<connectionStatus>(platform, settings, view, options);
        controller->applicationDidFinishLaunching();
        return *controller;
    }

    test::TestPlatform env;
    Platform platform = env.platform();
    Settings settings{env.preferences};
    test::RecordingMainInterface view;
    test::FakeSsdpNetwork network;
    std::unique_ptr<connectionStatus> controller;
};

TEST_F(ConnectionStatusUPnP, StoredSwitchStartsMonitoringAndTheGatewayIsSampledBesideTheInterfaces)
{
    env.preferences.set("UPnPscanState", true);
    connectionStatus& c = launch();
    env.runLoop.advance(0.2);
    EXPECT_TRUE(c.upnpManager().upnpStatus());
    EXPECT_TRUE(network.sent.empty());
    env.runLoop.advance(5.0);
    ASSERT_EQ(network.sent.size(), 1u);

    network.open->deliver(test::ssdpAnswer("http://192.168.1.1:5000/rootDesc.xml"));
    env.http.complete(lastRequestTo(env.http, "http://192.168.1.1:5000/rootDesc.xml"), 200,
                      test::gatewayDescription());
    const std::string control = "http://192.168.1.1:5000/ctl/CmnIfCfg";
    std::int64_t in = 1'000'000;
    std::int64_t out = 50'000;
    for (int round = 0; round < 10; ++round) {
        for (std::size_t i = 0; i < env.http.count(); ++i) {
            if (env.http.request(i).url != control || !env.http.exchange(i).active()) continue;
            const bool inRequest = env.http.request(i).body.find("GetTotalBytesReceived") != std::string::npos;
            env.http.complete(i, 200,
                              inRequest ? test::totalAnswer("NewTotalBytesReceived", in += 400'000)
                                        : test::totalAnswer("NewTotalBytesSent", out += 20'000));
        }
        env.runLoop.advance(1.0);
    }
    const auto entry = c.traffic().masterNIClookup.find(kKey);
    ASSERT_NE(entry, c.traffic().masterNIClookup.end());
    EXPECT_GT(entry->second.hgSampleAddIndex, 2);
    EXPECT_EQ(*c.traffic().ipToDeviceNameDictionary.at(kKey).asString(), "Gateway 2");

    // Quit closes the socket; the switch stays stored for the next launch.
    c.applicationShouldTerminate();
    EXPECT_TRUE(settings.boolean(Setting::UPnPscanState));
}

TEST_F(ConnectionStatusUPnP, SwitchOffStartsNothing)
{
    connectionStatus& c = launch();
    env.runLoop.advance(30.0);
    EXPECT_FALSE(c.upnpManager().upnpStatus());
    EXPECT_EQ(network.open, nullptr);
}

}  // namespace
}  // namespace vantorel
