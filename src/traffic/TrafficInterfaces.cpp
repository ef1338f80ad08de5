// Naming, ranking and removal of interface entries, and the status menu's interface items.
#include <algorithm>

#include "base/MainThreadCheck.h"
#include "traffic/TrafficMonitor.h"

namespace vantorel {

// Gives the entry's local name, which may be empty; the result is nullopt only for an unknown key.
std::optional<std::string> TrafficMonitor::masterNIClookupDeviceNameForKey(std::string_view key) const
{
    auto found = masterNIClookup.find(key);
    if (found == masterNIClookup.end()) return std::nullopt;
    return found->second.localName;
}

void TrafficMonitor::renameDeviceWithIP_Port(const std::string& key, const std::string& name)
{
    // An empty key or name is ignored; the menu title changes only if the key still has a live
    // menu item.
    if (key.empty() || name.empty()) return;
    auto found = masterNIClookup.find(key);
    if (found == masterNIClookup.end()) return;
    found->second.localName = name;
    const std::int64_t tag = statusMenuTagForBSDName(key);
    if (tag >= 0) statusMenu_.setTitle(tag, name);
}

// The key is a copy, so it stays readable after the entry holding the same string is erased. The
// menu item is removed before the entry because its tag is read from the entry.
void TrafficMonitor::removeDeviceWithName(std::string key)
{
    if (auto window = realtimeDisplaySamplesDict.find(key); window != realtimeDisplaySamplesDict.end())
        realtimeDisplaySamplesDict.erase(window);
    removeNICFromStatusMenu(key);
    // The entry's buffers are freed with it.
    if (auto found = masterNIClookup.find(key); found != masterNIClookup.end()) masterNIClookup.erase(found);
    observers_.notify([&key](TrafficObserver& observer) { observer.interfaceRemoved(key); });
}

// Orders entries by viewing time, most first, by insertion. The first table entry (the lowest key)
// always leads, and later entries without a positive viewing time are left out. An entry is
// inserted before the first strictly smaller time, so among equal times the earlier key stays
// ahead.
void TrafficMonitor::rankInto(std::vector<const InterfaceTable::value_type*>& ranked) const
{
    ranked.clear();
    for (const auto& item : masterNIClookup) {
        if (ranked.empty()) {
            ranked.push_back(&item);  // the first key leads whatever its viewing time
            continue;
        }
        const double viewed = item.second.durationDisplayedOnHG;
        if (!(viewed > 0.0)) continue;
        auto before = std::find_if(ranked.begin(), ranked.end(), [viewed](const InterfaceTable::value_type* other) {
            return other->second.durationDisplayedOnHG < viewed;
        });
        // A key viewed no longer than every ranked key goes last (the insertion would otherwise
        // drop it, and with it its protection and its place in the saved history).
        ranked.insert(before, &item);
    }
}

std::vector<std::string> TrafficMonitor::nicKeysSortedByMostViewed() const
{
    std::vector<const InterfaceTable::value_type*> ranked;
    rankInto(ranked);
    std::vector<std::string> keys;
    keys.reserve(ranked.size());
    for (const auto* item : ranked) keys.push_back(item->first);
    return keys;
}

std::vector<std::string> TrafficMonitor::topXnicKeysSortedByMostViewedAndTrimmedTo(std::int64_t count) const
{
    std::vector<std::string> keys = nicKeysSortedByMostViewed();
    // A negative count gives no keys, and a count above the total keeps them all.
    if (count < 0) count = 0;
    if (static_cast<std::size_t>(count) < keys.size()) keys.resize(static_cast<std::size_t>(count));
    return keys;
}

// Protected when among the first `maxNICsToSave` ranked keys. The ranking is built in a member
// scratch vector, which is why this method is not const.
bool TrafficMonitor::deviceIsProtectedFromDeletion(std::string_view key)
{
    rankInto(rankingScratch_);
    const std::int64_t protectedCount = parameters.maxNICsToSave;
    for (std::size_t i = 0; i < rankingScratch_.size() && static_cast<std::int64_t>(i) < protectedCount; ++i)
        if (rankingScratch_[i]->first == key) return true;
    return false;
}

void TrafficMonitor::addNICToStatusMenu(const std::string& key)
{
    auto found = masterNIClookup.find(key);
    if (found == masterNIClookup.end()) return;
    InterfaceEntry& entry = found->second;
    // The counter is raised before use, so each call takes a new tag. The title falls back to the
    // key when the local name is empty.
    const std::int64_t tag = ++menuTagCount;
    entry.menuTag = tag;
    statusMenu_.append(StatusMenuItem{tag, key, entry.localName.empty() ? key : entry.localName, false});
}

bool TrafficMonitor::removeNICFromStatusMenu(std::string_view key)
{
    const std::int64_t tag = statusMenuTagForBSDName(key);
    if (tag < 0) return false;
    return statusMenu_.removeItemWithTag(tag);
}

// An entry's `menuTag` counts only while the menu still holds that tag; otherwise the result is
// -1.
std::int64_t TrafficMonitor::statusMenuTagForBSDName(std::string_view key) const
{
    auto found = masterNIClookup.find(key);
    if (found == masterNIClookup.end()) return -1;
    const std::int64_t tag = found->second.menuTag;
    return statusMenu_.hasItemWithTag(tag) ? tag : -1;
}

void TrafficMonitor::chooseNICforStatusMenu(std::int64_t tag)
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // Unchecks the old selection first. Tag 0 or an unknown tag leaves no item checked and
    // `selectedPeaksNetworkBSDName` unchanged.
    historyGraph_.selectedRawArrayIndex = -1;
    statusMenu_.setChecked(selectedNICTag, false);
    selectedNICTag = tag;
    for (const auto& [key, entry] : masterNIClookup) {
        if (tag != 0 && entry.menuTag == tag) {
            selectedPeaksNetworkBSDName = key;
            statusMenu_.setChecked(tag, true);
            break;
        }
    }
    historyGraph_.recalculateHistoryGraphDrawBuffer = true;
    delegate_->markRealtimeGraphNeedsDisplay();
    delegate_->markHistoryGraphNeedsDisplay();
}

}  // namespace vantorel
