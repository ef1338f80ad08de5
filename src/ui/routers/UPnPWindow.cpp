/*
 * Presents a UPnP manager's state and forwards the user's actions to it. The constructor registers
 * the window as the manager's view, which lets the manager push changes through the view methods,
 * and the destructor unregisters it. While the window is shown, a one-second timer also pulls the
 * state through refresh, which rebuilds every row when the manager's device key list differs from
 * the shown one and otherwise only rewrites the texts in place. The updating_ flag marks table
 * changes made by code, so itemChanged does not report them to the manager as the user's plot
 * choices. The property panel and the survey review window are created on first request and then
 * reused.
 */
#include "ui/routers/UPnPWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vantorel {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

UPnPWindow::UPnPWindow(KZ_UPnP_Manager& manager, QWidget* parent)
    : QWidget(parent, Qt::Window), manager_(manager), switch_(new QCheckBox("UPnP router monitoring", this)),
      table_(new RouterDeviceTable(this)), log_(new QPlainTextEdit(this))
{
    setWindowTitle("UPnP Router Monitoring");
    table_->setColumnCount(kColumnCount);
    table_->setHorizontalHeaderLabels({"Name", "Device", "Status", "Plot"});
    table_->horizontalHeader()->setSectionResizeMode(kStatus, QHeaderView::Stretch);
    // Every action works on the current selection. Delete also clears the selection and refreshes,
    // so the removed rows leave the table at once.
    table_->setActions({.edit = [this] { manager_.editUPnPDeviceProperties(table_->selectedRowSet()); },
                        .report =
                            [this](bool force) {
                                manager_.initiateDeviceSurveyForSelectedTableDevice(table_->selectedRowSet(), force);
                            },
                        .deleteRows =
                            [this] {
                                manager_.tableViewDeleteKey(table_->selectedRowSet());
                                table_->clearSelection();
                                refresh();
                            }});
    log_->setReadOnly(true);
    // Keeps at most 2000 lines in the log; the oldest are dropped.
    log_->setMaximumBlockCount(2000);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(switch_);
    layout->addWidget(table_, 3);
    layout->addWidget(new QLabel("Discovery log", this));
    layout->addWidget(log_, 1);
    resize(640, 460);

    // clicked fires only on user clicks and not on the setChecked in refresh, so refreshing never
    // turns scanning on or off.
    connect(switch_, &QCheckBox::clicked, this, [this](bool on) {
        manager_.scanButton(on);
        refresh();
    });
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Only the Plot column is checkable by the user. The row number is passed as the device
        // index because the rows follow the manager's key array in order.
        if (updating_ || item->column() != kPlot) return;
        manager_.setPlotInGraph(static_cast<std::size_t>(item->row()), item->checkState() == Qt::Checked);
    });
    // The timer is only configured here; bringToFront starts it and hideEvent stops it.
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { refresh(); });
    refreshTimer_.setInterval(kRefreshMilliseconds);
    // Registration follows the widget setup, so any callback from the manager finds every control
    // in place.
    manager_.setView(this);
    refresh();
}

// Unregisters so that the manager never calls into a destroyed window.
UPnPWindow::~UPnPWindow() { manager_.setView(nullptr); }

void UPnPWindow::bringToFront()
{
    refresh();
    refreshTimer_.start();
    show();
    raise();
    activateWindow();
}

void UPnPWindow::hideEvent(QHideEvent* event)
{
    refreshTimer_.stop();
    QWidget::hideEvent(event);
}

void UPnPWindow::refresh()
{
    switch_->setChecked(manager_.upnpStatus());
    // The log is replaced only when its text differs, so an unchanged log is not rewritten on
    // every tick.
    if (log_->toPlainText().toStdString() != manager_.userFacingDiscoveryLog())
        log_->setPlainText(qs(manager_.userFacingDiscoveryLog()));
    // Any change in the key count or order triggers a full rebuild, and the early return skips the
    // row updates because rebuildTable already did them.
    if (manager_.UPnP_DevicesToDisplayIP_Array != shownKeys_) {
        shownKeys_ = manager_.UPnP_DevicesToDisplayIP_Array;
        rebuildTable();
        return;
    }
    updating_ = true;
    for (int row = 0; row < table_->rowCount(); ++row) updateRow(row);
    updating_ = false;
}

void UPnPWindow::rebuildTable()
{
    updating_ = true;
    // clearContents deletes the old items, so every cell gets a fresh item and updateRow can use
    // item() without checking for null.
    table_->clearContents();
    table_->setRowCount(static_cast<int>(shownKeys_.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        for (int column = 0; column < kColumnCount; ++column) table_->setItem(row, column, new QTableWidgetItem);
        // The Plot cell is checkable and selectable but not text-editable.
        table_->item(row, kPlot)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        updateRow(row);
    }
    updating_ = false;
}

void UPnPWindow::updateRow(int row)
{
    const auto index = static_cast<std::size_t>(row);
    // The device may be null, and then the Plot box shows unchecked.
    const KZ_UPnP_Device* device = manager_.deviceForRow(index);
    table_->item(row, kName)->setText(qs(manager_.nameForRow(index)));
    table_->item(row, kDeviceKey)->setText(qs(shownKeys_[index]));
    table_->item(row, kStatus)->setText(qs(manager_.statusForRow(index)));
    table_->item(row, kPlot)->setCheckState(device && device->plotInGraph ? Qt::Checked : Qt::Unchecked);
}

void UPnPWindow::showDiscoveryLog(const std::string& text)
{
    log_->setPlainText(qs(text));
    // Moves the cursor to the end so the newest lines are in view.
    log_->moveCursor(QTextCursor::End);
}

void UPnPWindow::setScanSwitch(bool on) { switch_->setChecked(on); }

void UPnPWindow::showPropertyPanel(const UPnPDeviceProperties& properties)
{
    if (!propertyPanel_) {
        // The panel is built once, and later requests only refill it through showProperties.
        propertyPanel_ = std::make_unique<UPnPPropertyPanel>(
            [this](const UPnPDeviceProperties& fields) { manager_.saveEditedUPnPDeviceProperties(fields); }, this);
    }
    propertyPanel_->showProperties(properties);
}

void UPnPWindow::closePropertyPanel()
{
    if (propertyPanel_) propertyPanel_->hide();
}

void UPnPWindow::showSurveyReview(const std::string& report)
{
    if (!reviewWindow_) {
        // Created on the first report and reused for later ones.
        reviewWindow_ = std::make_unique<RouterReviewWindow>(
            "UPnP Router Survey",
            [this](const std::string& make, const std::string& model, const std::string& email) {
                manager_.sendRouterProfile(make, model, email);
            },
            this);
    }
    reviewWindow_->showReport(report, "");
}

void UPnPWindow::closeSurveyReview()
{
    if (reviewWindow_) reviewWindow_->hide();
}

void UPnPWindow::beep() { QApplication::beep(); }

}  // namespace vantorel
