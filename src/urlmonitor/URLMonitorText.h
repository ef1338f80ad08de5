#pragma once

#include <string>
#include <vector>

namespace vantorel {

// A piece of styled log text in one colour of the colour theme (by the colour's name).
struct URLMonitorTextRun {
    std::string text;
    std::string colorName;
    bool operator==(const URLMonitorTextRun&) const = default;
};

using URLMonitorStyledText = std::vector<URLMonitorTextRun>;

// Colour names of the monitor's texts in the colour theme.
namespace urlcolor {
inline constexpr const char* outageLogStarted = "Web Site Outage Log Started";
inline constexpr const char* errorCondition = "Error Condition";
inline constexpr const char* dateStamp = "URL Monitor Date Stamp";
inline constexpr const char* logTextForURL1 = "URL Monitor Log Text for URL 1";
inline constexpr const char* logTextForURL2 = "URL Monitor Log Text for URL 2";
inline constexpr const char* primaryURL = "URL Monitor Primary URL";
inline constexpr const char* estimatedSpeedCondition = "URL Monitor Estimated Speed Condition";
}  // namespace urlcolor

}  // namespace vantorel
