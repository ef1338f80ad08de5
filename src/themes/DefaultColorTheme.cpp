/*
 * Builds the built-in default colour table and answers colour lookups from it.
 * defineDefaultColorTheme fills a ColorTheme keyed by element name. The DefaultColorTheme
 * constructor stores one copy of that table, and colorForName reads it without changing it. Names
 * the table lacks get kUnknownElementColor. ZOColorTheme also uses defineDefaultColorTheme, to
 * stand in for a missing default theme and to list the names the editor offers.
 */
#include <initializer_list>

#include "themes/ColorLookup.h"
#include "themes/ColorTheme.h"

namespace vantorel {

ColorTheme defineDefaultColorTheme()
{
    ColorTheme theme;
    // Assigns one colour to every name in the list, so elements that share a colour are written as
    // one call. Because operator[] overwrites, a name listed in two calls keeps the colour of the
    // later call. The last component, alpha, is below 1 only for the two whole-graph overlays.
    auto set = [&theme](std::initializer_list<const char*> names, RgbaColor color) {
        for (const char* name : names) theme[name] = color;
    };
    set({"System Sleep Time - All Graphs"}, {1.0, 1.0, 1.0, 0.1});
    set({"Network Outage - All Graphs"}, {1.0, 0.0, 0.0, 0.15});
    set({"Popup Button Text"}, {0.0, 0.0, 0.0, 1.0});
    set({"Status Window Background Color", "Realtime Graph Background", "History Graph Background",
         "URL Monitor Window Background", "URL Monitor Graph Background"},
        {0.07, 0.07, 0.07, 1.0});
    set({"Status Window Text Entry Field Background", "URL Monitor Text Entry Field Background"},
        {0.05, 0.05, 0.05, 1.0});
    set({"Network Outage Log Started", "Status Connection Online", "Network Up Outage Log", "Data In",
         "URL Monitor Log Text for URL 1", "Web Site Outage Log Started", "URL Monitor Primary URL", "Good Condition",
         "Slider Knob"},
        {0.59, 0.89, 1.0, 1.0});
    set({"Status Testing Connection", "Status Ready To Test"}, {0.75, 0.5, 0.0, 1.0});
    set({"Status Connection Offline", "Network Down Outage Log", "Error Condition"}, {0.7, 0.0, 0.0, 1.0});
    set({"Data Out"}, {0.0, 0.0, 1.0, 1.0});
    set({"All Text Labels", "Realtime Graph Large Speed Stats", "Realtime Graph Scale Numbers",
         "Realtime Graph Speed Stats", "History Graph Scale Numbers", "History Graph Dates Text",
         "History Graph Speed Stats", "Outage Log Date Stamp", "URL Monitor Baseline Test Message",
         "URL Monitor Date Stamp", "URL Monitor Primary Text", "URL Monitor Scale Numbers", "URL Monitor Graph Date"},
        {0.4, 0.4, 0.4, 1.0});
    set({"Realtime Graph Scale Lines", "History Graph Scale Lines", "URL Monitor Scale Lines"}, {0.5, 0.1, 0.5, 1.0});
    set({"URL Monitor Log Text for URL 2", "URL Monitor Secondary URL"}, {0.4, 1.0, 0.4, 1.0});
    set({"URL Monitor Estimated Speed Condition"}, {1.0, 1.0, 0.3, 1.0});
    set({"Good Condition Dim"}, {0.3, 0.45, 0.5, 1.0});
    set({"Selected Sample"}, {1.0, 1.0, 1.0, 1.0});
    set({"Slider Value Bar"}, {0.25, 0.25, 0.25, 1.0});
    set({"Slider Remaining Bar"}, {0.13, 0.13, 0.13, 1.0});
    // Every element gets exactly one entry, so the table's size is the number of distinct names
    // listed above.
    return theme;
}

// The table is built once for each object; colorForName never modifies it, so later lookups always
// see these values.
DefaultColorTheme::DefaultColorTheme() : colors_(defineDefaultColorTheme()) {}

RgbaColor DefaultColorTheme::colorForName(std::string_view elementName) const
{
    const auto it = colors_.find(elementName);
    // An absent name, including a misspelt one, yields kUnknownElementColor rather than an error.
    return it == colors_.end() ? kUnknownElementColor : it->second;
}

}  // namespace vantorel
