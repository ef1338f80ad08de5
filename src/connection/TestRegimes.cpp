/*
 * Runs the connection tester's Test Regime tab: it fills the view, handles the user's regime and
 * table actions, and answers the table's data source calls. The current regime's three lists live
 * in the tester, while regime files and the stored current name go through `store_`.
 * `testRegimeNames_` is shared by the pop-up, whose item tags are indices into it.
 * `currentTestRegimeName_` equal to `defaultRegimeName_` marks the built-in regime, whose rows
 * show only after `showDefaultTestRegime`. Without a view most functions return at once, and most
 * actions end with `refreshTable`.
 */
#include <algorithm>
#include <array>
#include <utility>

#include "base/MainThreadCheck.h"
#include "connection/connectionTester.h"

namespace vantorel {

namespace {

// Shown when any list is below `kMinimumAddressesPerList`; the regime is then not created.
constexpr const char* kInsufficientAddressesText =
    "In order to be a good network citizen, using 3,000 test addresses or more is recommended.  The minimum "
    "number that can be used to create a new Test Regime is 10 of each type.  Sending test requests to a server "
    "too frequently may result in the server administrator or your ISP blocking your test traffic, which can "
    "produce false outage declarations, and may be illegal in some areas.  A good rule of thumb is to not send "
    "test requests to the same server more than once in 3 days.";

// Shown when every list has the minimum but some list is below `kRecommendedAddressesPerList`; the
// user may continue.
constexpr const char* kLowAddressCountText =
    "In order to be a good network citizen, using 3,000 test addresses or more is recommended.  Sending test "
    "requests to a server too frequently may result in the server administrator or your ISP blocking your test "
    "traffic, which can produce false outage declarations, and may be illegal in some areas.  A good rule of "
    "thumb is to not send test requests to the same server more than once in 3 days.";

// For example 3 gives "3 addresses".
std::string addressCountText(std::size_t count) { return std::to_string(count) + " addresses"; }

// Every piece between line breaks is an address, also an empty last one after a final "\n".
std::vector<std::string> splitAtLineBreaks(std::string_view text)
{
    // For example "a\nb\n" gives {"a", "b", ""} and "" gives {""}, so there is always one more
    // piece than line breaks.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// For example prefix "\n" and name "Work" give "\nSwitched to test regime: Work\n".
std::string switchedToRegimeLine(std::string_view prefix, const std::string& name)
{
    std::string line(prefix);
    line.append("Switched to test regime: ").append(name).append("\n");
    return line;
}

}  // namespace

// --- Preferences window --------------------------------------------------------------------------

void connectionTester::setupTestRegimeView()
{
    if (!view_) return;
    // The interval is adjusted before the settings are shown, so the pop-up selects the tag in
    // force.
    const std::int64_t intervalTag = settings_.connectionTestIntervalTag();
    // Full GET requests are never offered more often than every 180 s.
    if (ACT_TestMethod_ == kFullHttpTestMethod &&
        connectionTestIntervalSecondsForTag(intervalTag) < kShortestFullHttpIntervalSeconds)
        setConnectionTestIntervalFromTag(kShortestFullHttpIntervalTag);
    showConnectionTestingSettings();

    // Reloading the names also refreshes where the store finds each file. The pop-up is rebuilt
    // from the same vector, so tags stay indices into it.
    testRegimeNames_ = store_.loadTestRegimeNames();
    createTestRegimePopupButtonWithNames(testRegimeNames_);
    selectCurrentRegimeInPopup();
    refreshTable();
    setRegimeButtonsHiddenForCurrentRegime();
}

void connectionTester::showConnectionTestingSettings()
{
    if (!view_) return;
    const bool fullHttp = ACT_TestMethod_ == kFullHttpTestMethod;
    // Each interval tag is disabled only when the method is full GET and its interval is under 180
    // s.
    for (std::int64_t tag = kFirstIntervalTag; tag <= kLastIntervalTag; ++tag) {
        const bool tooShort = connectionTestIntervalSecondsForTag(tag) < kShortestFullHttpIntervalSeconds;
        view_->setConnectionTestIntervalItemEnabled(static_cast<int>(tag), !(fullHttp && tooShort));
    }
    view_->selectConnectionTestIntervalTag(static_cast<int>(settings_.connectionTestIntervalTag()));
    view_->setTestingSwitchOn(currentlyTesting_);
    view_->selectConnectionTestMethodTag(static_cast<int>(ACT_TestMethod_));
}

void connectionTester::createTestRegimePopupButtonWithNames(const std::vector<std::string>& names)
{
    if (!view_) return;
    std::vector<TestRegimeView::PopupItem> items;
    items.reserve(names.size());
    // Tag = index, which `handleSelectTestRegimePopup` and `selectCurrentRegimeInPopup` depend on.
    for (std::size_t index = 0; index < names.size(); ++index) items.push_back({names[index], static_cast<int>(index)});
    view_->setRegimePopupItems(items);
}

void connectionTester::selectCurrentRegimeInPopup()
{
    if (!view_) return;
    auto it = std::find(testRegimeNames_.begin(), testRegimeNames_.end(), currentTestRegimeName_);
    // A current name that is not listed selects tag 0, the "Default" entry that
    // `loadTestRegimeNames` puts first.
    const auto index = it == testRegimeNames_.end() ? 0 : it - testRegimeNames_.begin();
    view_->selectRegimePopupItemWithTag(static_cast<int>(index));
}

void connectionTester::setRegimeButtonsHiddenForCurrentRegime()
{
    if (!view_) return;
    // The built-in regime has no file, so neither Delete nor Edit is offered for it until
    // `showDefaultTestRegime` shows Edit.
    view_->setDeleteButtonHidden(currentRegimeIsDefault());
    view_->setEditButtonHidden(currentRegimeIsDefault());
}

void connectionTester::refreshTable()
{
    if (!view_) return;
    // The selection is dropped before the reload so old row indices do not carry over, and Delete
    // Rows is hidden to match the empty selection.
    view_->deselectAllRows();
    view_->setDeleteRowsButtonHidden(true);
    view_->reloadTable();
    displayAddressCount();
}

void connectionTester::alert(std::string messageText, std::string informativeText)
{
    // A single OK button; the answer is not used.
    platform_.dialogs.runModalAlert(AlertRequest{std::move(messageText), std::move(informativeText), {"OK"}, 0});
}

// --- User actions -----------------------------------------------------------------------------------

void connectionTester::handleSelectTestRegimePopup(int tag)
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // Tags outside the name list are ignored.
    if (tag < 0 || static_cast<std::size_t>(tag) >= testRegimeNames_.size()) return;
    currentTestRegimeName_ = testRegimeNames_[static_cast<std::size_t>(tag)];
    store_.setCurrentTestRegimeName(currentTestRegimeName_);
    TestRegime regime = store_.regimeWithName(currentTestRegimeName_);
    // `regimeName` is set only when the store fell back to the built-in regime; for "Default"
    // itself the check is skipped.
    if (regime.regimeName && !currentRegimeIsDefault()) {
        // The file could not be read: the built-in regime is current, and the pop-up says so.
        currentTestRegimeName_ = defaultRegimeName_;
        selectCurrentRegimeInPopup();
    }
    setTestRegimeFromDict(std::move(regime));
    // Any selection hides the built-in regime's rows again until Show Default is chosen.
    defaultTestRegimeIsVisible_ = false;
    refreshTable();
    setRegimeButtonsHiddenForCurrentRegime();
    activityLogEntry(switchedToRegimeLine("\n", currentTestRegimeName_));
}

void connectionTester::defineNewTestRegime()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    if (!view_) return;
    for (int list = 0; list < kTestRegimeListCount; ++list) {
        view_->setEditorText(static_cast<TestRegimeList>(list), "");
        view_->setEditorCountText(static_cast<TestRegimeList>(list), addressCountText(0));
    }
    view_->setEditorName("");
    view_->openEditor();
}

