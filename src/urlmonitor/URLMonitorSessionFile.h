#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "plist/Value.h"

namespace vantorel {

// The URL Monitor session file: an XML property list whose root dictionary holds the monitor's
// configuration keys (with the format key "vantorelVersion"), whether it was running, its test
// samples, its two logs as plain text and three graph figures.
inline constexpr std::string_view kURLMonitorSessionExtension = "vrms";

namespace sessionkey {
inline constexpr const char* sessionWasActiveWhenLastSaved = "sessionWasActiveWhenLastSaved";
inline constexpr const char* testResultsArray = "testResultsArray";
inline constexpr const char* activityLogText = "activityLogText";
inline constexpr const char* websiteOutageLogText = "websiteOutageLogText";
inline constexpr const char* longestResponseTime = "longestResponseTime";
inline constexpr const char* graphYTimeSeconds = "graphYTimeSeconds";
inline constexpr const char* peakRequestBytesPerSecond = "peakRequestBytesPerSecond";
}  // namespace sessionkey

// Keys of a test sample. Dates are reals (seconds since 2001); every other value is a string.
namespace samplekey {
inline constexpr const char* URL = "URL";
inline constexpr const char* uniqueURL = "uniqueURL";
inline constexpr const char* HeaderStatusCode = "HeaderStatusCode";
inline constexpr const char* headerDescription = "headerDescription";
inline constexpr const char* secondaryURLResponded = "secondaryURLResponded";
inline constexpr const char* secondaryURLFailed = "secondaryURLFailed";
inline constexpr const char* requestStartDate = "requestStartDate";
inline constexpr const char* headerEndDate = "headerEndDate";
inline constexpr const char* dataEndDate = "dataEndDate";
inline constexpr const char* dataSize = "dataSize";
inline constexpr const char* bytesPerSecond = "bytesPerSecond";
inline constexpr const char* speedIsEstimated = "speedIsEstimated";
inline constexpr const char* urlFailure = "urlFailure";
inline constexpr const char* networkUp = "networkUp";
inline constexpr const char* error = "error";
inline constexpr const char* failureMessage = "failureMessage";
inline constexpr const char* testProtocolType = "testProtocolType";
// Added by the graph to the samples it draws; never saved.
inline constexpr const char* samplePlotRect = "samplePlotRect";
}  // namespace samplekey

// What one save writes. The samples are streamed from the monitor's own list, not copied.
struct URLMonitorSessionSave {
    pl::Dict configuration;  // the configuration dictionary, "vantorelVersion" included
    bool sessionWasActiveWhenLastSaved = false;
    const pl::Array* testResults = nullptr;  // none: an empty list
    std::string activityLogText;
    std::string websiteOutageLogText;
    double longestResponseTime = 0;
    double graphYTimeSeconds = 0;
    double peakRequestBytesPerSecond = 0;
};

// Writes the file atomically (a temporary file beside `path`, synced and renamed over it). Samples
// are written without "samplePlotRect". False with a message in `error` when the write failed;
// the previous file is then left as it was.
bool writeURLMonitorSessionFile(const std::filesystem::path& path, const URLMonitorSessionSave& save,
                                std::string* error = nullptr);

// A session as read: the optional keys are none when the file leaves them out.
struct URLMonitorSession {
    pl::Dict configuration;  // every root key that is not a session key
    bool sessionWasActiveWhenLastSaved = false;
    pl::Array testResults;  // dictionaries, oldest first
    std::optional<std::string> activityLogText;
    std::optional<std::string> websiteOutageLogText;
    std::optional<double> longestResponseTime;
    std::optional<double> graphYTimeSeconds;
    std::optional<double> peakRequestBytesPerSecond;
};

struct URLMonitorSessionLoadResult {
    std::optional<URLMonitorSession> session;
    std::string error;  // what was wrong, when session is none
    explicit operator bool() const { return session.has_value(); }
};

// Checks a root dictionary and converts it; any problem fails the whole conversion with a
// message and nothing partial is returned. The root must hold "vantorelVersion" (its value is not
// examined). Samples must be dictionaries whose date keys are numbers and whose other known keys
// are strings; dates written as integers become reals and "samplePlotRect" is dropped. Keys this
// program does not know are kept as they are.
URLMonitorSessionLoadResult urlMonitorSessionFromDict(pl::Dict root);

// Reads and converts a session file; a file that is not a property list fails the same way.
URLMonitorSessionLoadResult readURLMonitorSessionFile(const std::filesystem::path& path);

}  // namespace vantorel
