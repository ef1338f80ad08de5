/*
 * Keeps one URLMonitorWindow per monitor of the list and wires the File and Window menus to them.
 * Windows come from addWindow, called by openNewMonitor or by syncWithList, which a timer runs
 * once per countdown period and which opening a session or the Window menu also runs. A window
 * leaves when the user closes it (windowClosed then closes its monitor in the list) or when a sync
 * finds its monitor no longer listed. Windows are held by raw pointer in windows_ and matched to
 * monitors by address; lastActive_ follows activation through the event filter, so File menu
 * actions still find a target when no monitor window has focus.
 */
#include "ui/urlmonitor/URLMonitorWindows.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>

#include "traffic/NetworkHistoryFile.h"
#include "ui/graphs/URLResponseGraphPanel.h"
#include "ui/urlmonitor/URLMonitorWindow.h"

namespace vantorel {

namespace {
// Marks the Window menu entries this object put there, so a refill replaces only those.
constexpr const char* kMonitorEntryProperty = "urlMonitorEntry";
}  // namespace

URLMonitorWindows::URLMonitorWindows(URLMonitorList& list, Dialogs& dialogs, const ColorLookup& colors,
                                     std::function<std::optional<std::filesystem::path>()> sessionFolder)
    : list_(list), dialogs_(dialogs), colors_(colors), sessionFolder_(std::move(sessionFolder))
{
    // The controller opens monitors too (sessions reopened with the network history); they get
    // their windows here.
    auto* timer = new QTimer(this);
    // QTimer takes milliseconds, so the countdown interval in seconds is scaled by 1000.
    timer->setInterval(static_cast<int>(urlTester::kCountdownInterval * 1000));
    connect(timer, &QTimer::timeout, this, [this] { syncWithList(); });
    timer->start();
}

URLMonitorWindows::~URLMonitorWindows()
{
    // The windows go without closing: their monitors stay in the list, which outlives them.
    for (URLMonitorWindow* window : windows_) delete window;
}

bool URLMonitorWindows::listed(const urlTester* monitor) const
{
    // Compares addresses only and never dereferences `monitor`, so it may be called with a monitor
    // that has already been destroyed.
    return std::any_of(list_.monitors().begin(), list_.monitors().end(),
                       [monitor](const auto& entry) { return entry.get() == monitor; });
}

URLMonitorWindow& URLMonitorWindows::addWindow(urlTester& monitor)
{
    // The callbacks capture the address rather than the reference, so `closed` and `monitorIsOpen`
    // only compare it with the list and never touch a monitor that is gone.
    const urlTester* key = &monitor;
    std::function<void(int, const QWidget*)> showAlerts;
    // Without an opener the window gets an empty `showAlerts`, which leaves its alert boxes
    // hidden.
    if (alertsOpener_)
        showAlerts = [this, &monitor](int desiredTab, const QWidget* anchor) {
            alertsOpener_(monitor, desiredTab, anchor);
        };
    auto* window = new URLMonitorWindow(monitor, list_.recentConfigurations(), colors_,
                                        {.closed = [this, key] { windowClosed(key); },
                                         .monitorIsOpen = [this, key] { return listed(key); },
                                         .monitorGone = [this] { syncWithList(); },
                                         .showAlerts = std::move(showAlerts)});
    // Lets eventFilter see this window's WindowActivate events to keep lastActive_ current.
    window->installEventFilter(this);
    windows_.push_back(window);
    // A new window counts as the most recently active one until another is activated.
    lastActive_ = window;
    // Each monitor window carries the same File and Window items as the status panel.
    QMenu* fileMenu = window->menuBar()->addMenu("File");
    QMenu* windowMenu = window->menuBar()->addMenu("Window");
    addMenuItems(*fileMenu, *windowMenu);
    window->show();
    window->raise();
    window->activateWindow();
    // The first window enables the monitor-dependent File items.
    enableFileItems();
    return *window;
}

void URLMonitorWindows::windowClosed(const urlTester* monitor)
{
    // If a sync has already dropped this window, only the list entry is closed below.
    const auto it = std::find_if(windows_.begin(), windows_.end(),
                                 [monitor](URLMonitorWindow* window) { return &window->monitor() == monitor; });
    if (it != windows_.end()) {
        // Deleted once the close event that got here has returned.
        (*it)->deleteLater();
        windows_.erase(it);
    }
    // Searches the list for its own entry to hand to closeMonitor; a monitor no longer listed is
    // left alone, and the loop stops at once because closeMonitor changes the list it walks.
    for (const auto& entry : list_.monitors()) {
        if (entry.get() == monitor) {
            list_.closeMonitor(*entry);
            break;
        }
    }
    enableFileItems();
}

void URLMonitorWindows::applyColors()
{
    for (URLMonitorWindow* window : windows_) window->applyColors();
}

void URLMonitorWindows::syncWithList()
{
    // Windows whose monitor left the list go first: a new monitor may reuse an old address.
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (listed(&(*it)->monitor())) {
            ++it;
            continue;
        }
        (*it)->deleteLater();
        it = windows_.erase(it);
    }
    // A monitor the controller opened gets its window here, shown and raised, within one period.
    for (const auto& entry : list_.monitors()) {
        const bool hasWindow = std::any_of(windows_.begin(), windows_.end(),
                                           [&](URLMonitorWindow* window) { return &window->monitor() == entry.get(); });
        if (!hasWindow) addWindow(*entry);
    }
    enableFileItems();
}

