#pragma once

#include "base/Date.h"
#include "connection/ConnectionReports.h"
#include "platform/RunLoop.h"
#include "plist/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantorel {

// How one connection state shows in the status panel and the status item.
struct ConnectionStateDisplay {
    std::int32_t state = 5;
    // The status text, or none to keep the text shown.
    std::optional<std::string> statusText;
    // The status image name, "" to hide it, or none to keep it.
    std::optional<std::string> imageName;
    // The theme entry of the status text's colour, or none to keep it.
    std::optional<std::string> colorName;
    std::int32_t indicator = 5;
};

// What a restore e-mail says about an outage that just ended.
struct RestoreEmailDetails {
    std::string computerName;
    std::string startDate, startTime;
    std::int32_t failures = 0;
    std::string restoreDate, restoreTime;
    std::string outageDuration;
};

// The application controller's side of the connection state machine: settings it reads and the
// effects of entering a state.
class ConnectionStateEnvironment {
public:
    virtual ~ConnectionStateEnvironment() = default;
    virtual std::int64_t outageThreshold() const = 0;
    virtual bool announceNetworkStatus() const = 0;
    virtual std::int64_t notificationPolicy() const = 0;
    virtual bool use12HourTimeFormat() const = 0;
    virtual bool systemIsAsleep() const = 0;
    virtual std::optional<Date> lastWakeDate() const = 0;
    virtual bool hasEmailAlertTargets() const = 0;

    // Adds the record's text to the outage log, then keeps the record.
    virtual void logOutageEvent(pl::Dict event) = 0;
    virtual void showConnectionState(const ConnectionStateDisplay& display) = 0;
    virtual void queueSpeechText(const std::string& text) = 0;
    virtual void announceOutageVerbally() = 0;
    virtual void announceDNSOutageVerbally() = 0;
    virtual void postNotification(const std::string& title, const std::string& text) = 0;
    virtual bool statusLightIsFlickering() const = 0;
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

    ConnectionStateMachine(RunLoop& runLoop, ConnectionTesterControl& tester, ConnectionStateEnvironment& environment);

    void reportGoodURLResponse();
    void reportURLRequestFailure();
    void reportGoodIPAddressResponse();
    void reportIPAddressRequestFailure();
    // `anyMonitorIsConnectionTesting`: a URL Monitor still tests the connection.
    void reportStoppingURLTester(bool anyMonitorIsConnectionTesting);
    void setCompletePrompt();

    std::int32_t networkState() const { return networkTestingState; }

    void goToState0_ConnectionUp();
    void goToState1_TestingConnection();
    void goToState2_TestingDNS();
    void goToState3_DNSOutage();
    void goToState4_ConnectionOutage();
    void goToState6_GoodIP_Traffic();

    std::int32_t networkTestingState = 5;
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
    void endOutage(const char* spokenPrefix, std::int64_t eventType, bool notify);
    RestoreEmailDetails restoreEmailDetails(Date start, Date end, std::uint64_t failures) const;
    void logEvent(std::int64_t type, std::initializer_list<std::pair<const char*, pl::Value>> members);

    RunLoop& runLoop_;
    ConnectionTesterControl& tester_;
    ConnectionStateEnvironment& environment_;
    // The spoken announcement of a declared outage, 1 s after the declaration.
    std::unique_ptr<Timer> announcementTimer_;
};

}  // namespace vantorel
