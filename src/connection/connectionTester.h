#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "connection/ActivityLog.h"
#include "connection/AddressRecord.h"
#include "connection/ConnectionReports.h"
#include "connection/ConnectionTestSettings.h"
#include "connection/HttpProbe.h"
#include "connection/PingEngine.h"
#include "connection/PingProbe.h"
#include "connection/TestRegime.h"
#include "connection/TestRegimeStore.h"
#include "connection/TestRegimeView.h"
#include "platform/HttpClient.h"
#include "platform/Platform.h"

namespace vantorel {

// Automatic connection testing. The Test Regimes: the current regime's three address lists with
// their counters, the Test Regime tab's actions and table data; the regime files are kept by a
// TestRegimeStore. Probing: while testing is on, one probe at a time (HTTP to a host name, ICMP
// to a host name or to an IPv4 address, sent by an HttpProbe or a PingProbe) to the next address
// of the regime, each result counted, logged and reported to the controller, the next probe
// scheduled once the result is in.
//
// Everything runs on the main thread. The view is optional: without a preferences window (the
// headless program) the regime functions still load, save and log.
//
// Creation schedules the status line (0.5 s) and, when testing is on, the first probe (1.0 s).
// A probe that finds no HTTP client or no ping engine factory fails as a probe that cannot be
// formed (HTTP) or set up (ICMP).
class connectionTester final : public ConnectionTesterControl {
public:
    static constexpr const char* kDefaultRegimeName = TestRegimeStore::kDefaultRegimeName;
    // The editor refuses fewer addresses per list, and warns below the recommended minimum.
    static constexpr std::size_t kMinimumAddressesPerList = 10;
    static constexpr std::size_t kRecommendedAddressesPerList = 1000;
    // The method tag whose full GET requests are not allowed more often than every 180 s.
    static constexpr std::int64_t kFullHttpTestMethod = 4;
    // The other test method tags ("ConnectionTestMethodTag"); any other tag alternates as tag 1.
    static constexpr std::int64_t kSmartTestMethod = 0;
    static constexpr std::int64_t kAlternatingTestMethod = 1;
    static constexpr std::int64_t kPingOnlyTestMethod = 2;
    static constexpr std::int64_t kHttpHeaderOnlyTestMethod = 3;
    // Interval tags of the pop-up, and the one full GET requests fall back to.
    static constexpr std::int64_t kFirstIntervalTag = 1;
    static constexpr std::int64_t kLastIntervalTag = 13;
    static constexpr std::int64_t kShortestFullHttpIntervalTag = 6;
    static constexpr double kShortestFullHttpIntervalSeconds = 180.0;
    // Leaving the full GET method selects 30 s.
    static constexpr std::int64_t kIntervalTagAfterFullHttp = 3;

    // Kinds of probe (`testingProtocolMode`).
    static constexpr int kPingHostMode = 0;
    static constexpr int kHttpMode = 1;
    static constexpr int kPingIPAddressMode = 2;

    static constexpr double kProbeTimeoutSeconds = 3.0;
    static constexpr double kIntervalGrowthSeconds = 5.0;
    static constexpr double kStatusMessageDelay = 0.5;
    static constexpr double kFirstProbeDelay = 1.0;
    static constexpr int kFailureRunLimit = 100;
    static constexpr std::size_t kTokenLength = 20;

    // `reports` (the controller, `connectionStatusCenter`) gets the probe results and names the
    // user agent; `pingEngines` makes the ping engine on the first ICMP probe. HTTP probes go
    // through the platform's client.
    connectionTester(Platform& platform, ConnectionTestSettings& settings, ActivityLog& activityLog,
                     ConnectionReports* reports, PingEngineFactory pingEngines);
    ~connectionTester() override;
    connectionTester(const connectionTester&) = delete;
    connectionTester& operator=(const connectionTester&) = delete;

    // --- What probing talks to, replaced (tests) -----------------------------------------------
    void setHttpClient(HttpClient* client) { httpProbe_.setHttpClient(client); }
    void setPingEngineFactory(PingEngineFactory factory) { pingProbe_.setPingEngineFactory(std::move(factory)); }

