/*
 * The window of one URL monitor: controls at the top, then a vertical splitter with the response
 * graph above the activity and outage logs. User actions go through act, which calls a urlTester
 * method and then refresh. refresh redraws every control from the monitor's config and controls,
 * with signals blocked while the pop-ups, check boxes and start button are set. A timer refreshes
 * at the monitor's countdown interval and notices when the monitor is no longer open. Once closed_
 * is set, by closeEvent or tick, actions, refreshes and handlers stop. Each move or resize writes
 * the window's frame back to the monitor.
 */
#include "ui/urlmonitor/URLMonitorWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/graphs/URLResponseGraphPanel.h"
#include "ui/urlmonitor/RecentConfigurationsPopover.h"
#include "ui/urlmonitor/ThemeColor.h"
#include "ui/urlmonitor/URLMonitorLogView.h"

namespace vantorel {

namespace {

// The progress bar counts in these steps of the expected length, which may exceed an int.
constexpr int kProgressSteps = 1000;

// Menu items carry their tag as a qlonglong, so lookups must use the same type. The result is -1
// when no item has the tag.
int indexOfTag(const QComboBox& combo, std::int64_t tag) { return combo.findData(QVariant::fromValue<qlonglong>(tag)); }

}  // namespace

URLMonitorWindow::URLMonitorWindow(urlTester& monitor, RecentConfigurations& recent, const ColorLookup& colors,
                                   Actions actions, QWidget* parent)
    : QMainWindow(parent), monitor_(monitor), recent_(recent), colors_(colors), actions_(std::move(actions))
{
    setObjectName("urlMonitorWindow");

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(buildControls());

    graphArea_ = new QFrame(central);
    graphArea_->setObjectName("responseGraphArea");
    static_cast<QFrame*>(graphArea_)->setFrameShape(QFrame::StyledPanel);
    graphArea_->setMinimumHeight(160);
    // Auto-fill makes the graph area paint the Window colour that applyWindowColors sets on its
    // palette.
    graphArea_->setAutoFillBackground(true);
    // The panel calls back into showOutageLog, which is how a sample's text picked on the graph
    // reaches the outage log.
    graphPanel_ = new URLResponseGraphPanel(monitor_, colors_, [this] { showOutageLog(); }, graphArea_);
    // The graph view gets the same open-monitor check as the window.
    graphPanel_->view()->monitorIsOpen = actions_.monitorIsOpen;
    (new QVBoxLayout(graphArea_))->addWidget(graphPanel_);
    activityLog_ = new URLMonitorLogView(colors_, central);
    activityLog_->setObjectName("activityLog");
    outageLog_ = new URLMonitorLogView(colors_, central);
    outageLog_->setObjectName("outageLog");

    auto* logs = new QSplitter(Qt::Horizontal);
    // Each log gets a titled, margin-free box, and the boxes sit side by side in a horizontal
    // splitter.
    for (auto [title, view] : {std::pair{"Activity Log", activityLog_}, std::pair{"Outage Log", outageLog_}}) {
        auto* box = new QWidget;
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->addWidget(new QLabel(title));
        boxLayout->addWidget(view);
        logs->addWidget(box);
    }
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(graphArea_);
    split->addWidget(logs);
    layout->addWidget(split, 1);
    setCentralWidget(central);
    resize(960, 720);

    const WindowFrame& frame = monitor_.config().windowFrame;
    // A stored frame is used only when both its width and height are positive; otherwise the
    // 960×720 size set above stays.
    if (frame.width > 0 && frame.height > 0)
        setGeometry(static_cast<int>(frame.x), static_cast<int>(frame.y), static_cast<int>(frame.width),
                    static_cast<int>(frame.height));

    applyWindowColors();
    refreshTimer_ = new QTimer(this);
    // The countdown interval is scaled by 1000 because the timer counts in milliseconds.
    refreshTimer_->setInterval(static_cast<int>(urlTester::kCountdownInterval * 1000));
    connect(refreshTimer_, &QTimer::timeout, this, [this] { tick(); });
    refreshTimer_->start();
    // The first refresh fills every control from the monitor before the first tick.
    refresh();
}

void URLMonitorWindow::applyWindowColors()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(colors_.colorForName("URL Monitor Window Background")));
    palette.setColor(QPalette::WindowText, toQColor(colors_.colorForName("All Text Labels")));
    setPalette(palette);
    QPalette graphPalette = graphArea_->palette();
    graphPalette.setColor(QPalette::Window, toQColor(colors_.colorForName("URL Monitor Graph Background")));
    graphArea_->setPalette(graphPalette);
}