URLMonitorWindow& URLMonitorWindows::openNewMonitor()
{
    // Without this sync, a stale window at an address the new monitor reuses would survive later
    // syncs as a second window on that monitor.
    syncWithList();
    return addWindow(list_.newMonitor());
}

void URLMonitorWindows::openSavedSession()
{
    FileRequest request;
    request.title = "Open URL Monitor Session";
    request.extensions = {"vrms"};
    // The callback may be empty or may return no folder; either leaves the panel's start location
    // unset.
    if (sessionFolder_)
        if (auto folder = sessionFolder_()) request.proposedPath = *folder;
    const std::optional<std::filesystem::path> path = dialogs_.runOpenPanel(request);
    if (!path) return;
    list_.loadMonitorFromSavedSessionURL(fileURLStringForPath(*path), true, true);
    // Closing empty monitors can remove monitors that have windows; the sync after it drops those
    // windows and adds one for the loaded session.
    list_.closeEmptyMonitors();
    syncWithList();
}

URLMonitorWindow* URLMonitorWindows::activeWindow() const
{
    // A focused window wins; otherwise lastActive_, but only while it is still in windows_, since
    // a window already removed and awaiting deleteLater still exists.
    for (URLMonitorWindow* window : windows_)
        if (window->isActiveWindow()) return window;
    if (lastActive_ && std::find(windows_.begin(), windows_.end(), lastActive_.data()) != windows_.end())
        return lastActive_.data();
    return nullptr;
}

// Returns a copy, so callers may keep it while windows open or close.
std::vector<URLMonitorWindow*> URLMonitorWindows::windows() const { return windows_; }

void URLMonitorWindows::saveActiveSession()
{
    if (URLMonitorWindow* window = activeWindow()) {
        window->monitor().saveSession();
        // Redrawn so the window shows the outcome of the save.
        window->refresh();
    }
}

void URLMonitorWindows::exportTestResultsAsCSV()
{
    if (URLMonitorWindow* window = activeWindow()) window->monitor().exportTestResultsAsCSV();
}

void URLMonitorWindows::exportWebOutageLog()
{
    if (URLMonitorWindow* window = activeWindow()) window->monitor().exportWebOutageLog();
}