void connectionTester::editTestRegime()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    if (!view_) return;
    // In `TestRegimeList` order, so each index casts to the editor view of its own list.
    const std::array<const AddressList*, kTestRegimeListCount> lists{&httpURLArray_, &pingURLArray_,
                                                                     &pingIPAddressArray_};
    for (int index = 0; index < kTestRegimeListCount; ++index) {
        const AddressList& list = *lists[static_cast<std::size_t>(index)];
        std::string text;
        // Each address is followed by a line break: records "a" and "b" give "a\nb\n".
        for (const auto& record : list) text.append(recordAddress(record)).push_back('\n');
        view_->setEditorText(static_cast<TestRegimeList>(index), text);
        view_->setEditorCountText(static_cast<TestRegimeList>(index), addressCountText(list.size()));
    }
    // For the built-in regime the name field is left empty.
    view_->setEditorName(currentRegimeIsDefault() ? std::string() : currentTestRegimeName_);
    view_->openEditor();
}

void connectionTester::textDidChange(TestRegimeList list)
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    if (!view_) return;
    // As many addresses as `createTestRegime` would make: one more than there are line breaks.
    const std::string text = view_->editorText(list);
    // For example "a\nb" shows 2 addresses, and an empty text shows 1.
    view_->setEditorCountText(
        list, addressCountText(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1));
}