// Both logs forget what they drew, so the refresh at the end redraws them in the new colours. The
// graph view is repainted with the theme's colours.
void URLMonitorWindow::applyColors()
{
    applyWindowColors();
    activityLog_->applyColors();
    outageLog_->applyColors();
    graphPanel_->view()->update();
    refresh();
}

URLMonitorWindow::~URLMonitorWindow()
{
    // The fields lose the focus while the base class deletes them, after these members are gone.
    for (const auto& [field, edit] : urlFields_) edit->disconnect(this);
}

// Lays out a seven-column grid. Each URL row spans columns 1 to 5 with its location pop-up in
// column 6. Label and pop-up pairs follow, three to a row, then the check boxes, the two
// announcements and the button bar.
QWidget* URLMonitorWindow::buildControls()
{
    auto* controls = new QWidget;
    auto* grid = new QGridLayout(controls);
    int row = 0;
    grid->addWidget(new QLabel("Primary URL:"), row, 0);
    grid->addWidget(addURLField(URLField::Primary), row, 1, 1, 5);
    grid->addWidget(addPopup(URLMonitorPopup::PrimaryLocation, &urlTester::setPrimaryURLLocation), row, 6);
    ++row;
    grid->addWidget(new QLabel("Secondary URL:"), row, 0);
    grid->addWidget(addURLField(URLField::Secondary), row, 1, 1, 5);
    grid->addWidget(addPopup(URLMonitorPopup::SecondaryLocation, &urlTester::setSecondaryURLLocation), row, 6);
    ++row;

    const std::pair<const char*, QComboBox*> popups[] = {
        {"Protocol:", addPopup(URLMonitorPopup::Protocol, &urlTester::setTestProtocolFromPopup)},
        {"Test every:", addPopup(URLMonitorPopup::TestInterval, &urlTester::setRequestInterval)},
        {"Retry after:", addPopup(URLMonitorPopup::RetryInterval, &urlTester::setRetryInterval)},
        {"Duration:", addPopup(URLMonitorPopup::TestDuration, &urlTester::setTestDuration)},
        {"Primary time-out:", addPopup(URLMonitorPopup::PrimaryTimeOut, &urlTester::setPrimaryTimeOut)},
        {"Secondary time-out:", addPopup(URLMonitorPopup::SecondaryTimeOut, &urlTester::setSecondaryTimeOut)},
        {"Graph:", addPopup(URLMonitorPopup::GraphType, &urlTester::setGraphTypeFromPopup)},
    };
    int column = 0;
    for (const auto& [label, combo] : popups) {
        // Three label and pop-up pairs fill columns 0 to 5. The seventh pop-up, Graph, starts a
        // third row on its own.
        if (column == 6) {
            column = 0;
            ++row;
        }
        grid->addWidget(new QLabel(label), row, column++);
        grid->addWidget(combo, row, column++);
    }
    ++row;

    auto* boxes = new QHBoxLayout;
    // Each of these boxes sends its new state to its toggle method through act.
    boxes->addWidget(addCheckBox(URLMonitorCheckBox::Autosave, "Autosave", &urlTester::toggleAutosave));
    boxes->addWidget(addCheckBox(URLMonitorCheckBox::UniqueURLs, "Unique URLs", &urlTester::toggleUniqueURLs));
    boxes->addWidget(
        addCheckBox(URLMonitorCheckBox::DisplayHeaderInfo, "Display Header Info", &urlTester::toggleDisplayHeaderInfo));
    boxes->addStretch();
    // The last argument is the alerts pop-over tab to open: 1 for e-mail, 0 for mobile.
    boxes->addWidget(addAlertBox(URLMonitorCheckBox::EmailAlerts, "E-mail Alerts", 1));
    boxes->addWidget(addAlertBox(URLMonitorCheckBox::MobileAlerts, "Mobile Alerts", 0));
    grid->addLayout(boxes, row++, 0, 1, 7);

    outageAnnouncement_ = new QLineEdit;
    outageAnnouncement_->setObjectName("outageAnnouncement");
    // Announcement edits go straight to the monitor without act, so typing triggers no refresh of
    // the whole window.
    connect(outageAnnouncement_, &QLineEdit::textEdited, this,
            [this](const QString& text) { monitor_.setServerOutageAnnouncement(text.toStdString()); });
    restoreAnnouncement_ = new QLineEdit;
    restoreAnnouncement_->setObjectName("restoreAnnouncement");
    connect(restoreAnnouncement_, &QLineEdit::textEdited, this,
            [this](const QString& text) { monitor_.setServerRestoreAnnouncement(text.toStdString()); });
    grid->addWidget(new QLabel("Outage announcement:"), row, 0);
    grid->addWidget(outageAnnouncement_, row, 1, 1, 2);
    grid->addWidget(new QLabel("Restore announcement:"), row, 3);
    grid->addWidget(restoreAnnouncement_, row++, 4, 1, 3);

    auto* bar = new QHBoxLayout;
    startButton_ = new QPushButton("Start");
    startButton_->setObjectName("startButton");
    // Checkable, so the button shows whether monitoring is on. refresh sets its checked state from
    // controls.startButtonOn, and a click passes the new state to startButtonPressed.
    startButton_->setCheckable(true);
    connect(startButton_, &QPushButton::clicked, this,
            [this](bool on) { act([on](urlTester& monitor) { monitor.startButtonPressed(on); }); });
    requestNowButton_ = new QPushButton("Request Now");
    requestNowButton_->setObjectName("requestNowButton");
    connect(requestNowButton_, &QPushButton::clicked, this,
            [this] { act([](urlTester& monitor) { monitor.rescheduleNextHTTPNetworkTest(); }); });
    countdown_ = new QLabel;
    countdown_->setObjectName("countdown");
    countdown_->setMinimumWidth(110);
    progress_ = new QProgressBar;
    progress_->setObjectName("progress");
    progress_->setTextVisible(false);
    recentButton_ = new QPushButton("Recent…");
    recentButton_->setObjectName("recentConfigurationsButton");
    connect(recentButton_, &QPushButton::clicked, this, [this] { showRecentConfigurations(); });
    bar->addWidget(startButton_);
    bar->addWidget(requestNowButton_);
    bar->addWidget(countdown_);
    bar->addWidget(progress_, 1);
    bar->addWidget(recentButton_);
    grid->addLayout(bar, row, 0, 1, 7);
    // Stretch goes to columns 1, 3 and 5, which hold the pop-ups and the URL fields, while the
    // label columns keep their natural width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);
    return controls;
}

