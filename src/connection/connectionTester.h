#pragma once

#include "connection/ActivityLog.h"
#include "connection/AddressRecord.h"
#include "connection/TestRegime.h"
#include "connection/TestRegimeView.h"
#include "platform/Platform.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// Preference keys of automatic connection testing.
inline constexpr const char* kCurrentTestRegimeNameKey = "currentTestRegimeName";
inline constexpr const char* kConnectionTestIntervalTagKey = "ConnectionTestIntervalTag";
inline constexpr const char* kConnectionTestMethodTagKey = "ConnectionTestMethodTag";
inline constexpr const char* kACTStateKey = "ACT_state";

// Automatic connection testing. This part holds the Test Regimes: the current regime's three
// address lists with their counters, the regime files, and the Test Regime tab's actions and
// table data. Probing adds its state and functions to the same class in files of its own.
//
// Everything runs on the main thread. The view is optional: without a preferences window (the
// headless program) the regime functions still load, save and log.
class connectionTester {
public:
    static constexpr const char* kDefaultRegimeName = "Default";
    // The editor refuses fewer addresses per list, and warns below the recommended minimum.
    static constexpr std::size_t kMinimumAddressesPerList = 10;
    static constexpr std::size_t kRecommendedAddressesPerList = 1000;
    // The method tag whose full GET requests are not allowed more often than every 180 s.
    static constexpr std::int64_t kFullHttpTestMethod = 4;

    connectionTester(Platform& platform, ActivityLog& activityLog);
    connectionTester(const connectionTester&) = delete;
    connectionTester& operator=(const connectionTester&) = delete;

    // The Test Regime tab, or none. The tester does not own it; detach before destroying it.
    void setTestRegimeView(TestRegimeView* view) { view_ = view; }

    // --- Regime state --------------------------------------------------------------------
    const std::string& defaultRegimeName() const { return defaultRegimeName_; }
    const AddressList& httpURLArray() const { return httpURLArray_; }
    const AddressList& pingURLArray() const { return pingURLArray_; }
    const AddressList& pingIPAddressArray() const { return pingIPAddressArray_; }
    std::size_t httpURLArrayIndex() const { return httpURLArrayIndex_; }
    std::size_t pingURLArrayIndex() const { return pingURLArrayIndex_; }
    std::size_t pingIPAddressArrayIndex() const { return pingIPAddressArrayIndex_; }
    const std::vector<std::string>& testRegimeNames() const { return testRegimeNames_; }
    const std::string& currentTestRegimeName() const { return currentTestRegimeName_; }
    int currentTestProtocol() const { return currentTestProtocol_; }
    bool defaultTestRegimeIsVisible() const { return defaultTestRegimeIsVisible_; }
    bool currentRegimeIsDefault() const { return currentTestRegimeName_ == defaultRegimeName_; }

    // --- Address records -----------------------------------------------------------------
    static AddressList urlDictArrayFromURLStringArray(std::span<const std::string> addresses);
    static AddressList urlDictArrayFromURLStringArray(std::span<const char* const> addresses);
    // Count one test on the record: "t" and "s" (or "f") grow by one, each stopping at INT64_MAX.
    static void recordSuccessfulTestStats(AddressRecord& record);
    static void recordFailedTestStats(AddressRecord& record);

    // --- Regime storage --------------------------------------------------------------------
    // The regimes folder, created when missing; none when it cannot be created.
    std::optional<std::filesystem::path> testRegimeDirectoryURL();
    // The file of a regime: where the last folder walk found that name, else directly in the
    // folder. None when there is no folder or the name is not a safe file name.
    std::optional<std::filesystem::path> testRegimeDirectoryURL_withName(std::string_view name);
    // "Default", then the file names found in the regimes folder and its subfolders.
    std::vector<std::string> loadTestRegimeNames();
    void createTestRegimePopupButtonWithNames(const std::vector<std::string>& names);
    // The built-in regime for "" or "Default", else the named file's lists; the built-in
    // regime (with `regimeName` set) when the file cannot be read as a regime.
    TestRegime regimeWithName(std::string_view name);
    // The built-in regime with fresh counters; forgets the stored current regime name.
    TestRegime defaultTestRegime();
    void defineDefaultTestRegime();
    void loadTestRegimeSpecifiedInPrefs();
    void setupTestRegimeView();
    void setTestRegimeFromDict(TestRegime regime);
    // Writes the current lists to the named regime's file; false when nothing was written.
    bool saveTestRegime(std::string_view name);

