/*
 * Fakes for the UPnP manager tests. FakeSsdpNetwork stands in for the socket factory: each socket
 * it makes registers as `open` and records what is sent. A test can also push a datagram into the
 * manager's receiver through that socket. The memory and recording types implement the manager's
 * settings, host, view and event interfaces by storing what they are given. UPnPManagerFixture
 * wires all of these, with FakeHttpClient and virtual time, into one KZ_UPnP_Manager. The string
 * builders produce SSDP answers, a gateway description and SOAP counter answers in the shapes the
 * tests feed back.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/FakeHttpClient.h"
#include "support/Fakes.h"
#include "support/VirtualRunLoop.h"
#include "upnp/KZ_UPnP_Manager.h"

namespace vantorel::test {

// Stands in for the SSDP socket: records what is sent; the test delivers datagrams by hand.
struct FakeSsdpNetwork {
    struct Sent {
        std::string text;
        std::string host;
        std::uint16_t port;
    };
    class Socket final : public SsdpSocket {
    public:
        Socket(FakeSsdpNetwork& network, Receiver receiver) : network_(network), receiver_(std::move(receiver))
        {
            // The newest socket becomes `open`. The destructor clears it only if it still points
            // here, so a newer socket's entry survives an older socket's end.
            network_.open = this;
        }
        ~Socket() override
        {
            if (network_.open == this) network_.open = nullptr;
        }
        // Binding succeeds while bindError is empty; otherwise it fails with that text, which the
        // bind-failure test sets.
        bool bindToPort0(std::string& error) override
        {
            if (network_.bindError.empty()) return true;
            error = network_.bindError;
            return false;
        }
        void beginReceiving() override { receiving = true; }
        // The trailing double is ignored; each send is stored as text with its host and port.
        void sendData(std::vector<std::uint8_t> data, const std::string& host, std::uint16_t port, double) override
        {
            network_.sent.push_back({std::string(data.begin(), data.end()), host, port});
        }
        // Closing only stops receiving; the socket stays registered as `open` until it is
        // destroyed.
        void close() override { receiving = false; }
        void deliver(const std::string& text) const
        {
            // Every delivered datagram comes from 192.168.1.1. In the tests, device keys follow
            // the LOCATION header rather than this sender.
            receiver_(std::vector<std::uint8_t>(text.begin(), text.end()), "192.168.1.1");
        }
        bool receiving = false;

    private:
        FakeSsdpNetwork& network_;
        Receiver receiver_;
    };

    SsdpSocketFactory factory()
    {
        // The factory captures this network by reference. The fixture declares the network before
        // the manager, so the network outlives every socket the manager makes.
        return [this](SsdpSocket::Receiver receiver) -> std::unique_ptr<SsdpSocket> {
            return std::make_unique<Socket>(*this, std::move(receiver));
        };
    }

    Socket* open = nullptr;
    std::string bindError;
    std::vector<Sent> sent;
};

struct MemoryUPnPSettings final : UPnPSettings {
    bool UPnPscanState() const override { return on; }
    void setUPnPscanState(bool value) override { on = value; }
    bool on = false;
};

struct MemoryAlertServerSettings final : AlertServerSettings {
    std::string alertServerURL() const override { return url; }
    std::string url = "http://alerts.test";
};

struct RecordingUPnPHost final : UPnPManagerHost {
    // The same dict is returned each time, so profiles the manager writes land in `profiles` for
    // tests to read.
    pl::Dict& userAssignedDevicePropertiesDict() override { return profiles; }
    // Storing only counts calls; the data already lives in `profiles`.
    void storeUserAssignedDevicePropertiesDict() override { ++stores; }
    void setDeviceName(const std::string& key, const std::string& name) override { names[key] = name; }
    void removeDeviceName(const std::string& key) override { names.erase(key); }
    void renameDeviceWithIP_Port(const std::string& key, const std::string& name) override
    {
        renames.emplace_back(key, name);
    }
    pl::Dict profiles;
    std::map<std::string, std::string> names;
    std::vector<std::pair<std::string, std::string>> renames;
    int stores = 0;
};

struct RecordingUPnPView final : UPnPManagerView {
    void showPropertyPanel(const UPnPDeviceProperties& properties) override { panel = properties; }
    void closePropertyPanel() override { panel.reset(); }
    void showSurveyReview(const std::string& text) override { review = text; }
    void beep() override { ++beeps; }
    std::optional<UPnPDeviceProperties> panel;
    std::optional<std::string> review;
    int beeps = 0;
};

struct RecordingRouterEvents final : UPnPEventListener {
    void routerEventLogged(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// A manager on fakes and virtual time.
struct UPnPManagerFixture {
    VirtualRunLoop loop;
    FakeHttpClient http;
    ScriptedDialogs dialogs;
    MemoryUPnPSettings settings;
    MemoryAlertServerSettings alertServer;
    RecordingUPnPHost host;
    FakeSsdpNetwork network;
    RecordingUPnPView view;
    RecordingRouterEvents events;
    // Declared last so every fake it refers to is built before it and destroyed after it.
    KZ_UPnP_Manager manager{UPnPManagerServices{loop, http, dialogs, settings, alertServer, host, network.factory(),
                                                "support@vantorel.example"}};

    UPnPManagerFixture()
    {
        // The view and listener are set after construction, so tests see everything from the first
        // scan on.
        manager.setView(&view);
        manager.setEventListener(&events);
    }
};

inline std::string ssdpAnswer(const std::string& location, const std::string& st = "upnp:rootdevice")
{
    // ST and USN both take `st`, so several answers for one location can differ only in search
    // type.
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + st + "\r\nUSN: uuid:1::" + st +
           "\r\nEXT:\r\nSERVER: Linux/6 UPnP/1.1 Gateway/2\r\nLOCATION: " + location + "\r\n\r\n";
}

inline std::string gatewayDescription(const std::string& controlURL = "/ctl/CmnIfCfg",
                                       const std::string& model = "Gateway 2")
{
    // The default control URL has a leading slash; the device stores it without one.
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
           "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
           "<friendlyName>Home Gateway</friendlyName><manufacturer>Maker</manufacturer>"
           "<modelDescription>A gateway</modelDescription><modelName>" +
           model +
           "</modelName><deviceList><device><serviceList><service>"
           "<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>"
           "<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId><SCPDURL>/WANCfg.xml</SCPDURL>"
           "<controlURL>" +
           controlURL +
           "</controlURL><eventSubURL>/evt/CmnIfCfg</eventSubURL></service></serviceList></device></deviceList>"
           "</device></root>";
}

inline std::string totalAnswer(const std::string& element, std::int64_t total)
{
    // A method-1 answer: one element, named by the caller, holding the total.
    return "<?xml version=\"1.0\"?><s:Envelope><s:Body><u:Response><" + element + ">" + std::to_string(total) +
           "</" + element + "></u:Response></s:Body></s:Envelope>";
}

inline std::string addonAnswer(std::int64_t in, std::int64_t out)
{
    // A method-2 answer with both counters, sent before received.
    return "<s:Envelope><s:Body><u:GetAddonInfosResponse><NewTotalBytesSent>" + std::to_string(out) +
           "</NewTotalBytesSent><NewTotalBytesReceived>" + std::to_string(in) +
           "</NewTotalBytesReceived></u:GetAddonInfosResponse></s:Body></s:Envelope>";
}

}  // namespace vantorel::test
