/*
 * Declares the Test Regime tab as both a QWidget and a TestRegimeView, so one object is at once
 * the visible controls and the interface through which the tester pushes state into them. The
 * overrides come in groups: the interval, method and testing switch; the regime pop-up; the
 * address table with its sorting and row selection; button visibility; and the editor window,
 * whose texts are addressed by TestRegimeList. The accessors hand out the testing controls and the
 * editor window without giving up the tab's hold on them.
 */
#pragma once

#include <QWidget>

#include "connection/TestRegimeView.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace vantorel {

class connectionTester;
class RegimeEditorWindow;
class RegimeTableModel;

// The preferences window's Test Regime tab: the regime pop-up, the address table with its
// protocol control, the regime buttons and the regime editor window. Every control calls the
// tester, which answers through the TestRegimeView functions below. The tester must outlive
// the tab; the tab attaches itself on construction and detaches on destruction.
class TestRegimeTab final : public QWidget, public TestRegimeView {
    Q_OBJECT
public:
    // The tester is held by reference in tester_, so it must already exist when the tab is built
    // and cannot be swapped later.
    explicit TestRegimeTab(connectionTester& tester, QWidget* parent = nullptr);
    ~TestRegimeTab() override;

    // Returns the pointer as it stands, without creating the window.
    RegimeEditorWindow* editorWindow() const { return editor_; }

    // Intervals and methods are picked by tag, not by index, so the view does not depend on the
    // order of the pop-up entries.
    void selectConnectionTestIntervalTag(int tag) override;
    void setConnectionTestIntervalItemEnabled(int tag, bool enabled) override;
    void setTestingSwitchOn(bool on) override;
    void selectConnectionTestMethodTag(int tag) override;

    QCheckBox* testingSwitch() const { return testingSwitch_; }
    QComboBox* methodPopup() const { return methodPopup_; }
    QComboBox* intervalPopup() const { return intervalPopup_; }

    void setRegimePopupItems(const std::vector<PopupItem>& items) override;
    void addRegimePopupItem(const PopupItem& item) override;
    void selectRegimePopupItemWithTag(int tag) override;

    void reloadTable() override;
    void deselectAllRows() override;
    // Row numbers are returned as std::size_t, which matches the unsigned row indices the tester
    // works with.
    std::vector<std::size_t> selectedRows() const override;
    void setSortDescriptor(const SortDescriptor& descriptor) override;
    void setAddressCountText(const std::string& text) override;

    void setEditButtonHidden(bool hidden) override;
    void setDeleteButtonHidden(bool hidden) override;
    void setDeleteRowsButtonHidden(bool hidden) override;

    // The editor keeps a separate text and count label for each TestRegimeList value, so every
    // editor call names the list it reads or writes.
    void setEditorText(TestRegimeList list, const std::string& text) override;
    std::string editorText(TestRegimeList list) const override;
    void setEditorCountText(TestRegimeList list, const std::string& text) override;
    void setEditorName(const std::string& name) override;
    std::string editorName() const override;
    void openEditor() override;
    void closeEditor() override;

private:
    // The parameters have the same shape as QHeaderView's sort-indicator signal, which is how a
    // header click arrives here.
    void handleSortIndicatorChanged(int column, Qt::SortOrder order);
    // Places the testing switch and the method and interval pop-ups into the given layout.
    void buildTestingControls(QLayout* layout);
    // Widget pointers start null, so anything that reads them before the constructor has built the
    // controls gets null.
    QCheckBox* testingSwitch_ = nullptr;
    QComboBox* methodPopup_ = nullptr;
    QComboBox* intervalPopup_ = nullptr;

    // Because this is a reference member, the tab cannot be copy-assigned, and the tester must
    // outlive the tab.
    connectionTester& tester_;
    QComboBox* regimePopup_ = nullptr;
    QButtonGroup* protocolControl_ = nullptr;
    QTableView* table_ = nullptr;
    RegimeTableModel* model_ = nullptr;
    QLabel* addressCount_ = nullptr;
    QPushButton* newButton_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* showDefaultButton_ = nullptr;
    QPushButton* deleteRowsButton_ = nullptr;
    RegimeEditorWindow* editor_ = nullptr;
};

}  // namespace vantorel
