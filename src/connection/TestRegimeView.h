#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vantorel {

// The three address lists of a regime, in the order of `currentTestProtocol`, the protocol
// control's segments and the regime editor's text views.
enum TestRegimeList : int { kHttpHostList = 0, kPingHostList = 1, kPingIPAddressList = 2 };
inline constexpr int kTestRegimeListCount = 3;

// A column of the regime table: the address record key it shows and the sort direction.
struct SortDescriptor {
    std::string key;
    bool ascending = true;
    bool operator==(const SortDescriptor&) const = default;
};

// Everything the regime functions show or read in the preferences window's Test Regime tab and
// its regime editor window. The tester drives it; the window implements it; tests record it.
class TestRegimeView {
public:
    virtual ~TestRegimeView() = default;

    // Connection testing controls: set when the tab is prepared and whenever the tester's settings
    // change, also by others than the tab (Restore Defaults).
    virtual void selectConnectionTestIntervalTag(int tag) = 0;
    virtual void setConnectionTestIntervalItemEnabled(int tag, bool enabled) = 0;
    virtual void setTestingSwitchOn(bool on) = 0;
    virtual void selectConnectionTestMethodTag(int tag) = 0;

    // The regime pop-up: items titled by name, each with a tag.
    struct PopupItem {
        std::string title;
        int tag = 0;
        bool operator==(const PopupItem&) const = default;
    };
    virtual void setRegimePopupItems(const std::vector<PopupItem>& items) = 0;
    virtual void addRegimePopupItem(const PopupItem& item) = 0;
    virtual void selectRegimePopupItemWithTag(int tag) = 0;

    // The address table (rows and cells come from the tester's data source functions).
    virtual void reloadTable() = 0;
    virtual void deselectAllRows() = 0;
    virtual std::vector<std::size_t> selectedRows() const = 0;
    virtual void setSortDescriptor(const SortDescriptor& descriptor) = 0;
    virtual void setAddressCountText(const std::string& text) = 0;

    // Buttons.
    virtual void setEditButtonHidden(bool hidden) = 0;
    virtual void setDeleteButtonHidden(bool hidden) = 0;
    virtual void setDeleteRowsButtonHidden(bool hidden) = 0;

    // The regime editor window.
    virtual void setEditorText(TestRegimeList list, const std::string& text) = 0;
    virtual std::string editorText(TestRegimeList list) const = 0;
    virtual void setEditorCountText(TestRegimeList list, const std::string& text) = 0;
    virtual void setEditorName(const std::string& name) = 0;
    virtual std::string editorName() const = 0;
    virtual void openEditor() = 0;
    virtual void closeEditor() = 0;
};

}  // namespace vantorel
