/*
 * Stands in for the regime tab. It keeps the last value the tester pushed for each control in a
 * public field and answers the tester's queries from fields the test may set, so a test can both
 * check what was shown and act as the user.
 */
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "connection/TestRegimeView.h"

namespace vantorel::test {

// Keeps what the tester last showed, like the tab would, and lets a test play the user.
class RecordingTestRegimeView final : public TestRegimeView {
public:
    void selectConnectionTestIntervalTag(int tag) override { selectedIntervalTag = tag; }
    // Keyed by tag, so enabling several interval items keeps each one's latest state.
    void setConnectionTestIntervalItemEnabled(int tag, bool enabled) override { intervalItemEnabled[tag] = enabled; }
    void setTestingSwitchOn(bool on) override { testingSwitchOn = on; }
    void selectConnectionTestMethodTag(int tag) override { selectedMethodTag = tag; }

    // Replaces the whole list, while the add call below appends to it.
    void setRegimePopupItems(const std::vector<PopupItem>& items) override { popupItems = items; }
    void addRegimePopupItem(const PopupItem& item) override { popupItems.push_back(item); }
    void selectRegimePopupItemWithTag(int tag) override { selectedPopupTag = tag; }

    // Counts reloads without keeping rows, so tests check how often the table was redrawn.
    void reloadTable() override { ++reloadCount; }
    void deselectAllRows() override { selection.clear(); }
    // Returns the rows the test put in `selection`; `deselectAllRows` empties it.
    std::vector<std::size_t> selectedRows() const override { return selection; }
    void setSortDescriptor(const SortDescriptor& descriptor) override { sortDescriptor = descriptor; }
    void setAddressCountText(const std::string& text) override { addressCountText = text; }

    void setEditButtonHidden(bool hidden) override { editButtonHidden = hidden; }
    void setDeleteButtonHidden(bool hidden) override { deleteButtonHidden = hidden; }
    void setDeleteRowsButtonHidden(bool hidden) override { deleteRowsButtonHidden = hidden; }

    // Indexed by the list enum, so `list` must be below `kTestRegimeListCount`; the text read back
    // is the last one set or whatever the test wrote to play the user.
    void setEditorText(TestRegimeList list, const std::string& text) override { editorTexts[list] = text; }
    std::string editorText(TestRegimeList list) const override { return editorTexts[list]; }
    void setEditorCountText(TestRegimeList list, const std::string& text) override { editorCountTexts[list] = text; }
    void setEditorName(const std::string& name) override { editorNameText = name; }
    std::string editorName() const override { return editorNameText; }
    void openEditor() override { editorOpen = true; }
    void closeEditor() override { editorOpen = false; }

    // The optional fields stay empty until the tester first sets them, which tells "never shown"
    // apart from a false or zero value.
    std::optional<int> selectedIntervalTag;
    std::map<int, bool> intervalItemEnabled;
    std::optional<bool> testingSwitchOn;
    std::optional<int> selectedMethodTag;
    std::vector<PopupItem> popupItems;
    std::optional<int> selectedPopupTag;
    int reloadCount = 0;
    std::vector<std::size_t> selection;
    std::optional<SortDescriptor> sortDescriptor;
    std::string addressCountText;
    std::optional<bool> editButtonHidden;
    std::optional<bool> deleteButtonHidden;
    std::optional<bool> deleteRowsButtonHidden;
    std::array<std::string, kTestRegimeListCount> editorTexts;
    std::array<std::string, kTestRegimeListCount> editorCountTexts;
    std::string editorNameText;
    bool editorOpen = false;
};

}  // namespace vantorel::test