QLineEdit* URLMonitorWindow::addURLField(URLField field)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(field == URLField::Primary ? "primaryURL" : "secondaryURL");
    // The map gives refresh, urlField and the destructor access to both fields.
    urlFields_[field] = edit;
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        // textEdited fires only for user typing, not for setText from refresh, so edited_ marks a
        // real user change.
        edited_[field] = true;
        act([field, &text](urlTester& monitor) { monitor.setURLFieldText(field, text.toStdString()); });
    });
    // The location question follows an edit, not every loss of focus (the question's own
    // dialog takes the focus too).
    connect(edit, &QLineEdit::editingFinished, this, [this, field] {
        // The flag is cleared before act runs. A second editingFinished, raised while
        // controlTextDidEndEditing has focus elsewhere, then finds it false and returns.
        if (closed_ || !edited_[field]) return;
        edited_[field] = false;
        act([field](urlTester& monitor) { monitor.controlTextDidEndEditing(field); });
    });
    return edit;
}

// Each item stores its tag as item data. activated, which fires only on a user choice, sends the
// chosen item's tag through act to the given urlTester setter.
QComboBox* URLMonitorWindow::addPopup(URLMonitorPopup popup, void (urlTester::*action)(std::int64_t))
{
    auto* combo = new QComboBox;
    for (const PopupItem& item : popupItems(popup))
        combo->addItem(QString::fromStdString(item.text), QVariant::fromValue<qlonglong>(item.tag));
    popups_[popup] = combo;
    connect(combo, &QComboBox::activated, this, [this, combo, action](int index) {
        const std::int64_t tag = combo->itemData(index).toLongLong();
        act([action, tag](urlTester& monitor) { (monitor.*action)(tag); });
        // The graph's response-time top follows a new graph type.
        if (action == &urlTester::setGraphTypeFromPopup) graphPanel_->graph().setGraphTypeFromPopup(tag);
    });
    return combo;
}

