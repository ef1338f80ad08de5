#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantorel {

// One interface item of the status menu.
struct StatusMenuItem {
    std::int64_t tag = 0;
    std::string interfaceKey;
    std::string title;
    bool checked = false;
    friend bool operator==(const StatusMenuItem&, const StatusMenuItem&) = default;
};

// The interface items of the status item's menu, kept in the core so that the displayed interface
// works the same with and without a tray. The tray widget mirrors `items()` whenever `onChange`
// is called.
class StatusMenuModel {
public:
    const std::vector<StatusMenuItem>& items() const { return items_; }
    const StatusMenuItem* itemWithTag(std::int64_t tag) const;
    bool hasItemWithTag(std::int64_t tag) const { return itemWithTag(tag) != nullptr; }

    void append(StatusMenuItem item);
    bool removeItemWithTag(std::int64_t tag);
    void setTitle(std::int64_t tag, const std::string& title);
    void setChecked(std::int64_t tag, bool checked);

    std::function<void()> onChange;

private:
    StatusMenuItem* find(std::int64_t tag);
    void changed()
    {
        if (onChange) onChange();
    }
    std::vector<StatusMenuItem> items_;
};

}  // namespace vantorel