    // The Test Regime tab, or none. The tester does not own it; detach before destroying it.
    void setTestRegimeView(TestRegimeView* view) { view_ = view; }

    // --- Regime state --------------------------------------------------------------------
    const std::string& defaultRegimeName() const { return defaultRegimeName_; }
    const AddressList& httpURLArray() const { return httpURLArray_; }
    const AddressList& pingURLArray() const { return pingURLArray_; }
    const AddressList& pingIPAddressArray() const { return pingIPAddressArray_; }
    std::size_t httpURLArrayIndex() const { return httpURLArrayIndex_; }
    std::size_t pingURLArrayIndex() const { return pingURLArrayIndex_; }
    std::size_t pingIPAddressArrayIndex() const { return pingIPAddressArrayIndex_; }
    const std::vector<std::string>& testRegimeNames() const { return testRegimeNames_; }
    const std::string& currentTestRegimeName() const { return currentTestRegimeName_; }
    int currentTestProtocol() const { return currentTestProtocol_; }
    bool defaultTestRegimeIsVisible() const { return defaultTestRegimeIsVisible_; }
    bool currentRegimeIsDefault() const { return currentTestRegimeName_ == defaultRegimeName_; }

    // --- Address records -----------------------------------------------------------------
    static AddressList urlDictArrayFromURLStringArray(std::span<const std::string> addresses);
    static AddressList urlDictArrayFromURLStringArray(std::span<const char* const> addresses);
    // Count one test on the record: "t" and "s" (or "f") grow by one, each stopping at INT64_MAX.
    static void recordSuccessfulTestStats(AddressRecord& record);
    static void recordFailedTestStats(AddressRecord& record);

    // --- Regime storage (the store's) -------------------------------------------------------------
    TestRegimeStore& testRegimeStore() { return store_; }
    std::optional<std::filesystem::path> testRegimeDirectoryURL() { return store_.testRegimeDirectoryURL(); }
    std::optional<std::filesystem::path> testRegimeDirectoryURL_withName(std::string_view name)
    {
        return store_.testRegimeDirectoryURL_withName(name);
    }
    std::vector<std::string> loadTestRegimeNames() { return store_.loadTestRegimeNames(); }
    TestRegime regimeWithName(std::string_view name) { return store_.regimeWithName(name); }
    TestRegime defaultTestRegime() { return store_.defaultTestRegime(); }
    // Writes the current lists to the named regime's file; false when nothing was written.
    bool saveTestRegime(std::string_view name);

    // --- Loading the current regime ------------------------------------------------------------
    // The regime named in the preferences, or the built-in one, becomes current.
    void loadTestRegimeSpecifiedInPrefs();
    // Makes the regime's lists current, each walked from its start.
    void setTestRegimeFromDict(TestRegime regime);

    // --- Preferences window ------------------------------------------------------------------
    void setupTestRegimeView();
    void createTestRegimePopupButtonWithNames(const std::vector<std::string>& names);
    // Shows the switch, the method and the interval in force (with the intervals the method
    // allows) in the Test Regime tab.
    void showConnectionTestingSettings();

    // --- User actions ----------------------------------------------------------------------
    void handleSelectTestRegimePopup(int tag);
    void defineNewTestRegime();
    void editTestRegime();
    void createTestRegime();
    void deleteTestRegime();
    void showDefaultTestRegime();
    void deleteSelectedRows();
    void handleSelectRegimeProtocolToDisplay(int segment);
    void textDidChange(TestRegimeList list);

    // --- Table data source -----------------------------------------------------------------
    std::size_t numberOfRowsInTableView() const;
    // The cell text: the record's value for the column key ("a", "t", "s", "f"), "" beyond the
    // list's end, "-" for an unknown protocol.
    std::string tableViewObjectValueForTableColumn(std::string_view columnKey, std::size_t row) const;
    // Sorts the displayed list (the list the tester walks) by the first descriptor.
    void tableViewSortDescriptorsDidChange(const std::vector<SortDescriptor>& descriptors);
    void tableViewSelectionDidChange(std::size_t selectedRowCount);
    void displayAddressCount();
    std::size_t currentDisplayedTestRegimeAddressCount() const;