QCheckBox* URLMonitorWindow::addCheckBox(URLMonitorCheckBox box, const QString& text, void (urlTester::*action)(bool))
{
    auto* check = new QCheckBox(text);
    // Stored by box so refresh can set each one from the config.
    checkBoxes_[box] = check;
    connect(check, &QCheckBox::clicked, this,
            [this, action](bool on) { act([action, on](urlTester& monitor) { (monitor.*action)(on); }); });
    return check;
}

QCheckBox* URLMonitorWindow::addAlertBox(URLMonitorCheckBox box, const QString& text, int desiredTab)
{
    auto* check = new QCheckBox(text);
    check->setObjectName(box == URLMonitorCheckBox::EmailAlerts ? "emailAlertsBox" : "mobileAlertsBox");
    checkBoxes_[box] = check;
    // Alert boxes appear only when a showAlerts action was supplied.
    check->setVisible(static_cast<bool>(actions_.showAlerts));
    // The click only opens the pop-over: the box goes back to the monitor's switch at once.
    connect(check, &QCheckBox::clicked, this, [this, check, desiredTab] {
        if (closed_) return;
        if (actions_.showAlerts) actions_.showAlerts(desiredTab, check);
        // refresh runs even when no showAlerts action is set, so the click's toggle is always
        // undone.
        refresh();
    });
    return check;
}

// Both fields exist once buildControls has run. at() throws for any other key.
QLineEdit* URLMonitorWindow::urlField(URLField field) const { return urlFields_.at(field); }

// The single path for user actions. Nothing runs once the window is closed, and every action is
// followed by a full refresh so the controls show the monitor's resulting state.
void URLMonitorWindow::act(const std::function<void(urlTester&)>& action)
{
    if (closed_) return;
    action(monitor_);
    refresh();
}

void URLMonitorWindow::tick()
{
    if (closed_) return;
    // When a monitorIsOpen check exists and reports false, the window shuts down its own work.
    // closed_ stops every later handler, the timer stops, and monitorGone is called once, since
    // later ticks return at the first check.
    if (actions_.monitorIsOpen && !actions_.monitorIsOpen()) {
        closed_ = true;
        refreshTimer_->stop();
        if (actions_.monitorGone) actions_.monitorGone();
        return;
    }
    refresh();
}