void connectionTester::createTestRegime()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    if (!view_) return;
    const std::string name = view_->editorName();
    // The name is checked before any list is read; the alert shows the store's reason.
    if (auto problem = TestRegimeStore::newTestRegimeNameProblem(name)) {
        alert("Invalid Test Regime Name", *problem);
        return;
    }

    std::array<AddressList, kTestRegimeListCount> lists;
    for (int index = 0; index < kTestRegimeListCount; ++index) {
        const auto pieces = splitAtLineBreaks(view_->editorText(static_cast<TestRegimeList>(index)));
        lists[static_cast<std::size_t>(index)] = makeAddressList(pieces);
    }
    // True when any of the three lists has fewer than `count` records.
    auto fewerThan = [&lists](std::size_t count) {
        return std::any_of(lists.begin(), lists.end(),
                           [count](const AddressList& list) { return list.size() < count; });
    };
    // The minimum is checked first, so a list under 10 gets only the refusal and not the warning.
    if (fewerThan(kMinimumAddressesPerList)) {
        alert("Insufficient Test Addresses", kInsufficientAddressesText);
        return;
    }
    if (fewerThan(kRecommendedAddressesPerList)) {
        // "Add More" is the answer that writes nothing.
        const int answer = platform_.dialogs.runModalAlert(
            AlertRequest{"Low Number of Test Addresses", kLowAddressCountText, {"Add More", "Continue Anyway"}, 0});
        // `kAlertFirstButtonReturn + 1` is the second button, "Continue Anyway"; any other answer
        // returns with the editor still open.
        if (answer != kAlertFirstButtonReturn + 1) return;
    }

    // The lists become current before saving, because `saveTestRegime(name)` writes the current
    // lists.
    setTestRegimeFromDict(TestRegime{std::nullopt, std::move(lists[kHttpHostList]), std::move(lists[kPingHostList]),
                                     std::move(lists[kPingIPAddressList])});
    saveTestRegime(name);
    // Creating under an existing name replaces that regime (this is how an edit is saved), so
    // the name is listed once.
    auto existing = std::find(testRegimeNames_.begin(), testRegimeNames_.end(), name);
    if (existing == testRegimeNames_.end()) {
        testRegimeNames_.push_back(name);
        // The new item's tag is its index, as in `createTestRegimePopupButtonWithNames`.
        view_->addRegimePopupItem({name, static_cast<int>(testRegimeNames_.size() - 1)});
        existing = testRegimeNames_.end() - 1;
    }
    view_->selectRegimePopupItemWithTag(static_cast<int>(existing - testRegimeNames_.begin()));
    view_->closeEditor();
    // Current before the table reloads, so the new lists show even when "Default" was hidden.
    currentTestRegimeName_ = name;
    store_.setCurrentTestRegimeName(name);
    refreshTable();
    activityLogEntry(switchedToRegimeLine("\n", name));
    view_->setDeleteButtonHidden(false);
    view_->setEditButtonHidden(false);
}

void connectionTester::deleteTestRegime()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // The built-in regime has no file to delete.
    if (currentRegimeIsDefault()) return;
    const std::string name = currentTestRegimeName_;
    const int answer = platform_.dialogs.runModalAlert(
        AlertRequest{"Delete current Test Regime?", "This will permanently remove:\n" + name, {"Delete", "Cancel"}, 1});
    // Only the first button, "Delete", goes on.
    if (answer != kAlertFirstButtonReturn) return;

    store_.deleteTestRegimeFile(name);
    currentTestRegimeName_ = defaultRegimeName_;
    store_.setCurrentTestRegimeName(currentTestRegimeName_);
    setTestRegimeFromDict(store_.defaultTestRegime());
    // The names are read again after the file is gone, so the deleted name leaves the pop-up and
    // the selection falls to "Default".
    testRegimeNames_ = store_.loadTestRegimeNames();
    createTestRegimePopupButtonWithNames(testRegimeNames_);
    selectCurrentRegimeInPopup();
    // The table still showed the deleted regime's rows.
    refreshTable();
    // `defaultTestRegime` already forgot the stored name, but the line above stored "Default"
    // again. Forgetting it here leaves no stored name, which means the built-in regime.
    store_.forgetCurrentTestRegimeName();
    if (view_) {
        view_->setDeleteButtonHidden(true);
        view_->setEditButtonHidden(true);
    }
    // Unlike the other switch lines, this one has no leading blank line.
    activityLogEntry(switchedToRegimeLine("", defaultRegimeName_));
}

void connectionTester::showDefaultTestRegime()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // This makes `numberOfRowsInTableView` count the built-in rows; Edit is shown so those lists
    // can be opened in the editor.
    defaultTestRegimeIsVisible_ = true;
    if (view_) view_->setEditButtonHidden(false);
    refreshTable();
}

