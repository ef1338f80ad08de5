/*
 * Keeps the SNMP window in step with the manager by polling. A timer, started by bringToFront and
 * stopped on hide, calls refresh every 500 ms. Refresh redraws the switches and status line, then
 * either rebuilds the table when the list of interface keys has changed or updates each existing
 * row in place. User actions first write the scan fields back to the manager where needed, then
 * call the manager, then refresh. The updating_ flag hides the table's own signals while code is
 * filling it.
 */
#include "ui/routers/SnmpWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

namespace vantorel {

namespace {

// The scan-rate choices in tag order.
constexpr const char* kScanRateTitles[] = {"0.5 s", "0.3 s", "0.1 s", "0.03 s", "0.01 s"};

// Shorthand for turning the manager's std::string values into the QString that Qt widgets take.
QString qs(const std::string& text) { return QString::fromStdString(text); }

// Interface numbers in increasing numeric order, as the popup lists them.
std::vector<std::pair<std::string, std::string>> interfacesInOrder(const KZ_SNMP_Device& device)
{
    // The dictionary is copied into a vector because it has to be reordered by numeric value, not
    // by its own key order.
    std::vector<std::pair<std::string, std::string>> entries(device.deviceInterfaceNameDictionary.begin(),
                                                             device.deviceInterfaceNameDictionary.end());
    // strtoll compares the numbers, so "2", "10", "9" sorts to 2, 9, 10, while plain string order
    // would give 10, 2, 9. A key with no leading digits counts as 0.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::strtoll(a.first.c_str(), nullptr, 10) < std::strtoll(b.first.c_str(), nullptr, 10);
    });
    return entries;
}

}  // namespace

SnmpWindow::SnmpWindow(KZ_SNMP_Manager& manager, QWidget* parent)
    : QWidget(parent, Qt::Window), manager_(manager), onOff_(new QCheckBox("SNMP router monitoring", this)),
      scan_(new QCheckBox("Scan for SNMP devices", this)), start_(new QLineEdit(this)), end_(new QLineEdit(this)),
      community_(new QLineEdit(this)), port_(new QLineEdit(this)), scanRate_(new QComboBox(this)),
      statusLine_(new QLabel(this)), table_(new RouterDeviceTable(this)),
      addDevice_(new QPushButton("Add Device…", this))
{
    setWindowTitle("SNMP Router Monitoring");
    // The item index is also the tag passed to the manager, so the titles must stay in tag order.
    for (const char* title : kScanRateTitles) scanRate_->addItem(title);
    start_->setPlaceholderText("192.168.1.1");
    end_->setPlaceholderText("192.168.1.254");

    auto* scanForm = new QFormLayout;
    scanForm->addRow("Start address:", start_);
    scanForm->addRow("End address:", end_);
    scanForm->addRow("Community:", community_);
    scanForm->addRow("Port:", port_);
    scanForm->addRow("Scan rate:", scanRate_);

    table_->setColumnCount(kColumnCount);
    table_->setHorizontalHeaderLabels({"Name", "Address", "Interface", "Status", "Plot"});
    // Only the Status column stretches; the others keep their default widths.
    table_->horizontalHeader()->setSectionResizeMode(kStatus, QHeaderView::Stretch);
    // Each key the table handles maps to one of the three selection actions below.
    table_->setActions({.edit = [this] { editSelectedRow(); },
                        .report = [this](bool force) { reportSelectedDevice(force); },
                        .deleteRows = [this] { deleteSelectedRows(); }});

    auto* switches = new QHBoxLayout;
    switches->addWidget(onOff_);
    switches->addWidget(scan_);
    switches->addStretch();
    switches->addWidget(addDevice_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(switches);
    layout->addLayout(scanForm);
    layout->addWidget(statusLine_);
    layout->addWidget(table_);
    resize(760, 480);

    // `clicked` comes from the user only; the refresh sets the boxes without calling back.
    connect(onOff_, &QCheckBox::clicked, this, [this](bool on) {
        // The typed scan settings are stored first, so the manager switches using what is on
        // screen rather than older values.
        storeFields();
        manager_.onOffSwitch(on);
        refresh();
    });
    connect(scan_, &QCheckBox::clicked, this, [this](bool on) {
        storeFields();
        manager_.scanSwitch(on);
        refresh();
    });
    // activated fires only on a user choice, so setCurrentIndex in loadFields does not send the
    // rate back to the manager.
    connect(scanRate_, &QComboBox::activated, this, [this](int tag) { manager_.handleSNMPScanRatePopup(tag); });
    connect(addDevice_, &QPushButton::clicked, this, [this] { showAddDeviceWindow(); });
    // itemChanged also fires when code sets a check state; updating_ filters that out, so only a
    // user click on Plot reaches the manager.
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (updating_ || item->column() != kPlot) return;
        // The table row number is used directly as the index into the manager's interface list.
        manager_.setPlot(static_cast<std::size_t>(item->row()), item->checkState() == Qt::Checked);
        refresh();
    });
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { refresh(); });
    // The timer is only configured here; nothing polls until bringToFront starts it.
    refreshTimer_.setInterval(kRefreshMilliseconds);
    loadFields();
    refresh();
}