void URLMonitorWindow::setItemVisible(URLMonitorPopup popup, std::int64_t tag, bool visible)
{
    QComboBox* combo = popups_.at(popup);
    const int index = indexOfTag(*combo, tag);
    if (index < 0) return;
    // The row is hidden in the list view, so a pop-up whose view is not a QListView shows every
    // item.
    if (auto* view = qobject_cast<QListView*>(combo->view())) view->setRowHidden(index, !visible);
    // Hidden items cannot be reached with the keys or the wheel either.
    if (auto* model = qobject_cast<QStandardItemModel*>(combo->model())) model->item(index)->setEnabled(visible);
}

// Reads visibility back from the list view row. A tag the menu lacks counts as not visible, and a
// combo without a list view counts every listed item as visible.
bool URLMonitorWindow::popupItemVisible(URLMonitorPopup popup, std::int64_t tag) const
{
    QComboBox* combo = popups_.at(popup);
    const int index = indexOfTag(*combo, tag);
    if (index < 0) return false;
    auto* view = qobject_cast<QListView*>(combo->view());
    return !view || !view->isRowHidden(index);
}

void URLMonitorWindow::showPopups()
{
    const URLMonitorConfig& config = monitor_.config();
    // The protocol and location settings are booleans, so they are turned into their menu tags
    // before lookup.
    const std::pair<URLMonitorPopup, std::int64_t> selected[] = {
        {URLMonitorPopup::Protocol, protocolTag(config.testProtocolIsPingNotHTTP)},
        {URLMonitorPopup::PrimaryLocation, locationTag(config.primaryURLisOnTheOpenInternet)},
        {URLMonitorPopup::SecondaryLocation, locationTag(config.secondaryURLisOnTheOpenInternet)},
        {URLMonitorPopup::TestInterval, config.testIntervalTag},
        {URLMonitorPopup::RetryInterval, config.retryIntervalTag},
        {URLMonitorPopup::TestDuration, config.testDurationTag},
        {URLMonitorPopup::PrimaryTimeOut, config.primaryTimeOutTag},
        {URLMonitorPopup::SecondaryTimeOut, config.secondaryTimeOutTag},
        {URLMonitorPopup::GraphType, config.graphTypeTag},
    };
    for (const auto& [popup, tag] : selected) {
        QComboBox* combo = popups_.at(popup);
        // The blocker stops addItem and setCurrentIndex from emitting change signals while the
        // selection is copied from the config.
        const QSignalBlocker block(combo);
        int index = indexOfTag(*combo, tag);
        // A stored tag the menu does not list (an older file's) is still shown as what it means.
        if (index < 0) {
            // The added item stays in the menu, so later refreshes find it and add nothing.
            combo->addItem(QString::fromStdString(popupItemText(popup, tag)), QVariant::fromValue<qlonglong>(tag));
            index = combo->count() - 1;
        }
        // The index is set only when it differs, which avoids needless change work on every tick.
        if (combo->currentIndex() != index) combo->setCurrentIndex(index);
    }

    const URLMonitorControls& controls = monitor_.controls();
    setItemVisible(URLMonitorPopup::Protocol, protocolTag(false), controls.httpItemVisible);
    setItemVisible(URLMonitorPopup::Protocol, protocolTag(true), controls.pingItemVisible);
    setItemVisible(URLMonitorPopup::PrimaryLocation, locationTag(true), controls.primaryInternetItemVisible);
    setItemVisible(URLMonitorPopup::PrimaryLocation, locationTag(false), controls.primaryPrivateItemVisible);
    setItemVisible(URLMonitorPopup::SecondaryLocation, locationTag(true), controls.secondaryInternetItemVisible);
    setItemVisible(URLMonitorPopup::SecondaryLocation, locationTag(false), controls.secondaryPrivateItemVisible);
    // The first three test-interval tags (101, 102 and 1) and the first four retry tags (0 to 3)
    // follow one flag, shortIntervalItemsVisible.
    const auto intervals = popupItems(URLMonitorPopup::TestInterval);
    for (std::size_t i = 0; i < kShortTestIntervalItems; ++i)
        setItemVisible(URLMonitorPopup::TestInterval, intervals[i].tag, controls.shortIntervalItemsVisible);
    const auto retries = popupItems(URLMonitorPopup::RetryInterval);
    for (std::size_t i = 0; i < kShortRetryIntervalItems; ++i)
        setItemVisible(URLMonitorPopup::RetryInterval, retries[i].tag, controls.shortIntervalItemsVisible);
    // Both speed graph types follow the single speedGraphItemsVisible flag, so response-time types
    // always stay listed.
    for (auto tag : {GraphTypeTag::SpeedLinear, GraphTypeTag::SpeedLog})
        setItemVisible(URLMonitorPopup::GraphType, static_cast<std::int64_t>(tag), controls.speedGraphItemsVisible);
}

