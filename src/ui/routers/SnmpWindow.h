#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "snmp/KZ_SNMP_Manager.h"
#include "ui/routers/RouterDeviceTable.h"
#include "ui/routers/RouterReviewWindow.h"
#include "ui/routers/SnmpDialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vantorel {

// The SNMP window: the monitoring and scan switches with the scan settings, the status line, the
// device table and the add-device window. It reads the manager on a short timer while shown, so
// the manager's listener stays with whoever else needs it.
class SnmpWindow final : public QWidget {
public:
    enum Column { kName, kAddress, kInterface, kStatus, kPlot, kColumnCount };
    static constexpr int kRefreshMilliseconds = 500;

    explicit SnmpWindow(KZ_SNMP_Manager& manager, QWidget* parent = nullptr);
    ~SnmpWindow() override;

    // Loads the stored settings into the manager and the fields, and shows the window.
    void bringToFront();
    // Redraws switches, status line and table from the manager.
    void refresh();

    QCheckBox* onOffSwitch() const { return onOff_; }
    QCheckBox* scanSwitch() const { return scan_; }
    QLineEdit* startField() const { return start_; }
    QLineEdit* endField() const { return end_; }
    QLineEdit* communityField() const { return community_; }
    QLineEdit* portField() const { return port_; }
    QComboBox* scanRatePopup() const { return scanRate_; }
    QLabel* statusLine() const { return statusLine_; }
    RouterDeviceTable* table() const { return table_; }
    QPushButton* addDeviceButton() const { return addDevice_; }
    SnmpAddDeviceWindow* addDeviceWindow() const { return addDeviceWindow_.get(); }
    SnmpPropertyPanel* propertyPanel() const { return propertyPanel_.get(); }
    RouterReviewWindow* reviewWindow() const { return reviewWindow_.get(); }
    void showAddDeviceWindow();

protected:
    // Hidden, the window stops reading the manager.
    void hideEvent(QHideEvent* event) override;

private:
    void loadFields();
    void storeFields();
    void rebuildTable();
    void updateRow(int row);
    void fillInterfacePopup(int row);
    void editSelectedRow();
    void reportSelectedDevice(bool force);
    void deleteSelectedRows();

    KZ_SNMP_Manager& manager_;
    QCheckBox* onOff_;
    QCheckBox* scan_;
    QLineEdit* start_;
    QLineEdit* end_;
    QLineEdit* community_;
    QLineEdit* port_;
    QComboBox* scanRate_;
    QLabel* statusLine_;
    RouterDeviceTable* table_;
    QPushButton* addDevice_;
    QTimer refreshTimer_;
    // The rows shown, and per row the interface list its popup was filled from.
    std::vector<std::string> shownKeys_;
    std::vector<std::size_t> shownInterfaceCounts_;
    bool updating_ = false;
    std::unique_ptr<SnmpAddDeviceWindow> addDeviceWindow_;
    std::unique_ptr<SnmpPropertyPanel> propertyPanel_;
    std::unique_ptr<RouterReviewWindow> reviewWindow_;
};

}  // namespace vantorel