void connectionTester::deleteSelectedRows()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    if (!view_) return;
    std::vector<std::size_t> rows = view_->selectedRows();
    AddressList* list = displayedList();
    // Nothing happens without a selection or a list, or while the table shows no rows (built-in
    // regime hidden).
    if (rows.empty() || !list || numberOfRowsInTableView() == 0) return;

    // Highest rows first; selected rows past the list's end are skipped.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    AddressList doomed;
    for (std::size_t row : rows)
        if (row < list->size()) doomed.push_back((*list)[row]);
    // Every record equal to a selected one goes: same address and same counters.
    std::erase_if(*list, [&doomed](const AddressRecord& record) {
        return std::find(doomed.begin(), doomed.end(), record) != doomed.end();
    });
    // Removal shifts positions, so every walk starts again from the start of its list.
    httpURLArrayIndex_ = 0;
    pingURLArrayIndex_ = 0;
    pingIPAddressArrayIndex_ = 0;
    refreshTable();
    // The built-in regime is never stored; its deletions last until it is loaded again.
    if (!currentRegimeIsDefault()) saveTestRegime(currentTestRegimeName_);
}

void connectionTester::handleSelectRegimeProtocolToDisplay(int segment)
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // The segment is a `TestRegimeList`; any other value leaves `displayedList` null, so the table
    // has no rows and cells read "-".
    currentTestProtocol_ = segment;
    refreshTable();
}

// --- Table data source ---------------------------------------------------------------------------------

AddressList* connectionTester::displayedList()
{
    // The non-const form reuses the const switch, so both always pick the same list.
    return const_cast<AddressList*>(std::as_const(*this).displayedList());
}

const AddressList* connectionTester::displayedList() const
{
    switch (currentTestProtocol_) {
    case kHttpHostList: return &httpURLArray_;
    case kPingHostList: return &pingURLArray_;
    case kPingIPAddressList: return &pingIPAddressArray_;
    default: return nullptr;
    }
}

std::size_t connectionTester::numberOfRowsInTableView() const
{
    // The built-in regime's rows stay hidden until `showDefaultTestRegime`.
    if (currentRegimeIsDefault() && !defaultTestRegimeIsVisible_) return 0;
    const AddressList* list = displayedList();
    return list ? list->size() : 0;
}

std::string connectionTester::tableViewObjectValueForTableColumn(std::string_view columnKey, std::size_t row) const
{
    const AddressList* list = displayedList();
    if (!list) return "-";
    if (row >= list->size()) return "";
    const AddressRecord& record = (*list)[row];
    auto it = record.find(columnKey);
    if (it == record.end()) return "";
    // Strings show as they are and integers in decimal; a value of any other kind shows "".
    if (const std::string* text = it->second.asString()) return *text;
    if (auto number = it->second.integerValue()) return std::to_string(*number);
    return "";
}

void connectionTester::tableViewSortDescriptorsDidChange(const std::vector<SortDescriptor>& descriptors)
{
    if (descriptors.empty()) return;
    // Only the first descriptor is used.
    const SortDescriptor first = descriptors.front();
    if (AddressList* list = displayedList()) {
        // A sorted copy replaces the list; records without the key come before all others.
        auto order = [&first](const AddressRecord& a, const AddressRecord& b) {
            auto x = a.find(first.key);
            auto y = b.find(first.key);
            const bool aMissing = x == a.end();
            const bool bMissing = y == b.end();
            // If a lacks the key and b has it, false <=> true is less, so a is ordered first; if
            // both lack it they are equal.
            if (aMissing || bMissing) return std::partial_ordering(bMissing <=> aMissing);
            // An unordered result is neither below nor above zero, so the two records count as
            // equal and keep their order.
            return x->second.compare(y->second);
        };
        AddressList sorted = *list;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const AddressRecord& a, const AddressRecord& b) {
            // Descending uses the reverse test, so records without the key end up last instead of
            // first.
            return first.ascending ? order(a, b) < 0 : order(a, b) > 0;
        });
        *list = std::move(sorted);
    }
    // The view is told which column and direction are in force.
    if (view_) view_->setSortDescriptor(first);
    // Rows now hold other records, so a selection would point at the wrong ones.
    refreshTable();
}

void connectionTester::tableViewSelectionDidChange(std::size_t selectedRowCount)
{
    // Delete Rows is offered only while some row is selected.
    if (view_) view_->setDeleteRowsButtonHidden(selectedRowCount == 0);
}

std::size_t connectionTester::currentDisplayedTestRegimeAddressCount() const
{
    const AddressList* list = displayedList();
    // This counts the displayed list even while the built-in regime's rows are hidden, so the
    // count can be nonzero with an empty table.
    return list ? list->size() : 0;
}

void connectionTester::displayAddressCount()
{
    if (view_) view_->setAddressCountText(addressCountText(currentDisplayedTestRegimeAddressCount()));
}

}  // namespace vantorel