// Redraws every control from the monitor's config and controls. It is called after each action and
// on each timer tick, and does nothing after close.
void URLMonitorWindow::refresh()
{
    if (closed_) return;
    const URLMonitorConfig& config = monitor_.config();
    const URLMonitorControls& controls = monitor_.controls();
    setWindowTitle(QString::fromStdString(controls.windowTitle));

    for (auto [field, text] :
         {std::pair{URLField::Primary, &config.primaryURL}, std::pair{URLField::Secondary, &config.secondaryURL}}) {
        QLineEdit* edit = urlFields_.at(field);
        const QString shown = QString::fromStdString(*text);
        // The text is rewritten only when it differs, so a field being typed in keeps its cursor
        // on an unchanged tick.
        if (edit->text() != shown) edit->setText(shown);
        // Editing is locked through read-only, which still lets the user select and copy the URL.
        edit->setReadOnly(!controls.urlFieldsEditable);
    }
    showPopups();

    const std::pair<URLMonitorCheckBox, bool> checks[] = {
        {URLMonitorCheckBox::Autosave, config.autosaveOn},
        {URLMonitorCheckBox::UniqueURLs, config.uniqueURLs},
        {URLMonitorCheckBox::DisplayHeaderInfo, config.displayHeaderInfo},
        {URLMonitorCheckBox::EmailAlerts, config.emailAlertSendState},
        {URLMonitorCheckBox::MobileAlerts, config.mobileAlertSendState}};
    for (const auto& [box, checked] : checks) {
        // Blocking keeps setChecked from emitting toggled while the boxes mirror the config.
        const QSignalBlocker block(checkBoxes_.at(box));
        checkBoxes_.at(box)->setChecked(checked);
    }
    // The Unique URLs and header boxes share one visibility flag.
    checkBoxes_.at(URLMonitorCheckBox::UniqueURLs)->setVisible(controls.headerAndUniqueURLBoxesVisible);
    checkBoxes_.at(URLMonitorCheckBox::DisplayHeaderInfo)->setVisible(controls.headerAndUniqueURLBoxesVisible);
    for (auto [field, text] : {std::pair{outageAnnouncement_, &config.serverOutageAnnouncement},
                               std::pair{restoreAnnouncement_, &config.serverRestoreAnnouncement}}) {
        const QString shown = QString::fromStdString(*text);
        // setText does not emit textEdited, so mirroring the config never writes back to the
        // monitor.
        if (field->text() != shown) field->setText(shown);
    }

    {
        // The blocker is scoped so it ends before the button's text and the other controls change.
        const QSignalBlocker block(startButton_);
        startButton_->setChecked(controls.startButtonOn);
    }
    startButton_->setText(controls.startButtonOn ? "Stop" : "Start");
    // Request Now follows the monitor's on flag directly, not a field of controls.
    requestNowButton_->setEnabled(monitor_.on);
    countdown_->setText(QString::fromStdString(controls.countdownText));

    progress_->setVisible(controls.progressVisible);
    // The ratio is clamped and mapped onto 1000 steps. Example: 250,000 of 1,000,000 gives a share
    // of 0.25 and a bar value of 250. A value past the maximum shows a full bar.
    if (controls.progressMaximum > 0) {
        progress_->setRange(0, kProgressSteps);
        const double share = std::clamp(controls.progressValue / controls.progressMaximum, 0.0, 1.0);
        progress_->setValue(static_cast<int>(std::lround(share * kProgressSteps)));
    } else {
        // An unknown length: the bar only says that data is arriving.
        progress_->setRange(0, 0);
    }

    // showLog returns early for an unchanged log, so calling it on every tick costs only a
    // comparison.
    activityLog_->showLog(monitor_.activityLog());
    showOutageLog();
    // The graph is drawn again when a sample arrives, not at every refresh.
    const std::size_t samples = monitor_.testResults ? monitor_.testResults->size() : 0;
    if (samples != graphedSamples_) {
        graphedSamples_ = samples;
        graphPanel_->view()->update();
    }
}

