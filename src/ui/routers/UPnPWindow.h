#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "ui/routers/RouterDeviceTable.h"
#include "ui/routers/RouterReviewWindow.h"
#include "ui/routers/UPnPDialogs.h"
#include "upnp/KZ_UPnP_Manager.h"

class QCheckBox;
class QPlainTextEdit;

namespace vantorel {

// The UPnP window: the monitoring switch, the device table, the discovery log, the property
// panel and the survey review window. It is the manager's view while it exists, and also reads
// the manager on a short timer while shown, for the status texts of polling gateways.
class UPnPWindow final : public QWidget, public UPnPManagerView {
public:
    enum Column { kName, kDeviceKey, kStatus, kPlot, kColumnCount };
    static constexpr int kRefreshMilliseconds = 1000;

    explicit UPnPWindow(KZ_UPnP_Manager& manager, QWidget* parent = nullptr);
    ~UPnPWindow() override;

    void bringToFront();
    void refresh();

    // UPnPManagerView
    void reloadDeviceTable() override { refresh(); }
    void showDiscoveryLog(const std::string& text) override;
    void setScanSwitch(bool on) override;
    void showPropertyPanel(const UPnPDeviceProperties& properties) override;
    void closePropertyPanel() override;
    void showSurveyReview(const std::string& report) override;
    void closeSurveyReview() override;
    void beep() override;

    QCheckBox* monitoringSwitch() const { return switch_; }
    RouterDeviceTable* table() const { return table_; }
    QPlainTextEdit* discoveryLog() const { return log_; }
    UPnPPropertyPanel* propertyPanel() const { return propertyPanel_.get(); }
    RouterReviewWindow* reviewWindow() const { return reviewWindow_.get(); }

protected:
    // Hidden, the window stops reading the manager.
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildTable();
    void updateRow(int row);

    KZ_UPnP_Manager& manager_;
    QCheckBox* switch_;
    RouterDeviceTable* table_;
    QPlainTextEdit* log_;
    QTimer refreshTimer_;
    std::vector<std::string> shownKeys_;
    bool updating_ = false;
    std::unique_ptr<UPnPPropertyPanel> propertyPanel_;
    std::unique_ptr<RouterReviewWindow> reviewWindow_;
};

}  // namespace vantorel