    // --- Connection testing settings the Test Regime tab shows --------------------------------
    bool currentlyTesting() const override { return currentlyTesting_; }
    // Sets the flag only; `ACTonOffSwitch` is the user's switch.
    void setCurrentlyTesting(bool testing) { currentlyTesting_ = testing; }
    std::int64_t ACT_TestMethod() const { return ACT_TestMethod_; }
    double maxConnectionTestIntervalSeconds() const { return maxConnectionTestIntervalSeconds_; }
    double currentConnectionTestIntervalSeconds() const { return currentConnectionTestIntervalSeconds_; }
    static double connectionTestIntervalSecondsForTag(std::int64_t tag);
    // Stores the tag, applies its interval and shows the settings in the Test Regime tab.
    void setConnectionTestIntervalFromTag(std::int64_t tag);

    // --- Activity log ----------------------------------------------------------------------
    void activityLogEntry(std::string_view text) override;

    // --- Controls of the state machine ---------------------------------------------------------
    // The wait before the next probe scheduled from now on; the armed timer keeps its date.
    void setCurrentConnectionTestIntervalSeconds(double seconds) override;
    void invokeIP_AddressBasedTesting() override;
    // Also makes the next probe of an alternating method an ICMP probe to a host name.
    void revokeIP_AddressBasedTesting() override;
    bool shouldPerformIP_AddressBasedPingTesting() const override;

    // --- User actions ----------------------------------------------------------------------------
    // Each stores its setting and shows the testing settings in the Test Regime tab, as they may
    // come from elsewhere (Restore Defaults).
    void ACTonOffSwitch(bool on);
    void handleConnectionTestIntervalPopup(std::int64_t tag);
    void handleConnectionTestMethodPopup(std::int64_t tag);
    // Writes the test-method line, or the line saying testing is off.
    void displayACT_StatusMessage();
    static std::string testMethodStatusLine(std::int64_t tag);

    // --- Probing -----------------------------------------------------------------------------------
    // Chooses the kind and address of the next probe and sends it. Does nothing while a probe is
    // under way: its result schedules the next one, so probes never overlap.
    void testNextURL();
    // Probes now instead of at the scheduled time (unless a probe is under way).
    void performUnscheduledConnectionTest();
    void performHTTPTestWithURL(const std::string& host);
    void performPingTestWithURL(const std::string& address);
    // `length` characters of [a-zA-Z0-9], drawn evenly from a generator seeded once per process
    // from the system's entropy. Any thread.
    static std::string genRandStringLength(std::size_t length);

    // --- Probe state, for the windows and tests ----------------------------------------------------
    int testingProtocolMode() const { return testingProtocolMode_; }
    int testModeAlternator() const { return testModeAlternator_; }
    bool IP_AddressBasedTestingMode() const { return IP_AddressBasedTestingMode_ != 0; }
    bool onlyDoPingTests() const { return onlyDoPingTests_; }
    bool onlyDoHTTPTests() const { return onlyDoHTTPTests_; }
    void setOnlyDoPingTests(bool only) { onlyDoPingTests_ = only; }
    void setOnlyDoHTTPTests(bool only) { onlyDoHTTPTests_ = only; }
    int consecutivePingFailures() const { return consecutivePingFailures_; }
    int consecutiveHTTPFailures() const { return consecutiveHTTPFailures_; }
    bool pingURLArrayIndexHasReset() const { return pingURLArrayIndexHasReset_; }
    const std::string& currentURL() const { return currentURL_; }
    const std::string& currentTestURL() const { return currentTestURL_; }
    std::int64_t lastHTTPStatusCode() const { return httpProbe_.lastHTTPStatusCode(); }
    std::uint64_t httpHeaderSize() const { return httpProbe_.httpHeaderSize(); }
    std::int32_t totalPingTests() const { return totalPingTests_; }
    bool probeIsUnderWay() const { return httpProbe_.isUnderWay() || pingProbe_.isUnderWay(); }
    // When the next probe is due; none when no probe is scheduled.
    std::optional<Date> nextConnectionTestDate() const;

private:
    // Where the record under test sits; looked up again by address when its result comes, as
    // the lists may have been edited, sorted or replaced meanwhile.
    struct CurrentRecord {
        int mode = kHttpMode;  // whose list
        std::size_t index = 0;
        std::string address;
    };

