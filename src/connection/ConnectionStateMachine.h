#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "alerts/Announcer.h"
#include "alerts/OutageAlertSender.h"
#include "base/Date.h"
#include "connection/ConnectionReports.h"
#include "connection/ConnectionState.h"
#include "platform/RunLoop.h"
#include "plist/Value.h"

namespace vantorel {

// How one connection state shows in the status panel and the status item.
struct ConnectionStateDisplay {
    ConnectionState state = ConnectionState::NotTesting;
    // The status text, or none to keep the text shown.
    std::optional<std::string> statusText;
    // The status image name, "" to hide it, or none to keep it.
    std::optional<std::string> imageName;
    // The theme entry of the status text's colour, or none to keep it.
    std::optional<std::string> colorName;
    // The status item's indicator: the state it draws.
    ConnectionState indicator = ConnectionState::NotTesting;
};

// What the state machine reads of the application: settings in force and the system's state.
class ConnectionStateEnvironment {
public:
    virtual ~ConnectionStateEnvironment() = default;
    virtual std::int64_t outageThreshold() const = 0;
    virtual bool use12HourTimeFormat() const = 0;
    virtual std::optional<Date> lastWakeDate() const = 0;
    virtual bool hasEmailAlertTargets() const = 0;
    virtual bool statusLightIsFlickering() const = 0;
};

// What entering a state does outside the machine (announcements go through the Announcer).
class ConnectionStateEffects {
public:
    virtual ~ConnectionStateEffects() = default;
    // Adds the record's text to the outage log, then keeps the record.
    virtual void logOutageEvent(pl::Dict event) = 0;
    virtual void showConnectionState(const ConnectionStateDisplay& display) = 0;
    virtual void startStatusLightFlicker() = 0;
    virtual void tellMonitorSessionsToReEvaluateSamplesDueToConnectionOutage() = 0;
    virtual void sendNetworkRestoreEmails(const RestoreEmailDetails& details) = 0;
    virtual void markHistoryGraphForRedraw() = 0;
};

// The seven connection states, driven by probe results. An Internet connection outage or a DNS
// outage is declared on entering 4 or 3 and ended on entering 0, 5 or 6.
class ConnectionStateMachine {
public:
    // Counters stop here so months of failures cannot overflow them.
    static constexpr std::uint64_t kCounterCap = 100000;
    // Host-name failures this soon after a wake are the network coming back, not an outage.
    static constexpr double kIgnoreFailuresAfterWake = 60.0;

    ConnectionStateMachine(RunLoop& runLoop, ConnectionTesterControl& tester,
                           const ConnectionStateEnvironment& environment, ConnectionStateEffects& effects,
                           Announcer& announcer);

    void reportGoodURLResponse();
    void reportURLRequestFailure();
    void reportGoodIPAddressResponse();
    void reportIPAddressRequestFailure();
    // `anyMonitorIsConnectionTesting`: a URL Monitor still tests the connection.
    void reportStoppingURLTester(bool anyMonitorIsConnectionTesting);
    void setCompletePrompt();

    ConnectionState networkState() const { return networkTestingState; }

    void goToState0_ConnectionUp();
    void goToState1_TestingConnection();
    void goToState2_TestingDNS();
    void goToState3_DNSOutage();
    void goToState4_ConnectionOutage();
    void goToState6_GoodIP_Traffic();

    ConnectionState networkTestingState = ConnectionState::NotTesting;
    bool networkOutageDeclared = false;
    std::optional<Date> networkOutageStartDate;
    std::uint64_t urlFailureReports = 0;
    std::uint64_t ipFailureReports = 0;
    std::uint64_t ipSuccessReports = 0;

private:
    std::uint64_t threshold() const;
    void capCounters();
    void setOutageStartDateWhenMissing();
    void startFlickerWhenIdle();
    void endOutage(const char* spokenPrefix, OutageEventType eventType, bool notify);
    void announceLater(std::string text);
    RestoreEmailDetails restoreEmailDetails(Date start, Date end, std::uint64_t failures) const;
    void logEvent(OutageEventType type, std::initializer_list<std::pair<const char*, pl::Value>> members);

    RunLoop& runLoop_;
    ConnectionTesterControl& tester_;
    const ConnectionStateEnvironment& environment_;
    ConnectionStateEffects& effects_;
    Announcer& announcer_;
    // The spoken announcement of a declared outage, 1 s after the declaration.
    std::unique_ptr<Timer> announcementTimer_;
};

}  // namespace vantorel
