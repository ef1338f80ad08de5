/*
 * Snapshots the version, the folder layout and the connection tester's settings into one value,
 * then formats them as a single semicolon-separated line. Paths and the regime name are quoted,
 * and the interval is written without the locale.
 */
#include "program/StartBanner.h"

#include <charconv>

namespace vantorel {

namespace {

// Without the user's locale: the line is read by scripts.
std::string seconds(double value)
{
    char text[32];
    // to_chars gives the shortest form that reads back exactly, for example 60.0 as "60" and 2.5
    // as "2.5"; 32 bytes hold any double, and no terminator is written, so the end comes from
    // result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Quotes inside the text are not escaped.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

StartBanner StartBanner::of(std::string version, const FolderLayout& folders, const connectionTester& tester)
{
    // Designated initializers must follow the order the fields are declared in.
    return {
        .version = std::move(version),
        .configFolder = folders.configDirectory,
        .dataFolder = folders.applicationDataDirectory,
        .testRegime = tester.currentTestRegimeName(),
        .testMethod = tester.ACT_TestMethod(),
        .intervalSeconds = tester.maxConnectionTestIntervalSeconds(),
        .testing = tester.currentlyTesting(),
    };
}

std::string StartBanner::text() const
{
    return "vantorel " + version + " started; config folder " + quoted(configFolder.string()) + "; data folder " +
           quoted(dataFolder.string()) + "; Test Regime " + quoted(testRegime) + "; method " +
           std::to_string(testMethod) + " (" + testMethodName(testMethod) + "); interval " + seconds(intervalSeconds) +
           " s; testing " + (testing ? "on" : "off");
}

std::string StartBanner::testMethodName(std::int64_t tag)
{
    switch (tag) {
    case connectionTester::kSmartTestMethod: return "smart";
    case connectionTester::kPingOnlyTestMethod: return "ping";
    case connectionTester::kHttpHeaderOnlyTestMethod: return "http-header";
    case connectionTester::kFullHttpTestMethod: return "http-get";
    // Any tag not named above, known to the tester or not, is reported as "alternating".
    default: return "alternating";
    }
}

}  // namespace vantorel