    // Probing.
    void scheduleCreationTasks();
    void scheduleNextConnectionTest(double delay);
    AddressList& listForMode(int mode);
    std::size_t& indexForMode(int mode);
    AddressRecord* currentURLDict();
    void countCurrentTest(bool succeeded);
    void growConnectionTestInterval();
    void reportHostOrAddressResult(bool succeeded, bool alsoWhenNotTesting = false);
    // The HTTP probe's results.
    void connectionDidReceiveResponse(const HttpResponse& response);
    void connectionDidFinishLoading(const HttpProbe::Outcome& outcome);
    void connectionDidFailWithError(const std::string& error);
    // The ICMP probe's results.
    void pingProbeDidEnd(const PingProbe::Outcome& outcome);
    void handlePingReply(const GBPingSummary& summary);
    // One outcome other than a reply, with its activity log line.
    void handlePingFailure(PingProbe::Failure kind, const std::string& text);
    // Hands a probe's result to the controller's observers.
    void reportProbeResult(ConnectionProbeMethod method, ConnectionProbeOutcome outcome,
                           std::optional<double> latency = std::nullopt);
    ConnectionProbeMethod pingProbeMethod() const;

    AddressList* displayedList();
    const AddressList* displayedList() const;
    // Clears the selection and reloads the table and the address count.
    void refreshTable();
    void setRegimeButtonsHiddenForCurrentRegime();
    void selectCurrentRegimeInPopup();
    void alert(std::string messageText, std::string informativeText);

    Platform& platform_;
    ConnectionTestSettings& settings_;
    ActivityLog& activityLog_;
    TestRegimeView* view_ = nullptr;

    // Regimes.
    TestRegimeStore store_;
    const std::string defaultRegimeName_ = kDefaultRegimeName;
    AddressList httpURLArray_;
    AddressList pingURLArray_;
    AddressList pingIPAddressArray_;
    std::size_t httpURLArrayIndex_ = 0;
    std::size_t pingURLArrayIndex_ = 0;
    std::size_t pingIPAddressArrayIndex_ = 0;
    std::vector<std::string> testRegimeNames_;
    std::string currentTestRegimeName_;
    int currentTestProtocol_ = kHttpHostList;
    bool defaultTestRegimeIsVisible_ = false;

    // Connection testing settings.
    bool currentlyTesting_ = true;
    std::int64_t ACT_TestMethod_ = 0;
    double maxConnectionTestIntervalSeconds_ = 30.0;
    double currentConnectionTestIntervalSeconds_ = 5.0;

    // Probing.
    ConnectionReports* connectionStatusCenter_ = nullptr;
    int testingProtocolMode_ = kPingHostMode;
    int testModeAlternator_ = 0;
    int IP_AddressBasedTestingMode_ = 0;
    bool onlyDoPingTests_ = false;
    bool onlyDoHTTPTests_ = false;
    int consecutivePingFailures_ = 0;
    int consecutiveHTTPFailures_ = 0;
    bool pingURLArrayIndexHasReset_ = false;
    std::optional<CurrentRecord> currentURLDict_;
    std::string currentURL_;
    std::string currentTestURL_;
    std::int32_t totalPingTests_ = 0;
    // The kind of the probe under way (`testingProtocolMode` when it was sent).
    int probeMode_ = kPingHostMode;
    // When the HTTP probe under way was sent, for its latency.
    Date probeSentDate_;
    std::unique_ptr<Timer> statusMessageTimer_;
    std::unique_ptr<Timer> connectionTestTimer_;
    // Last: they go first (the HTTP request cancelled, the ping engine gone), so no result
    // reaches a tester being destroyed.
    HttpProbe httpProbe_;
    PingProbe pingProbe_;
};

}  // namespace vantorel
