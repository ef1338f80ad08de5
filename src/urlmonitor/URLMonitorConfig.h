#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plist/Value.h"
#include "urlmonitor/URLMonitorTags.h"

namespace vantorel {

// A window's frame: origin and size in screen points.
struct WindowFrame {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowFrame&) const = default;
};

// The rectangle's text form in configuration and session files: "{{x, y}, {width, height}}".
std::string windowFrameString(const WindowFrame& frame);
// Reads the numbers of that form in order; anything missing reads as 0.
WindowFrame windowFrameFromString(std::string_view text);

// What a user sets up in a URL Monitor: the field texts and the menu choices as their tags.
// The values in force (seconds, flags) are derived from the tags when they are needed.
struct URLMonitorConfig {
    std::string primaryURL;
    std::string secondaryURL;
    bool testProtocolIsPingNotHTTP = false;
    bool primaryURLisOnTheOpenInternet = true;
    bool secondaryURLisOnTheOpenInternet = true;
    std::int64_t testIntervalTag = kDefaultTestIntervalTag;
    std::int64_t retryIntervalTag = kDefaultRetryIntervalTag;
    std::int64_t testDurationTag = kDefaultTestDurationTag;
    std::int64_t primaryTimeOutTag = kDefaultTimeOutTag;
    std::int64_t secondaryTimeOutTag = kDefaultTimeOutTag;
    std::int64_t graphTypeTag = static_cast<std::int64_t>(GraphTypeTag::SpeedLog);
    bool autosaveOn = true;
    bool displayHeaderInfo = false;
    bool uniqueURLs = true;
    std::string serverOutageAnnouncement;
    std::string serverRestoreAnnouncement;
    std::vector<std::string> emailAlertTargets;
    pl::Array mobileAlertTargetsWithSelections;
    bool emailAlertSendState = false;
    bool mobileAlertSendState = false;
    // Zero when the monitor has no window.
    WindowFrame windowFrame;
};

// Keys of the configuration dictionary (also the head of a session file).
namespace configkey {
inline constexpr const char* vantorelVersion = "vantorelVersion";
inline constexpr const char* primaryURL = "primaryURL";
inline constexpr const char* secondaryURL = "secondaryURL";
inline constexpr const char* protocolType = "protocolType";
inline constexpr const char* primaryURLisOnTheOpenInternet = "primaryURLisOnTheOpenInternet";
inline constexpr const char* secondaryURLisOnTheOpenInternet = "secondaryURLisOnTheOpenInternet";
inline constexpr const char* testInterval = "testInterval";
inline constexpr const char* retryInterval = "retryInterval";
inline constexpr const char* testDuration = "testDuration";
inline constexpr const char* primaryTimeOut = "primaryTimeOut";
inline constexpr const char* secondaryTimeOut = "secondaryTimeOut";
inline constexpr const char* graphType = "graphType";
inline constexpr const char* autosave = "autosave";
inline constexpr const char* showHeader = "showHeader";
inline constexpr const char* uniqueURLs = "uniqueURLs";
inline constexpr const char* serverOutageAnnouncement = "serverOutageAnnouncement";
inline constexpr const char* serverRestoreAnnouncement = "serverRestoreAnnouncement";
inline constexpr const char* emailAlertTargets = "emailAlertTargets";
inline constexpr const char* mobileAlertTargets = "mobileAlertTargets";
inline constexpr const char* mobileNotificationSendState = "mobileNotificationSendState";
inline constexpr const char* emailAlertSendState = "emailAlertSendState";
inline constexpr const char* windowState = "windowState";
}  // namespace configkey

inline constexpr const char* kConfigVersion = "1";

// The configuration dictionary: tags as decimal strings, check boxes as "1" or "0", the alert
// lists only when not empty.
pl::Dict monitorConfigToDict(const URLMonitorConfig& config);

// Whether the dictionary is a configuration (or session file head) of this program.
bool isMonitorConfigDict(const pl::Dict& dict);

// Takes the settings the dictionary holds, each only when its key is present; a missing key leaves
// that setting as it was, and so does a value that is not a number where a tag belongs. E-mail
// recipients are not taken here: the monitor asks before it replaces them.
void applyConfigDict(const pl::Dict& dict, URLMonitorConfig& config);

// The e-mail recipients and their switch as the dictionary holds them (empty and off when absent).
std::vector<std::string> emailAlertTargetsInDict(const pl::Dict& dict);
bool emailAlertSendStateInDict(const pl::Dict& dict);

}  // namespace vantorel