void URLMonitorWindows::exportResponseGraph()
{
    URLMonitorWindow* window = activeWindow();
    if (!window) return;
    FileRequest request;
    request.title = "Export URL Response Graph as PDF";
    // Just a file name when no session folder is available.
    request.proposedPath = "URL Response Graph.pdf";
    if (auto folder = sessionFolder_()) request.proposedPath = *folder / "URL Response Graph.pdf";
    request.extensions = {"pdf"};
    const std::optional<std::filesystem::path> path = dialogs_.runSavePanel(request);
    if (!path) return;
    std::string error;
    // On failure exportPdf fills `error`, which becomes the alert's informative text.
    if (!window->responseGraph()->exportPdf(*path, &error)) {
        AlertRequest alert;
        alert.messageText = "The graph could not be exported.";
        alert.informativeText = error;
        alert.buttons = {"OK"};
        dialogs_.runModalAlert(alert);
    }
}

bool URLMonitorWindows::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        // Only windows this object tracks can become lastActive_; the event is passed on
        // unchanged.
        for (URLMonitorWindow* window : windows_)
            if (window == watched) lastActive_ = window;
    }
    return QObject::eventFilter(watched, event);
}

void URLMonitorWindows::enableFileItems()
{
    // An item whose menu died with its window is nulled by its QPointer and pruned before use.
    std::erase_if(monitorItems_, [](const QPointer<QAction>& action) { return action.isNull(); });
    for (const QPointer<QAction>& action : monitorItems_) action->setEnabled(!windows_.empty());
}

void URLMonitorWindows::addMenuItems(QMenu& fileMenu, QMenu& windowMenu)
{
    // The monitor items go first, ahead of whatever the menu already holds.
    QAction* before = fileMenu.actions().isEmpty() ? nullptr : fileMenu.actions().front();
    auto add = [&](const char* title) {
        auto* item = new QAction(title, &fileMenu);
        fileMenu.insertAction(before, item);
        return item;
    };
    connect(add("New URL Monitor"), &QAction::triggered, this, [this] { openNewMonitor(); });
    connect(add("Open Saved Session…"), &QAction::triggered, this, [this] { openSavedSession(); });
    const std::pair<const char*, void (URLMonitorWindows::*)()> monitorItems[] = {
        {"Save Session", &URLMonitorWindows::saveActiveSession},
        {"Export Test Results as CSV…", &URLMonitorWindows::exportTestResultsAsCSV},
        {"Export Web Outage Log…", &URLMonitorWindows::exportWebOutageLog},
    };
    for (const auto& [title, action] : monitorItems) {
        QAction* item = add(title);
        // The member function pointer is captured by value, so each item calls its own action.
        connect(item, &QAction::triggered, this, [this, action] { (this->*action)(); });
        monitorItems_.emplace_back(item);
    }
    QAction* exportGraph = add("Export URL Response Graph as PDF…");
    connect(exportGraph, &QAction::triggered, this, [this] { exportResponseGraph(); });
    monitorItems_.emplace_back(exportGraph);
    // A separator goes in only when the menu already had items to set apart.
    if (before) fileMenu.insertSeparator(before);
    enableFileItems();

    QMenu* menu = &windowMenu;
    // Connected with `this` as context, so the refill stops when either this object or the menu is
    // destroyed.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillWindowMenu(*menu); });
}

void URLMonitorWindows::fillWindowMenu(QMenu& menu)
{
    // Syncing first makes the entries match the list as it is now.
    syncWithList();
    for (QAction* action : menu.actions()) {
        // Only entries tagged by this object are removed; other Window menu items stay.
        if (action->property(kMonitorEntryProperty).toBool()) {
            menu.removeAction(action);
            action->deleteLater();
        }
    }
    for (URLMonitorWindow* window : windows_) {
        const std::string& title = window->monitor().controls().windowTitle;
        // An empty window title falls back to a generic label.
        QAction* entry = menu.addAction(title.empty() ? QString("URL Monitor") : QString::fromStdString(title));
        entry->setProperty(kMonitorEntryProperty, true);
        // Guarded so an entry triggered after its window was deleted does nothing.
        QPointer<URLMonitorWindow> target = window;
        connect(entry, &QAction::triggered, this, [target] {
            if (!target) return;
            target->show();
            target->raise();
            target->activateWindow();
        });
    }
}

}  // namespace vantorel
