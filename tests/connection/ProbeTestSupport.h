#pragma once

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "RecordingReports.h"
#include "RecordingTestRegimeView.h"
#include "app/Settings.h"
#include "connection/ConnectionReports.h"
#include "connection/PingEngine.h"
#include "connection/connectionTester.h"
#include "ping/GBZOPing.h"
#include "plist/XmlPlist.h"
#include "support/FakeHttpClient.h"
#include "support/Fakes.h"
#include "support/RecordingPingEngine.h"

namespace vantorel::test {

inline std::vector<std::string> numbered(const std::string& prefix, int count)
{
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back(prefix + std::to_string(i));
    return names;
}

// A tester on fakes and virtual time, with a small named regime: HTTP hosts h1.test..,
// ping hosts p1.test.., IPv4 addresses 10.0.0.1.. (three of each unless a test says otherwise).
class ProbeTest : public ::testing::Test {
public:
    static constexpr const char* kRegimeName = "Small";

    ProbeTest()
    {
        log.addObserver([this](std::string_view line, bool) {
            const std::string stamp = ActivityLog::stamp(tp.runLoop.now(), log.use12HourTimeFormat());
            if (line.starts_with(stamp)) line.remove_prefix(stamp.size());
            if (line.ends_with('\n')) line.remove_suffix(1);
            lines_.emplace_back(line);
        });
        tp.preferences.set("ACT_state", pl::Value(true));
        useRegime(names("h", ".test", 3), names("p", ".test", 3), names("10.0.0.", "", 3));
    }

    static std::vector<std::string> names(const std::string& prefix, const std::string& suffix, int count)
    {
        std::vector<std::string> result;
        for (const auto& name : numbered(prefix, count)) result.push_back(name + suffix);
        return result;
    }

    // Writes the regime file and names it in the preferences, for the next `create()`.
    void useRegime(const std::vector<std::string>& httpHosts, const std::vector<std::string>& pingHosts,
                   const std::vector<std::string>& addresses, const std::string& name = kRegimeName)
    {
        useRegime(TestRegime{std::nullopt, connectionTester::urlDictArrayFromURLStringArray(httpHosts),
                             connectionTester::urlDictArrayFromURLStringArray(pingHosts),
                             connectionTester::urlDictArrayFromURLStringArray(addresses)},
                  name);
    }
    void useRegime(const TestRegime& regime, const std::string& name = kRegimeName)
    {
        const auto folder = tp.files.layout().applicationDataDirectory / "Test Regimes";
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(pl::writeXmlFileAtomically(folder / name, regime.toPropertyList()));
        tp.preferences.set("currentTestRegimeName", pl::Value(name));
    }

    void create()
    {
        tester.reset();
        auto record = pings;
        tester = std::make_unique<connectionTester>(platform, settings, log, &reports, [record] {
            ++record->enginesMade;
            return std::make_unique<RecordingPingEngine>(record);
        });
        tester->setHttpClient(&http);
        tester->setTestRegimeView(&view);
        lines_.clear();
    }

    // Creates the tester with testing on and runs up to its first probe.
    void createAndStart(std::int64_t method)
    {
        tp.preferences.set("ACT_state", pl::Value(true));
        tp.preferences.set("ConnectionTestMethodTag", pl::Value(method));
        create();
        tp.runLoop.advance(connectionTester::kFirstProbeDelay);
    }

    // The activity log's texts (stamps and the final line break removed) since creation or the
    // last `clearLines()`.
    const std::vector<std::string>& lines() const { return lines_; }
    void clearLines() { lines_.clear(); }
    bool logged(const std::string& line) const { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); }
    std::size_t countLogged(const std::string& line) const
    {
        return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
    }

    // The delegate of the newest queued ping, which the answers below go to as the engine's would.
    GBZOPingDelegate& engineDelegate() const
    {
        EXPECT_FALSE(pings->queued.empty()) << "no ping was queued";
        return *pings->queued.back().delegate;
    }
    void pingReply(const std::string& host = "", std::uint64_t payload = 56)
    {
        GBPingSummary summary;
        summary.host = host.empty() ? pings->queued.back().host : host;
        summary.payloadSize = payload;
        summary.status = GBPingStatus::Success;
        engineDelegate().pingDidReceiveReplyWithSummary(engineToken, summary);
    }
    void pingUnexpected() { engineDelegate().pingDidReceiveUnexpectedReplyWithSummary(engineToken, failedSummary()); }
    void pingTimeout() { engineDelegate().pingDidTimeoutWithSummary(engineToken, failedSummary()); }
    GBPingSummary failedSummary() const
    {
        GBPingSummary summary;
        summary.host = pings->queued.back().host;
        summary.status = GBPingStatus::Fail;
        return summary;
    }

    // Whichever probe is under way succeeds (a 200 for HTTP) or fails.
    void succeedProbe()
    {
        if (http.count() > 0 && http.exchange(http.lastIndex()).active())
            http.complete(http.lastIndex(), 200);
        else
            pingReply();
    }
    void failProbe()
    {
        if (http.count() > 0 && http.exchange(http.lastIndex()).active())
            http.fail(http.lastIndex(), "timed out");
        else
            pingTimeout();
    }
    // Runs the clock to the next scheduled probe.
    void runToNextProbe()
    {
        auto next = tester->nextConnectionTestDate();
        ASSERT_TRUE(next.has_value()) << "no probe scheduled";
        tp.runLoop.advance(next->timeIntervalSince(tp.runLoop.now()));
    }
    // What was sent after `httpBefore` requests and `pingsBefore` pings: "HEAD h1.test",
    // "GET h1.test", "ping p1.test", or "" for nothing.
    std::string sentSince(std::size_t httpBefore, std::size_t pingsBefore) const
    {
        std::string sent;
        if (http.count() > httpBefore) {
            const HttpRequest& request = http.last();
            const std::size_t start = request.url.find("://") + 3;
            sent = std::string(request.method == HttpMethod::Get ? "GET " : "HEAD ") +
                   request.url.substr(start, request.url.find('?') - start);
        }
        if (pings->queued.size() > pingsBefore)
            sent += (sent.empty() ? "ping " : " + ping ") + pings->queued.back().host;
        return sent;
    }
    // Runs the clock to the next scheduled probe and says what it sent.
    std::string runProbe()
    {
        const std::size_t httpBefore = http.count(), pingsBefore = pings->queued.size();
        runToNextProbe();
        return sentSince(httpBefore, pingsBefore);
    }
    // HTTP requests and pings sent so far.
    std::size_t probesSent() const { return http.count() + pings->queued.size(); }

    const AddressRecord& record(TestRegimeList list, std::size_t index) const
    {
        const AddressList& l = list == kHttpHostList   ? tester->httpURLArray()
                               : list == kPingHostList ? tester->pingURLArray()
                                                       : tester->pingIPAddressArray();
        return l.at(index);
    }
    static std::int64_t counter(const AddressRecord& record, const char* key)
    {
        return record.at(key).integerValue().value_or(-1);
    }

    TestPlatform tp;
    Platform platform = tp.platform();
    Settings settings{tp.preferences};
    ActivityLog log{tp.runLoop};
    std::vector<std::string> lines_;
    RecordingReports reports;
    FakeHttpClient http;
    std::shared_ptr<PingRecord> pings = std::make_shared<PingRecord>();
    RecordingLogger engineLog;
    // Only passed to the delegate calls, as the engine passes itself; it never sends.
    GBZOPing engineToken{tp.runLoop, engineLog};
    RecordingTestRegimeView view;
    std::unique_ptr<connectionTester> tester;
};

}  // namespace vantorel::test