void URLMonitorWindow::showOutageLog()
{
    // The graph panel's callback can arrive outside refresh, so this repeats the closed and
    // open-monitor checks itself.
    if (closed_ || (actions_.monitorIsOpen && !actions_.monitorIsOpen())) return;
    // A sample picked on the graph shows its text in place of the log until the log is restored.
    if (const auto& replacement = graphPanel_->graph().outageLogReplacement()) {
        // The runs become one entry: its text is their concatenation, and its colour is the first
        // run's, which insertEntry uses for a line end.
        URLMonitorLogEntry entry;
        entry.runs = *replacement;
        for (const URLMonitorTextRun& run : *replacement) entry.text += run.text;
        if (!replacement->empty()) entry.colorName = replacement->front().colorName;
        outageLog_->showLog({entry});
        return;
    }
    outageLog_->showLog(monitor_.outageLog());
}

RecentConfigurationsPopover& URLMonitorWindow::showRecentConfigurations()
{
    // The popover is created once as a child of the window. Later calls only reload and reposition
    // it.
    if (!recentPopover_) {
        recentPopover_ = new RecentConfigurationsPopover(
            recent_,
            {.apply = [this](std::size_t row) { act([row](urlTester& monitor) { monitor.loadPreviousConfig(row); }); },
             .monitorLocked = [this] { return monitor_.sessionLocked; }},
            this);
    }
    recentPopover_->reload();
    // Placed just below the Recent button with the right edges aligned: x is the button's width
    // minus the popover's width, in button coordinates.
    recentPopover_->move(
        recentButton_->mapToGlobal(QPoint(recentButton_->width() - recentPopover_->width(), recentButton_->height())));
    recentPopover_->show();
    // Focus goes to the table so Return and Delete reach the popover's key filter at once.
    recentPopover_->table()->setFocus();
    return *recentPopover_;
}

void URLMonitorWindow::closeEvent(QCloseEvent* event)
{
    // A close that arrives after tick has already shut the window down is accepted without asking
    // the monitor again.
    if (closed_) {
        event->accept();
        return;
    }
    // Unsaved samples are offered a save first; "Cancel" keeps the window.
    if (!monitor_.windowShouldClose()) {
        // Ignoring the event keeps the window open with the timer still running.
        event->ignore();
        return;
    }
    event->accept();
    // closed_ is set before the closed callback, so any handler the callback triggers returns at
    // once.
    closed_ = true;
    refreshTimer_->stop();
    if (actions_.closed) actions_.closed();
}

void URLMonitorWindow::storeFrame()
{
    // Nothing is stored after close or while the window is hidden, so the monitor keeps the last
    // frame that was on screen.
    if (closed_ || !isVisible()) return;
    const QRect frame = geometry();
    monitor_.setWindowFrame({static_cast<double>(frame.x()), static_cast<double>(frame.y()),
                             static_cast<double>(frame.width()), static_cast<double>(frame.height())});
}

void URLMonitorWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    storeFrame();
}

void URLMonitorWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    storeFrame();
}

}  // namespace vantorel
