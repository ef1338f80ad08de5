/*
 * Builds and runs the alerts pop-over, a tool window with a Mobile tab (a device table with check
 * boxes, plus Refresh and test buttons) and an E-mail tab (an address table, an entry field and a
 * test button). The constructor registers the window as the controller's view and the destructor
 * removes it, so the controller can call alertsStateChanged and selectTab back into it. Each
 * control forwards to the controller, and alertsStateChanged then redraws the labels and switches
 * every time, but redraws the tables only when their contents changed. open_ is set by openFor and
 * cleared only when the controller agrees to a close or reports the pop-over as not visible. A
 * close asks popoverShouldClose first and only then calls popoverWillClose.
 */
#include "ui/alerts/AlertsPopover.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "alerts/AlertOwner.h"

namespace vantorel {

namespace {

QString cellText(const std::string& text)
{
    // An empty string shows as kEmptyCell, so a record with no name still gets a readable cell.
    return text.empty() ? QString(AlertsPopover::kEmptyCell) : QString::fromStdString(text);
}

std::string stringMember(const pl::Value& record, std::string_view key)
{
    // Yields an empty string both when the key is absent and when its value is not a string.
    const pl::Value* member = record.find(key);
    const std::string* text = member ? member->asString() : nullptr;
    return text ? *text : std::string();
}

// A device without a "sendState" receives alerts.
bool sendState(const pl::Value& record)
{
    const pl::Value* member = record.find("sendState");
    // A member that is present but is not a boolean also counts as sending, through
    // value_or(true).
    return !member || member->boolValue().value_or(true);
}

QTableWidget* makeTable(const QStringList& headers, QWidget* parent)
{
    auto* table = new QTableWidget(parent);
    table->setColumnCount(static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    // Rows are selected whole and one at a time, and cells are never edited in place; the device
    // check boxes still toggle because they are user-checkable items, not edits.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

}  // namespace

AlertsPopover::AlertsPopover(MobileNotificationsViewController& controller, QWidget* parent)
    : QWidget(parent, Qt::Tool), controller_(controller)
{
    setObjectName("alertsPopover");
    setWindowTitle("Alerts");
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(this);
    title_->setObjectName("alertsOwnerTitle");
    layout->addWidget(title_);
    // Without a server nothing can be sent: said first and plainly, not in a dialog per attempt.
    problem_ = new QLabel(this);
    problem_->setObjectName("alertsConfigurationProblem");
    problem_->setWordWrap(true);
    problem_->setStyleSheet("color: #c0392b; font-weight: bold;");
    problem_->hide();
    layout->addWidget(problem_);

    segments_ = new QTabWidget(this);
    segments_->setObjectName("alertsSegments");
    // The tab indices must match Segment (Mobile 0, E-mail 1), so the Mobile page has to be added
    // first.
    segments_->addTab(buildMobilePage(), "Mobile");
    segments_->addTab(buildEmailPage(), "E-mail");
    segments_->setCurrentIndex(EmailSegment);
    layout->addWidget(segments_, 1);

    // Escape goes through close(), so closeEvent still asks the controller before the window goes.
    auto* escape = new QShortcut(QKeySequence::Cancel, this);
    connect(escape, &QShortcut::activated, this, [this] { close(); });
    resize(460, 420);
    // alertsStateChanged dereferences every control, so the view is registered only after all of
    // them exist.
    controller_.setView(this);
}

// Unregisters so the controller is left with no pointer to a destroyed view.
AlertsPopover::~AlertsPopover() { controller_.setView(nullptr); }

QWidget* AlertsPopover::buildMobilePage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    mobileSwitch_ = new QCheckBox("Mobile notifications", page);
    mobileSwitch_->setObjectName("mobileAlertsSwitch");
    connect(mobileSwitch_, &QCheckBox::clicked, this,
            [this](bool on) { controller_.handleNotificationStateSlideSwitch(on); });
    layout->addWidget(mobileSwitch_);
    upperLabel_ = new QLabel(page);
    upperLabel_->setObjectName("alertsUpperLabel");
    layout->addWidget(upperLabel_);
    deviceTable_ = makeTable({"Send", "Name"}, page);
    deviceTable_->setObjectName("alertsDeviceTable");
    deviceTable_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The event filter turns Delete and Backspace in this table into deleting the selected device.
    deviceTable_->installEventFilter(this);
    // cellChanged also fires while drawDevices fills the cells; deviceCheckChanged drops those
    // calls through drawing_.
    connect(deviceTable_, &QTableWidget::cellChanged, this, [this](int row, int column) { deviceCheckChanged(row, column); });
    layout->addWidget(deviceTable_, 1);
    updateLine_ = new QLabel(page);
    updateLine_->setObjectName("alertsUpdateLine");
    layout->addWidget(updateLine_);
    auto* buttons = new QHBoxLayout;
    refreshButton_ = new QPushButton("Refresh", page);
    refreshButton_->setObjectName("alertsRefreshButton");
    connect(refreshButton_, &QPushButton::clicked, this, [this] { controller_.refreshTargets(); });
    sendTestMobile_ = new QPushButton("Send test alert", page);
    sendTestMobile_->setObjectName("sendTestMobileAlertButton");
    connect(sendTestMobile_, &QPushButton::clicked, this, [this] { controller_.sendTestMobileAlert(); });
    buttons->addWidget(refreshButton_);
    buttons->addStretch();
    buttons->addWidget(sendTestMobile_);
    layout->addLayout(buttons);
    return page;
}

QWidget* AlertsPopover::buildEmailPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    emailSwitch_ = new QCheckBox("E-mail alerts", page);
    emailSwitch_->setObjectName("emailAlertsSwitch");
    connect(emailSwitch_, &QCheckBox::clicked, this, [this](bool on) { controller_.handleEmailStateSlideSwitch(on); });
    layout->addWidget(emailSwitch_);
    emailTable_ = makeTable({"Address"}, page);
    emailTable_->setObjectName("alertsEmailTable");
    emailTable_->installEventFilter(this);
    layout->addWidget(emailTable_, 1);
    auto* entry = new QHBoxLayout;
    emailField_ = new QLineEdit(page);
    emailField_->setObjectName("alertsEmailField");
    emailField_->setPlaceholderText("name@example.com");
    // Return in the field and the Add button both lead to addFromField.
    connect(emailField_, &QLineEdit::returnPressed, this, [this] { addFromField(); });
    addButton_ = new QPushButton("Add", page);
    addButton_->setObjectName("alertsAddEmailButton");
    // Return in the field adds; the button must not take it as the default as well.
    addButton_->setAutoDefault(false);
    connect(addButton_, &QPushButton::clicked, this, [this] { addFromField(); });
    entry->addWidget(emailField_, 1);
    entry->addWidget(addButton_);
    layout->addLayout(entry);
    sendTestEmail_ = new QPushButton("Send test alert", page);
    sendTestEmail_->setObjectName("sendTestEmailAlertButton");
    connect(sendTestEmail_, &QPushButton::clicked, this, [this] { controller_.sendTestEmailAlert(); });
    layout->addWidget(sendTestEmail_, 0, Qt::AlignRight);
    return page;
}

void AlertsPopover::openFor(AlertOwner& owner, int desiredTab, const QWidget* anchor)
{
    // Still open on another owner (the click came before the loss of focus closed it): that
    // owner gets its edits first.
    if (open_ && !close()) return;
    if (anchor) {
        // Beside the control, kept on its screen.
        QPoint place = anchor->mapToGlobal(QPoint(anchor->width() + 4, 0));
        if (const QScreen* screen = anchor->screen()) {
            const QRect area = screen->availableGeometry();
            // The clamps keep the whole window inside the available area; std::max covers a window
            // larger than the area, where right minus width would fall below left and invert the
            // clamp bounds. Example: an area with x from 0 to 1919 and a width of 460 gives an x
            // of at most 1459.
            place.setX(std::clamp(place.x(), area.left(), std::max(area.left(), area.right() - width())));
            place.setY(std::clamp(place.y(), area.top(), std::max(area.top(), area.bottom() - height())));
        }
        move(place);
    }
    // Set before alertsStateChanged runs, which clears it again if the controller's state is not
    // visible.
    open_ = true;
    controller_.showAlertsPopupForDelegate(owner, desiredTab);
    // Draws at once from the state the controller has just set up for this owner.
    alertsStateChanged();
    show();
    raise();
    activateWindow();
}

// --- AlertsPopoverView ----------------------------------------------------------------------------

void AlertsPopover::alertsStateChanged()
{
    const AlertsPopoverState& state = controller_.popoverState();
    if (!state.visible) {
        // Closed by the controller (its owner went away): nothing is handed back from here.
        open_ = false;
        if (isVisible()) hide();
    }
    title_->setText(QString::fromStdString(state.ownerTitle));
    setWindowTitle(state.ownerTitle.empty() ? QString("Alerts")
                                            : QString("Alerts: %1").arg(QString::fromStdString(state.ownerTitle)));
    problem_->setText(state.configurationProblem.empty()
                          ? QString()
                          : QString("Alerts are not configured: set them in Preferences, Alerts. %1")
                                .arg(QString::fromStdString(state.configurationProblem)));
    problem_->setVisible(!state.configurationProblem.empty());
    // E-mail needs the alert server; pushes also the push service, the device list the account.
    sendTestEmail_->setEnabled(controller_.emailConfigurationProblem().empty());
    sendTestMobile_->setEnabled(controller_.pushConfigurationProblem().empty());
    refreshButton_->setEnabled(controller_.deviceListConfigurationProblem().empty());
    // setChecked does not emit `clicked`, so the owner hears nothing of a redraw.
    mobileSwitch_->setChecked(state.mobileSwitch);
    emailSwitch_->setChecked(state.emailSwitch);
    upperLabel_->setText(QString::fromStdString(state.upperLabel));
    updateLine_->setText(QString::fromStdString(state.updateLine));
    if (!tablesDrawn_ || state.mobileTargets != drawnDevices_) drawDevices(state.mobileTargets);
    // tablesDrawn_ forces the first draw even when both lists start out empty and so compare equal
    // to the empty drawn copies.
    if (!tablesDrawn_ || state.emailTargets != drawnEmails_) drawEmails(state.emailTargets);
    tablesDrawn_ = true;
}

void AlertsPopover::selectTab(int tag)
{
    // Any tag other than MobileSegment selects the E-mail tab.
    segments_->setCurrentIndex(tag == MobileSegment ? MobileSegment : EmailSegment);
}

// --- Tables ---------------------------------------------------------------------------------------

void AlertsPopover::drawDevices(const pl::Array& targets)
{
    // setItem and setCheckState emit cellChanged, so the flag is raised for the whole fill and
    // lowered only at the end.
    drawing_ = true;
    const int selected = deviceTable_->currentRow();
    deviceTable_->clearContents();
    deviceTable_->setRowCount(static_cast<int>(targets.size()));
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const int row = static_cast<int>(i);
        auto* check = new QTableWidgetItem;
        // The editable flag is left out, so only the check state can change.
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        check->setCheckState(sendState(targets[i]) ? Qt::Checked : Qt::Unchecked);
        deviceTable_->setItem(row, 0, check);
        deviceTable_->setItem(row, 1, new QTableWidgetItem(cellText(stringMember(targets[i], "name"))));
    }
    // The row position is kept, not the record: the same row is reselected after a redraw, clamped
    // to the new last row. For example, with row 4 selected and 3 targets left, row 2 is selected.
    if (selected >= 0 && deviceTable_->rowCount() > 0) deviceTable_->selectRow(std::min(selected, deviceTable_->rowCount() - 1));
    // This copy is what alertsStateChanged compares against to decide whether to redraw.
    drawnDevices_ = targets;
    drawing_ = false;
}

