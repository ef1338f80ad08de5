// Session files we write load in Python's plistlib with every key and the sample value types, and
// a session plistlib writes with the same keys (dates as whole or fractional numbers) loads here.
#include <gtest/gtest.h>

#include "support/Fakes.h"
#include "support/Subprocess.h"
#include "urlmonitor/SessionFileSamples.h"
#include "urlmonitor/URLMonitorSessionFile.h"

namespace vantorel {
namespace {

// "check" exits 1 with a message when our file's root keys, its string "1" flags, its float
// figures or its sample value types differ (dates must be float, everything else str); the sample
// count, protocols, first date and single uniqifyingToken must match test::sessionSamples().
// "write" saves a session with an integer date and an integer longestResponseTime. Any other mode
// does nothing.
constexpr const char* kScript = R"PY(
import plistlib, sys

SESSION_KEYS = {"sessionWasActiveWhenLastSaved", "testResultsArray", "activityLogText", "websiteOutageLogText",
                "longestResponseTime", "graphYTimeSeconds", "peakRequestBytesPerSecond"}
CONFIG_KEYS = {"vantorelVersion", "primaryURL", "secondaryURL", "protocolType", "primaryURLisOnTheOpenInternet",
               "secondaryURLisOnTheOpenInternet", "testInterval", "retryInterval", "testDuration", "primaryTimeOut",
               "secondaryTimeOut", "graphType", "autosave", "showHeader", "uniqueURLs", "serverOutageAnnouncement",
               "serverRestoreAnnouncement", "emailAlertTargets", "mobileNotificationSendState",
               "emailAlertSendState", "windowState"}
DATE_KEYS = {"requestStartDate", "headerEndDate", "dataEndDate"}

def fail(message):
    print(message)
    sys.exit(1)

def check(path):
    with open(path, "rb") as f:
        root = plistlib.load(f)
    if set(root) != SESSION_KEYS | CONFIG_KEYS:
        fail(f"root keys differ: {sorted(set(root) ^ (SESSION_KEYS | CONFIG_KEYS))}")
    if root["vantorelVersion"] != "1" or root["sessionWasActiveWhenLastSaved"] != "1":
        fail("format key or running flag")
    for key in ("longestResponseTime", "graphYTimeSeconds", "peakRequestBytesPerSecond"):
        if type(root[key]) is not float:
            fail(f"{key} is {type(root[key]).__name__}")
    samples = root["testResultsArray"]
    if len(samples) != 4 or [s["testProtocolType"] for s in samples] != ["http", "http", "ping", "ping"]:
        fail(f"samples {samples}")
    for sample in samples:
        for key, value in sample.items():
            wanted = float if key in DATE_KEYS else str
            if type(value) is not wanted:
                fail(f"{key} is {type(value).__name__}")
    if samples[0]["requestStartDate"] != 800000000.25 or samples[0]["uniqueURL"].count("uniqifyingToken") != 1:
        fail("first sample")

def write(path):
    root = {"vantorelVersion": "1", "primaryURL": "192.168.1.1", "secondaryURL": "192.168.1.2",
            "protocolType": "1", "testInterval": "3", "sessionWasActiveWhenLastSaved": "1",
            "testResultsArray": [
                {"URL": "192.168.1.1", "requestStartDate": 800000090, "dataEndDate": 800000090.0125,
                 "testProtocolType": "ping"},
                {"URL": "192.168.1.1", "requestStartDate": 800000100.0, "urlFailure": "YES", "networkUp": "0",
                 "failureMessage": "Ping timed out", "testProtocolType": "ping"}],
            "activityLogText": "ping log\n", "websiteOutageLogText": "outage log\n",
            "longestResponseTime": 1, "graphYTimeSeconds": 0.5, "peakRequestBytesPerSecond": 0.0}
    with open(path, "wb") as f:
        plistlib.dump(root, f, fmt=plistlib.FMT_XML)

mode, path = sys.argv[1], sys.argv[2]
if mode == "check":
    check(path)
elif mode == "write":
    write(path)
)PY";

class URLMonitorSessionPythonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "probe" mode neither checks nor writes, so this only tests whether python3 starts; if it
        // does not, every test in the fixture is skipped rather than failed.
        if (!test::runPython(kScript, {"probe", "/dev/null"}).started) GTEST_SKIP() << "python3 is not installed";
    }
    test::TemporaryFolder folder;
};

TEST_F(URLMonitorSessionPythonTest, PlistlibReadsEveryKeyOfOurFiles)
{
    const pl::Array samples = test::sessionSamples();
    const auto path = folder.path() / "URL Monitor Session 3.vrms";
    std::string error;
    ASSERT_TRUE(writeURLMonitorSessionFile(path, test::sessionSave(samples), &error)) << error;
    // Exit status 0 means every check in the script passed; on failure, output carries the message
    // the script printed.
    const test::CommandResult outcome = test::runPython(kScript, {"check", path.string()});
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.output;
}

TEST_F(URLMonitorSessionPythonTest, FilesPlistlibWritesLoadHere)
{
    const auto path = folder.path() / "written by plistlib.vrms";
    const test::CommandResult outcome = test::runPython(kScript, {"write", path.string()});
    // ASSERT, because there is no file to read if the script failed.
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.output;

    URLMonitorSessionLoadResult loaded = readURLMonitorSessionFile(path);
    ASSERT_TRUE(loaded) << loaded.error;
    const URLMonitorSession& session = *loaded.session;
    EXPECT_TRUE(session.sessionWasActiveWhenLastSaved);
    EXPECT_EQ(session.configuration.at("primaryURL"), pl::Value("192.168.1.1"));
    // The loader separates the session keys from the configuration, so the samples array does not
    // end up in the configuration.
    EXPECT_FALSE(session.configuration.contains("testResultsArray"));
    ASSERT_EQ(session.testResults.size(), 2u);
    // plistlib writes 800000090 as an integer, and it loads here as the real 800000090.0.
    EXPECT_EQ(session.testResults[0].find("requestStartDate")->asReal(), 800000090.0);
    EXPECT_EQ(*session.testResults[1].find("failureMessage"), pl::Value("Ping timed out"));
    EXPECT_EQ(session.activityLogText, "ping log\n");
    EXPECT_EQ(session.websiteOutageLogText, "outage log\n");
    // The integer 1 written by plistlib loads as the real 1.0.
    EXPECT_EQ(session.longestResponseTime, 1.0);
    EXPECT_EQ(session.graphYTimeSeconds, 0.5);
    EXPECT_EQ(session.peakRequestBytesPerSecond, 0.0);
}

}  // namespace
}  // namespace vantorel
