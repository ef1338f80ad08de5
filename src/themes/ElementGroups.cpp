/*
 * Names groups of theme elements that are coloured together, plus a separate list of names to
 * offer as choices. Each constexpr array holds the exact element keys of one group. kGroups pairs
 * a group name with its array, and uiElementGroups and elementGroupNamed read kGroups. kGroupNames
 * is independent of kGroups: it holds the twelve group names together with single element names
 * that belong to no group.
 */
#include <array>

#include "themes/ColorTheme.h"

namespace vantorel {

namespace {

using namespace std::string_view_literals;

// Each entry must match a theme key exactly, including case and spacing, because themes are looked
// up by whole names. A misspelt entry names an element that no theme holds.
constexpr std::array kWindowBackgrounds{"Status Window Background Color"sv, "URL Monitor Window Background"sv};
constexpr std::array kGraphBackgrounds{"History Graph Background"sv, "Realtime Graph Background"sv,
                                       "URL Monitor Graph Background"sv};
constexpr std::array kDataIn{"Data In"sv, "URL Monitor Primary URL"sv};
constexpr std::array kDataOut{"Data Out"sv, "URL Monitor Secondary URL"sv};
constexpr std::array kOnline{"Good Condition"sv, "Network Up Outage Log"sv, "Status Connection Online"sv};
constexpr std::array kOffline{"Error Condition"sv, "Network Down Outage Log"sv, "Status Connection Offline"sv};
constexpr std::array kGraphDates{"History Graph Dates Text"sv, "URL Monitor Graph Date"sv};
constexpr std::array kScaleLines{"History Graph Scale Lines"sv, "Realtime Graph Scale Lines"sv,
                                 "URL Monitor Scale Lines"sv};
constexpr std::array kScaleNumbers{"History Graph Scale Numbers"sv, "Realtime Graph Scale Numbers"sv,
                                   "URL Monitor Scale Numbers"sv};
constexpr std::array kSpeedStats{"History Graph Speed Stats"sv, "Realtime Graph Speed Stats"sv};
constexpr std::array kLogText{"Network Outage Log Started"sv,       "URL Monitor Log Text for URL 1"sv,
                              "URL Monitor Log Text for URL 2"sv,   "URL Monitor Baseline Test Message"sv,
                              "Web Site Outage Log Started"sv,      "URL Monitor Estimated Speed Condition"sv,
                              "URL Monitor Primary Text"sv};
constexpr std::array kLogDateStamps{"Outage Log Date Stamp"sv, "URL Monitor Date Stamp"sv};

// The element arrays are namespace-level constants, so they outlive every group built from them.
// The declared size of 12 must agree with the entries listed; more initialisers than that do not
// compile.
const std::array<ElementGroup, 12> kGroups{{
    {"Window Backgrounds", kWindowBackgrounds},
    {"Graph Backgrounds", kGraphBackgrounds},
    {"Data In/Primary URL", kDataIn},
    {"Data Out/Secondary URL", kDataOut},
    {"Online", kOnline},
    {"Offline", kOffline},
    {"Graph Dates", kGraphDates},
    {"Graph Scale Lines", kScaleLines},
    {"Graph Scale Numbers", kScaleNumbers},
    {"Speed Stats", kSpeedStats},
    {"Log Text", kLogText},
    {"Log Date Stamps", kLogDateStamps},
}};

// Names here are compared with nothing else in this file. A name that is not one of kGroups'
// names, such as a single element name, gets nullptr from elementGroupNamed.
constexpr std::array kGroupNames{
    "Window Backgrounds"sv,
    "Graph Backgrounds"sv,
    "Data In/Primary URL"sv,
    "Data Out/Secondary URL"sv,
    "Error"sv,
    "Online"sv,
    "Offline"sv,
    "Graph Dates"sv,
    "Graph Scale Lines"sv,
    "Graph Scale Numbers"sv,
    "Speed Stats"sv,
    "Log Text"sv,
    "Log Date Stamps"sv,
    "All Text Labels"sv,
    "Popup Button Text"sv,
    "Selected Sample"sv,
    "Slider Knob"sv,
    "Slider Value Bar"sv,
    "Slider Remaining Bar"sv,
    "Status Window Text Entry Field Background"sv,
    "URL Monitor Text Entry Field Background"sv,
    "Status Testing Connection"sv,
    "Network Outage - All Graphs"sv,
    "System Sleep Time - All Graphs"sv,
};

}  // namespace

// Returns a view of the static table without copying it, so the span stays valid for the program's
// whole run.
std::span<const ElementGroup> uiElementGroups() { return kGroups; }

// Uses a linear scan with exact string comparison; with twelve groups the first match is the only
// match. Any other name, including an empty one, gets nullptr.
const ElementGroup* elementGroupNamed(std::string_view name)
{
    for (const ElementGroup& group : kGroups)
        if (group.name == name) return &group;
    return nullptr;
}

// Returned in the order written above, so callers see that order unchanged.
std::span<const std::string_view> uiColorGroupNames() { return kGroupNames; }

}  // namespace vantorel