void AlertsPopover::drawEmails(const std::vector<std::string>& targets)
{
    // No drawing_ guard is needed here, because nothing is connected to this table's cellChanged.
    const int selected = emailTable_->currentRow();
    emailTable_->clearContents();
    emailTable_->setRowCount(static_cast<int>(targets.size()));
    for (std::size_t i = 0; i < targets.size(); ++i)
        emailTable_->setItem(static_cast<int>(i), 0, new QTableWidgetItem(cellText(targets[i])));
    if (selected >= 0 && emailTable_->rowCount() > 0) emailTable_->selectRow(std::min(selected, emailTable_->rowCount() - 1));
    drawnEmails_ = targets;
}

void AlertsPopover::deviceCheckChanged(int row, int column)
{
    if (drawing_ || column != 0 || row < 0) return;
    const QTableWidgetItem* item = deviceTable_->item(row, column);
    if (!item) return;
    // The row is passed as an index into the controller's mobile target list; this holds because
    // drawDevices builds the table row for row from that list.
    controller_.setSendStateOfMobileTarget(static_cast<std::size_t>(row), item->checkState() == Qt::Checked);
}

void AlertsPopover::addFromField()
{
    // Success is judged only by whether the number of e-mail targets grew across the call.
    const std::size_t before = controller_.popoverState().emailTargets.size();
    controller_.addEmailAddress(emailField_->text().toStdString());
    // The controller ignores what does not look like an address; the field keeps it for fixing.
    if (controller_.popoverState().emailTargets.size() > before) emailField_->clear();
    // Redraws here explicitly, whether or not the controller also reported the change.
    alertsStateChanged();
}

