#pragma once

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Dialogs.h"
#include "themes/ColorLookup.h"
#include "urlmonitor/URLMonitorList.h"

class QAction;
class QMenu;
class QWidget;

namespace vantorel {

class URLMonitorWindow;

// The windows of the open URL Monitors: one per monitor of the list, the File menu's monitor
// items and the Window menu's entries. The list stays the controller's; monitors that others open
// or close (sessions reopened at launch, empty monitors closed after an open) get or lose their
// windows at the next sync, which runs every countdown period. Main thread only.
class URLMonitorWindows final : public QObject {
    Q_OBJECT
public:
    // `sessionFolder` proposes where the open panel starts (the autosave folder when there is one).
    URLMonitorWindows(URLMonitorList& list, Dialogs& dialogs, const ColorLookup& colors,
                      std::function<std::optional<std::filesystem::path>()> sessionFolder = {});
    ~URLMonitorWindows() override;
    URLMonitorWindows(const URLMonitorWindows&) = delete;
    URLMonitorWindows& operator=(const URLMonitorWindows&) = delete;

    // File menu actions.
    URLMonitorWindow& openNewMonitor();
    // The open panel for a session file; its monitor opens with its data and does not start.
    void openSavedSession();
    // Save Session and the exports act on the monitor of the active monitor window (the one
    // most recently active when no monitor window is).
    void saveActiveSession();
    void exportTestResultsAsCSV();
    void exportWebOutageLog();
    // The active window's response graph as a PDF file where the user says.
    void exportResponseGraph();

    // A window for every monitor of the list that has none, and none for monitors that left it.
    void syncWithList();
    URLMonitorWindow* activeWindow() const;
    std::vector<URLMonitorWindow*> windows() const;
    // Every window takes the theme's colours.
    void applyColors();
    // How a monitor window's alert boxes open the alerts pop-over; windows made before this have
    // no alert boxes.
    using AlertsOpener = std::function<void(urlTester& monitor, int desiredTab, const QWidget* anchor)>;
    void setAlertsOpener(AlertsOpener opener) { alertsOpener_ = std::move(opener); }

    // Adds the URL Monitor items to the File menu and keeps one Window menu entry per open
    // monitor (filled each time the menu opens). The menus may belong to any window.
    void addMenuItems(QMenu& fileMenu, QMenu& windowMenu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    URLMonitorWindow& addWindow(urlTester& monitor);
    void windowClosed(const urlTester* monitor);
    bool listed(const urlTester* monitor) const;
    void fillWindowMenu(QMenu& menu);
    void enableFileItems();

    URLMonitorList& list_;
    Dialogs& dialogs_;
    const ColorLookup& colors_;
    std::function<std::optional<std::filesystem::path>()> sessionFolder_;
    AlertsOpener alertsOpener_;
    std::vector<URLMonitorWindow*> windows_;
    QPointer<URLMonitorWindow> lastActive_;
    // File menu items that need a monitor window to act on.
    std::vector<QPointer<QAction>> monitorItems_;
};

}  // namespace vantorel