    // --- User actions ----------------------------------------------------------------------
    void handleSelectTestRegimePopup(int tag);
    void defineNewTestRegime();
    void editTestRegime();
    void createTestRegime();
    void deleteTestRegime();
    void showDefaultTestRegime();
    void deleteSelectedRows();
    void handleSelectRegimeProtocolToDisplay(int segment);
    void textDidChange(TestRegimeList list);

    // --- Table data source -----------------------------------------------------------------
    std::size_t numberOfRowsInTableView() const;
    // The cell text: the record's value for the column key ("a", "t", "s", "f"), "" beyond the
    // list's end, "-" for an unknown protocol.
    std::string tableViewObjectValueForTableColumn(std::string_view columnKey, std::size_t row) const;
    // Sorts the displayed list (the list the tester walks) by the first descriptor.
    void tableViewSortDescriptorsDidChange(const std::vector<SortDescriptor>& descriptors);
    void tableViewSelectionDidChange(std::size_t selectedRowCount);
    void displayAddressCount();
    std::size_t currentDisplayedTestRegimeAddressCount() const;

    // --- Connection testing settings the Test Regime tab shows --------------------------------
    bool currentlyTesting() const { return currentlyTesting_; }
    std::int64_t ACT_TestMethod() const { return ACT_TestMethod_; }
    double maxConnectionTestIntervalSeconds() const { return maxConnectionTestIntervalSeconds_; }
    double currentConnectionTestIntervalSeconds() const { return currentConnectionTestIntervalSeconds_; }
    static double connectionTestIntervalSecondsForTag(std::int64_t tag);
    void setConnectionTestIntervalFromTag(std::int64_t tag);

    // --- Activity log ----------------------------------------------------------------------
    void activityLogEntry(std::string_view text);

private:
    AddressList* displayedList();
    const AddressList* displayedList() const;
    // Clears the selection and reloads the table and the address count.
    void refreshTable();
    void setRegimeButtonsHiddenForCurrentRegime();
    void selectCurrentRegimeInPopup();
    void alert(std::string messageText, std::string informativeText);

    Platform& platform_;
    ActivityLog& activityLog_;
    TestRegimeView* view_ = nullptr;

    // Regimes.
    const std::string defaultRegimeName_ = kDefaultRegimeName;
    AddressList httpURLArray_;
    AddressList pingURLArray_;
    AddressList pingIPAddressArray_;
    std::size_t httpURLArrayIndex_ = 0;
    std::size_t pingURLArrayIndex_ = 0;
    std::size_t pingIPAddressArrayIndex_ = 0;
    std::span<const char* const> defaultHttpURLArray_;
    std::span<const char* const> defaultPingURLArray_;
    std::span<const char* const> defaultPingIPAddressArray_;
    std::vector<std::string> testRegimeNames_;
    // Where the last walk of the regimes folder found each name (files in subfolders too).
    std::map<std::string, std::filesystem::path, std::less<>> testRegimePaths_;
    std::string currentTestRegimeName_;
    int currentTestProtocol_ = kHttpHostList;
    bool defaultTestRegimeIsVisible_ = false;

    // Connection testing settings.
    bool currentlyTesting_ = true;
    std::int64_t ACT_TestMethod_ = 0;
    double maxConnectionTestIntervalSeconds_ = 30.0;
    double currentConnectionTestIntervalSeconds_ = 5.0;
};

}  // namespace vantorel