void AlertsPopover::deleteSelectedRow(QTableWidget* table)
{
    const int row = table->currentRow();
    // currentRow can stay set when nothing is selected, so both are checked before anything is
    // deleted.
    if (row < 0 || table->selectedItems().isEmpty()) return;
    if (table == emailTable_)
        controller_.deleteEmailTarget(static_cast<std::size_t>(row));
    else
        controller_.deleteMobileTarget(static_cast<std::size_t>(row));
    alertsStateChanged();
}

bool AlertsPopover::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == emailTable_ || watched == deviceTable_) && event->type() == QEvent::KeyPress) {
        // Delete, and Backspace (the key that sends character 127 on other keyboards).
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            deleteSelectedRow(static_cast<QTableWidget*>(watched));
            // Returning true consumes the key, so the table does not also act on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Closing --------------------------------------------------------------------------------------

void AlertsPopover::closeEvent(QCloseEvent* event)
{
    // A close while not open (never opened, or hidden after the controller's state turned
    // invisible) passes without asking the controller.
    if (!open_) {
        event->accept();
        return;
    }
    if (!controller_.popoverShouldClose()) {
        // Ignoring keeps the window shown and makes close() return false, which openFor relies on.
        event->ignore();
        return;
    }
    // Cleared before popoverWillClose, so any close that arrives during that call is accepted at
    // once.
    open_ = false;
    controller_.popoverWillClose();
    event->accept();
}

void AlertsPopover::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && open_ && !isActiveWindow())
        QTimer::singleShot(0, this, [this] { closeIfInactive(); });
}

void AlertsPopover::closeIfInactive()
{
    // A dialog of the controller's takes the focus while the controller holds the pop-over open;
    // the close asks the controller either way.
    if (open_ && isVisible() && !isActiveWindow()) close();
}

}  // namespace vantorel