SnmpWindow::~SnmpWindow() = default;

void SnmpWindow::bringToFront()
{
    // The stored settings are loaded before the fields are read, so the window opens showing what
    // was last saved.
    manager_.loadSNMPSettings();
    loadFields();
    refresh();
    refreshTimer_.start();
    show();
    raise();
    activateWindow();
}

void SnmpWindow::loadFields()
{
    const SnmpScanTexts& texts = manager_.scanTexts;
    // A missing start or end address shows as empty, which leaves the placeholder visible.
    start_->setText(qs(texts.startingSNMPDiscoverIP.value_or("")));
    end_->setText(qs(texts.endingSNMPDiscoverIP.value_or("")));
    community_->setText(qs(texts.communityString.value_or(KZ_SNMP_Manager::kDefaultCommunity)));
    port_->setText(qs(texts.snmpPort.value_or(KZ_SNMP_Manager::kDefaultPort)));
    // Every tag is checked, and the popup keeps its index when no rate matches.
    for (int tag = 0; tag < scanRate_->count(); ++tag)
        if (KZ_SNMP_Manager::scanRateForTag(tag) == manager_.SNMPScanRate()) scanRate_->setCurrentIndex(tag);
}

void SnmpWindow::storeFields()
{
    // The four texts fill the struct by position, so their order must match its members. A cleared
    // field is stored as an empty text, so loadFields then shows it empty instead of falling back
    // to the default.
    manager_.scanTexts = {start_->text().trimmed().toStdString(), end_->text().trimmed().toStdString(),
                          community_->text().trimmed().toStdString(), port_->text().trimmed().toStdString()};
}

void SnmpWindow::hideEvent(QHideEvent* event)
{
    // Stopping the timer on hide is what keeps a closed window from polling the manager.
    refreshTimer_.stop();
    QWidget::hideEvent(event);
}

void SnmpWindow::refresh()
{
    onOff_->setChecked(manager_.snmpStatus());
    scan_->setChecked(manager_.snmpScanStatus());
    statusLine_->setText(qs(manager_.statusLine()));
    // The keys are the interface numbers in list order, so a row that is added, removed or moved
    // changes the vector and forces a rebuild.
    std::vector<std::string> keys;
    for (const SNMP_Interface* row : manager_.masterSNMP_InterfaceList()) keys.push_back(row->ip_InterfaceNumber());
    if (keys != shownKeys_) {
        shownKeys_ = std::move(keys);
        rebuildTable();
        // A rebuild already fills every row, so the in-place pass is skipped.
        return;
    }
    updating_ = true;
    for (int row = 0; row < table_->rowCount(); ++row) updateRow(row);
    updating_ = false;
}

void SnmpWindow::rebuildTable()
{
    updating_ = true;
    table_->clearContents();
    table_->setRowCount(static_cast<int>(shownKeys_.size()));
    // The count starts at the largest size_t, which no dictionary size reaches, so each new row's
    // popup is filled the first time.
    shownInterfaceCounts_.assign(shownKeys_.size(), static_cast<std::size_t>(-1));
    for (int row = 0; row < table_->rowCount(); ++row) {
        // Interface has no item, because its cell holds a popup widget instead.
        for (const Column column : {kName, kAddress, kStatus, kPlot})
            table_->setItem(row, column, new QTableWidgetItem);
        // Without ItemIsEditable, the Plot cell can only be ticked, not edited as text.
        table_->item(row, kPlot)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        auto* popup = new QComboBox;
        // The callback captures the key rather than the row number and looks it up again when it
        // runs, because the row may have moved by then; if the key is gone, the choice is dropped.
        const std::string key = shownKeys_[static_cast<std::size_t>(row)];
        connect(popup, &QComboBox::activated, this, [this, popup, key](int index) {
            const auto found = std::find(shownKeys_.begin(), shownKeys_.end(), key);
            if (found == shownKeys_.end()) return;
            manager_.chooseInterface(static_cast<std::size_t>(found - shownKeys_.begin()),
                                     popup->itemData(index).toString().toStdString());
            // Later: the new row rebuilds the table, which replaces this popup.
            QMetaObject::invokeMethod(
                this, [this] { refresh(); }, Qt::QueuedConnection);
        });
        table_->setCellWidget(row, kInterface, popup);
        updateRow(row);
    }
    updating_ = false;
}

