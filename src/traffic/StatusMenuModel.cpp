/*
 * Keeps the menu's interface items in a vector found by linear search on tag, and calls `onChange`
 * after each mutation that takes effect. Duplicate tags are not rejected, so lookup, edits and
 * removal all act on the first match.
 */
#include "traffic/StatusMenuModel.h"

#include <algorithm>

namespace vantorel {

const StatusMenuItem* StatusMenuModel::itemWithTag(std::int64_t tag) const
{
    auto it = std::find_if(items_.begin(), items_.end(), [tag](const StatusMenuItem& item) { return item.tag == tag; });
    return it == items_.end() ? nullptr : &*it;
}

// Reuses the const search; the items belong to this non-const model, so the cast removes no real
// constness.
StatusMenuItem* StatusMenuModel::find(std::int64_t tag) { return const_cast<StatusMenuItem*>(itemWithTag(tag)); }

void StatusMenuModel::append(StatusMenuItem item)
{
    items_.push_back(std::move(item));
    changed();
}

bool StatusMenuModel::removeItemWithTag(std::int64_t tag)
{
    auto it = std::find_if(items_.begin(), items_.end(), [tag](const StatusMenuItem& item) { return item.tag == tag; });
    if (it == items_.end()) return false;
    items_.erase(it);
    changed();
    return true;
}

void StatusMenuModel::setTitle(std::int64_t tag, const std::string& title)
{
    if (StatusMenuItem* item = find(tag)) {
        item->title = title;
        changed();
    }
}

void StatusMenuModel::setChecked(std::int64_t tag, bool checked)
{
    // Setting the state an item already has sends no change, unlike `setTitle`, which notifies
    // even when the title is equal.
    if (StatusMenuItem* item = find(tag); item && item->checked != checked) {
        item->checked = checked;
        changed();
    }
}

}  // namespace vantorel
