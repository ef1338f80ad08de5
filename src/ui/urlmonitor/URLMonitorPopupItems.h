#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plist/Value.h"

namespace vantorel {

// The pop-up menus of a URL Monitor window.
enum class URLMonitorPopup {
    Protocol,
    PrimaryLocation,
    SecondaryLocation,
    TestInterval,
    RetryInterval,
    TestDuration,
    PrimaryTimeOut,
    SecondaryTimeOut,
    GraphType,
};

struct PopupItem {
    std::int64_t tag;
    std::string text;
};

// The items of a pop-up in menu order; their texts come from the values the tag tables give.
std::vector<PopupItem> popupItems(URLMonitorPopup popup);
// The title of the item with this tag; a tag no menu lists is named by its value all the same.
std::string popupItemText(URLMonitorPopup popup, std::int64_t tag);

// Ping tests may run more often: the first items of these two menus are shown only in ping mode.
inline constexpr std::size_t kShortTestIntervalItems = 3;
inline constexpr std::size_t kShortRetryIntervalItems = 4;

// One row of the recent configurations table: URL, type, interval, duration, domain, alerts;
// "?" for a value the configuration lacks.
std::array<std::string, 6> recentConfigurationRow(const pl::Dict& configuration);

}  // namespace vantorel