void SnmpWindow::updateRow(int row)
{
    // Rows line up with the manager's list, because refresh compares the keys just before this is
    // called.
    const SNMP_Interface& interface = *manager_.masterSNMP_InterfaceList()[static_cast<std::size_t>(row)];
    table_->item(row, kName)->setText(qs(interface.displayName()));
    table_->item(row, kAddress)->setText(qs(interface.snmpDeviceParent().ipAddress()));
    table_->item(row, kStatus)->setText(qs(manager_.statusForRow(static_cast<std::size_t>(row))));
    // Plot is ticked unless the user has paused monitoring of that interface.
    table_->item(row, kPlot)->setCheckState(interface.monitoringUserPaused ? Qt::Unchecked : Qt::Checked);
    fillInterfacePopup(row);
}

void SnmpWindow::fillInterfacePopup(int row)
{
    const SNMP_Interface& interface = *manager_.masterSNMP_InterfaceList()[static_cast<std::size_t>(row)];
    const KZ_SNMP_Device& device = interface.snmpDeviceParent();
    // The reference writes the new count straight into shownInterfaceCounts_.
    std::size_t& shownCount = shownInterfaceCounts_[static_cast<std::size_t>(row)];
    // The popup is refilled only when the number of named interfaces changes, so the timer does
    // not reset it every 500 ms.
    if (shownCount == device.deviceInterfaceNameDictionary.size()) return;
    shownCount = device.deviceInterfaceNameDictionary.size();
    // The cell widget is the QComboBox that rebuildTable placed there.
    auto* popup = static_cast<QComboBox*>(table_->cellWidget(row, kInterface));
    popup->clear();
    int current = -1;
    for (const auto& [number, name] : interfacesInOrder(device)) {
        if (number == interface.interfaceNumber()) current = popup->count();
        // The text shows number and name, such as "3: eth0", while the item data holds just "3"
        // for chooseInterface.
        popup->addItem(qs(number + ": " + name), qs(number));
    }
    // An interface the agent has not named yet still shows.
    if (current < 0) {
        current = popup->count();
        // The fallback item shows the stored interface name alone, with the number as its data.
        popup->addItem(qs(interface.interfaceName), qs(interface.interfaceNumber()));
    }
    popup->setCurrentIndex(current);
}

void SnmpWindow::showAddDeviceWindow()
{
    // The window is created on first use and then reused, so it keeps community and port between
    // uses.
    if (!addDeviceWindow_) {
        addDeviceWindow_ = std::make_unique<SnmpAddDeviceWindow>(
            [this](const std::string& address, const std::string& community, const std::string& port) {
                // The manager's answer decides whether the dialog closes, while the table
                // refreshes either way.
                const bool close = manager_.addIPManually(address, community, port);
                refresh();
                return close;
            },
            this);
    }
    // Only the address is cleared for the next device.
    addDeviceWindow_->addressField()->clear();
    addDeviceWindow_->show();
    addDeviceWindow_->raise();
}

void SnmpWindow::editSelectedRow()
{
    const std::optional<SnmpRowProperties> properties = manager_.editSNMPDeviceProperties(table_->selectedRowSet());
    // With no properties for this selection, the manager has declined the edit, so no panel is
    // shown.
    if (!properties) return;
    if (!propertyPanel_) {
        propertyPanel_ = std::make_unique<SnmpPropertyPanel>(
            [this](const SnmpRowProperties& fields) {
                manager_.saveEditedSNMPDeviceProperties(fields);
                refresh();
            },
            this);
    }
    propertyPanel_->showProperties(*properties);
}

void SnmpWindow::reportSelectedDevice(bool force)
{
    // force is true for D and false for P, and the manager decides from that flag whether there is
    // a report.
    const std::optional<SnmpRouterReview> review =
        manager_.postRouterResponsesForSelectedTableDevice(table_->selectedRowSet(), force);
    if (!review) return;
    if (!reviewWindow_) {
        reviewWindow_ = std::make_unique<RouterReviewWindow>(
            "SNMP Router Profile",
            [this](const std::string& make, const std::string& model, const std::string& email) {
                // The review is hidden before the profile is sent, so the window is not left open
                // behind the send.
                reviewWindow_->hide();
                manager_.sendRouterProfile(make, model, email);
            },
            this);
    }
    reviewWindow_->showReport(review->text, review->commandLine);
}

void SnmpWindow::deleteSelectedRows()
{
    manager_.tableViewDeleteKey(table_->selectedRowSet());
    // After the deletion, the old row numbers point at other rows, so the selection is cleared
    // before refresh rebuilds the table from the changed keys.
    table_->clearSelection();
    refresh();
}

}  // namespace vantorel
