/*
 * Builds the connection tester's Test Regime tab and acts as the view the tester drives. Each
 * control forwards its user action to a tester handler. The tester pushes state back through the
 * setters here, and several of them block the widget's signals so the update does not reach the
 * tester again. The table reads its rows from the tester through RegimeTableModel, and sorting is
 * handed to the tester through the header's indicator. Calls about the editor pass through to a
 * single RegimeEditorWindow the tab creates.
 */
#include "ui/regimes/TestRegimeTab.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "connection/connectionTester.h"
#include "ui/regimes/RegimeEditorWindow.h"
#include "ui/regimes/RegimeTableModel.h"

namespace vantorel {

namespace {

QPushButton* makeButton(const char* title, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

TestRegimeTab::TestRegimeTab(connectionTester& tester, QWidget* parent) : QWidget(parent), tester_(tester)
{
    auto* layout = new QVBoxLayout(this);
    // The testing controls row goes at the top of the tab.
    buildTestingControls(layout);

    auto* regimeRow = new QHBoxLayout;
    regimePopup_ = new QComboBox(this);
    regimePopup_->setObjectName("regimePopup");
    // The popup widens to fit its longest title, and is never narrower than 16 characters.
    regimePopup_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    regimePopup_->setMinimumContentsLength(16);
    newButton_ = makeButton("New", "newRegime", this);
    editButton_ = makeButton("Edit", "editRegime", this);
    deleteButton_ = makeButton("Delete", "deleteRegime", this);
    regimeRow->addWidget(new QLabel("Test Regime:", this));
    regimeRow->addWidget(regimePopup_);
    regimeRow->addWidget(newButton_);
    regimeRow->addWidget(editButton_);
    regimeRow->addWidget(deleteButton_);
    regimeRow->addStretch(1);
    layout->addLayout(regimeRow);

    // The protocol control: three exclusive segments, ids as `currentTestProtocol`.
    auto* protocolRow = new QHBoxLayout;
    protocolRow->setSpacing(0);
    protocolControl_ = new QButtonGroup(this);
    protocolControl_->setExclusive(true);
    // A segment's position is its button id, so the ids match the tester's protocol numbers.
    const char* segments[kTestRegimeListCount] = {"HTTP Hosts", "Ping Hosts", "Ping IP Addresses"};
    for (int segment = 0; segment < kTestRegimeListCount; ++segment) {
        auto* button = makeButton(segments[segment], "", this);
        button->setObjectName(QString("protocolSegment%1").arg(segment));
        button->setCheckable(true);
        // The segment the tester reports as current starts checked.
        button->setChecked(segment == tester_.currentTestProtocol());
        protocolControl_->addButton(button, segment);
        protocolRow->addWidget(button);
    }
    protocolRow->addStretch(1);
    showDefaultButton_ = makeButton("Show Default", "showDefault", this);
    protocolRow->addWidget(showDefaultButton_);
    layout->addLayout(protocolRow);

    model_ = new RegimeTableModel(tester_, this);
    table_ = new QTableView(this);
    table_->setObjectName("regimeTable");
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    table_->verticalHeader()->setVisible(false);
    // Fixed row heights keep thousands of rows cheap to lay out.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font's height plus 6 pixels.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    QHeaderView* header = table_->horizontalHeader();
    // The address column takes the spare width, and the count columns fit their contents.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < model_->columnCount(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // Sorting is the tester's: clicking a column header sorts the list the tester walks. The
    // view itself never sorts.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Index -1 starts with no column indicated, and handleSortIndicatorChanged ignores that value.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    layout->addWidget(table_, 1);

    auto* bottomRow = new QHBoxLayout;
    addressCount_ = new QLabel(this);
    addressCount_->setObjectName("addressCount");
    deleteRowsButton_ = makeButton("Delete Rows", "deleteRows", this);
    bottomRow->addWidget(addressCount_);
    bottomRow->addStretch(1);
    bottomRow->addWidget(deleteRowsButton_);
    layout->addLayout(bottomRow);

    // One editor is created here, hidden, and shown again each time openEditor is called.
    editor_ = new RegimeEditorWindow(tester_, this);

    // activated fires only on a user choice, not on setCurrentIndex, so the tester's own
    // selections do not come back to it. The item data carries the regime tag.
    connect(regimePopup_, &QComboBox::activated, this,
            [this](int index) { tester_.handleSelectTestRegimePopup(regimePopup_->itemData(index).toInt()); });
    // idClicked fires only on clicks, and the id is the protocol number.
    connect(protocolControl_, &QButtonGroup::idClicked, this,
            [this](int id) { tester_.handleSelectRegimeProtocolToDisplay(id); });
    connect(newButton_, &QPushButton::clicked, this, [this] { tester_.defineNewTestRegime(); });
    connect(editButton_, &QPushButton::clicked, this, [this] { tester_.editTestRegime(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { tester_.deleteTestRegime(); });
    connect(showDefaultButton_, &QPushButton::clicked, this, [this] { tester_.showDefaultTestRegime(); });
    connect(deleteRowsButton_, &QPushButton::clicked, this, [this] { tester_.deleteSelectedRows(); });
    connect(header, &QHeaderView::sortIndicatorChanged, this, &TestRegimeTab::handleSortIndicatorChanged);
    // The tester only learns how many rows are selected, not which ones.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tester_.tableViewSelectionDidChange(selectedRows().size()); });

    // The tab is registered only after every widget exists, because setup calls back into these
    // setters.
    tester_.setTestRegimeView(this);
    tester_.setupTestRegimeView();
}

void TestRegimeTab::buildTestingControls(QLayout* layout)
{
    auto* row = new QHBoxLayout;
    testingSwitch_ = new QCheckBox("Automatic Connection Testing", this);
    testingSwitch_->setObjectName("testingSwitch");
    methodPopup_ = new QComboBox(this);
    methodPopup_->setObjectName("testMethodPopup");
    const std::pair<const char*, int> methods[] = {{"Smart Ping & HTTP Header", 0},
                                                   {"Ping & HTTP Header", 1},
                                                   {"Ping Only", 2},
                                                   {"HTTP Header Only", 3},
                                                   {"HTTP Only", 4}};
    for (const auto& [title, tag] : methods) methodPopup_->addItem(title, tag);
    // findData returns -1 for a method with no item, and setting index -1 leaves no item selected.
    methodPopup_->setCurrentIndex(methodPopup_->findData(static_cast<int>(tester_.ACT_TestMethod())));

    // Tags 1 to 6 first, in order, as the method-4 rule expects; the short intervals follow.
    intervalPopup_ = new QComboBox(this);
    intervalPopup_->setObjectName("testIntervalPopup");
    // From "1 second" on, tags no longer follow list position, so every lookup goes by tag through
    // findData, never by index.
    const std::pair<const char*, int> intervals[] = {
        {"10 seconds", 1}, {"20 seconds", 2}, {"30 seconds", 3}, {"1 minute", 4},   {"2 minutes", 5},
        {"3 minutes", 6},  {"4 minutes", 7},  {"5 minutes", 8},  {"10 minutes", 9}, {"1 second", 10},
        {"2 seconds", 11}, {"3 seconds", 12}, {"5 seconds", 13}};
    for (const auto& [title, tag] : intervals) intervalPopup_->addItem(title, tag);

    row->addWidget(testingSwitch_);
    row->addSpacing(12);
    row->addWidget(new QLabel("Method:", this));
    row->addWidget(methodPopup_);
    row->addWidget(new QLabel("Interval:", this));
    row->addWidget(intervalPopup_);
    row->addStretch(1);
    // The row is added to the box layout the constructor passes in.
    static_cast<QBoxLayout*>(layout)->addLayout(row);

    // toggled also fires on setChecked, which is why setTestingSwitchOn blocks the switch's
    // signals.
    connect(testingSwitch_, &QCheckBox::toggled, this, [this](bool on) { tester_.ACTonOffSwitch(on); });
    connect(methodPopup_, &QComboBox::activated, this,
            [this](int index) { tester_.handleConnectionTestMethodPopup(methodPopup_->itemData(index).toInt()); });
    connect(intervalPopup_, &QComboBox::activated, this,
            [this](int index) { tester_.handleConnectionTestIntervalPopup(intervalPopup_->itemData(index).toInt()); });
}

void TestRegimeTab::selectConnectionTestIntervalTag(int tag)
{
    // An unknown tag clears the selection.
    const QSignalBlocker block(intervalPopup_);
    intervalPopup_->setCurrentIndex(intervalPopup_->findData(tag));
}

void TestRegimeTab::setConnectionTestIntervalItemEnabled(int tag, bool enabled)
{
    // Disabling goes through the combo box's standard item model. If the model is some other type
    // or the tag is absent, nothing changes.
    auto* items = qobject_cast<QStandardItemModel*>(intervalPopup_->model());
    const int index = intervalPopup_->findData(tag);
    if (items && index >= 0) items->item(index)->setEnabled(enabled);
}

void TestRegimeTab::setTestingSwitchOn(bool on)
{
    // Blocking keeps the tester from hearing about a change it made itself.
    const QSignalBlocker block(testingSwitch_);
    testingSwitch_->setChecked(on);
}

void TestRegimeTab::selectConnectionTestMethodTag(int tag)
{
    const QSignalBlocker block(methodPopup_);
    methodPopup_->setCurrentIndex(methodPopup_->findData(tag));
}

// Unregistering stops the tester from calling a tab that has been destroyed.
TestRegimeTab::~TestRegimeTab() { tester_.setTestRegimeView(nullptr); }

void TestRegimeTab::handleSortIndicatorChanged(int column, Qt::SortOrder order)
{
    // A column of -1 means no column is indicated.
    if (column < 0) return;
    // A single descriptor of key and direction is sent. For example, clicking the Failed header in
    // ascending order sends {"f", true}.
    tester_.tableViewSortDescriptorsDidChange(
        {SortDescriptor{RegimeTableModel::columnKey(column), order == Qt::AscendingOrder}});
}

void TestRegimeTab::setRegimePopupItems(const std::vector<PopupItem>& items)
{
    // Clearing first keeps items from repeating. Each item carries its tag as data.
    regimePopup_->clear();
    for (const auto& item : items) addRegimePopupItem(item);
}

void TestRegimeTab::addRegimePopupItem(const PopupItem& item)
{
    regimePopup_->addItem(QString::fromStdString(item.title), item.tag);
}

void TestRegimeTab::selectRegimePopupItemWithTag(int tag)
{
    const int index = regimePopup_->findData(tag);
    // An unknown tag leaves the current choice as it was.
    if (index >= 0) regimePopup_->setCurrentIndex(index);
}

void TestRegimeTab::reloadTable()
{
    // After the reset, the protocol segment is re-checked from the tester. The exclusive group
    // unchecks the other segments.
    model_->reload();
    if (auto* button = protocolControl_->button(tester_.currentTestProtocol())) button->setChecked(true);
}

void TestRegimeTab::deselectAllRows() { table_->clearSelection(); }

std::vector<std::size_t> TestRegimeTab::selectedRows() const
{
    std::vector<std::size_t> rows;
    // Only fully selected rows are listed, one entry per row.
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(index.row()));
    return rows;
}

void TestRegimeTab::setSortDescriptor(const SortDescriptor& descriptor)
{
    QHeaderView* header = table_->horizontalHeader();
    for (int column = 0; column < model_->columnCount(); ++column) {
        // The column whose key matches gets the indicator, and an unknown key leaves it unchanged.
        // Blocking the header stops handleSortIndicatorChanged from sending the order back to the
        // tester.
        if (descriptor.key != RegimeTableModel::columnKey(column)) continue;
        const QSignalBlocker blocker(header);
        header->setSortIndicator(column, descriptor.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
}

void TestRegimeTab::setAddressCountText(const std::string& text)
{
    addressCount_->setText(QString::fromStdString(text));
}

// Each of these hides or shows one button at the tester's request.
void TestRegimeTab::setEditButtonHidden(bool hidden) { editButton_->setHidden(hidden); }
void TestRegimeTab::setDeleteButtonHidden(bool hidden) { deleteButton_->setHidden(hidden); }
void TestRegimeTab::setDeleteRowsButtonHidden(bool hidden) { deleteRowsButton_->setHidden(hidden); }

// Editor text, counts and name pass straight through to the editor window.
void TestRegimeTab::setEditorText(TestRegimeList list, const std::string& text) { editor_->setText(list, text); }
std::string TestRegimeTab::editorText(TestRegimeList list) const { return editor_->text(list); }
void TestRegimeTab::setEditorCountText(TestRegimeList list, const std::string& text)
{
    editor_->setCountText(list, text);
}
void TestRegimeTab::setEditorName(const std::string& name) { editor_->setName(name); }
std::string TestRegimeTab::editorName() const { return editor_->name(); }

void TestRegimeTab::openEditor()
{
    // raise and activateWindow bring the editor to the front, even when it is already open behind
    // other windows.
    editor_->show();
    editor_->raise();
    editor_->activateWindow();
}

// Closes the same editor window that openEditor shows.
void TestRegimeTab::closeEditor() { editor_->close(); }

}  // namespace vantorel
