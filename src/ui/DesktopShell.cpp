/*
 * Builds and wires the desktop interface around the application controller: the status panel,
 * preferences tabs, URL monitor windows, tray item, traffic graphs and on-demand windows. It also
 * answers the controller's MainInterface calls, mostly by forwarding them to the panel. Menu
 * actions are inserted at positions relative to existing items, and each one calls the controller
 * or opens a window. Secondary windows are created on first use and kept. Quitting goes through a
 * guarded quit(), and the destructor detaches what the controller holds before the windows are
 * destroyed.
 */
#include "ui/DesktopShell.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>

#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "ui/GeneralPreferencesTab.h"
#include "ui/alerts/AlertsPopover.h"
#include "ui/alerts/AlertsPreferencesTab.h"
#include "ui/regimes/TestRegimeTab.h"
#include "ui/routers/SnmpWindow.h"
#include "ui/routers/UPnPWindow.h"
#include "ui/themes/ColorThemeEditorWindow.h"

namespace vantorel {

namespace {

// Tells the shell when a window closes; the close itself goes ahead.
class CloseWatcher final : public QObject {
public:
    // The watcher's parent is the watched object, so the two are destroyed together.
    CloseWatcher(QObject* watched, std::function<void()> closed) : QObject(watched), closed_(std::move(closed))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning false lets the close go ahead. The callback runs on every Close event,
        // including repeated ones.
        if (event->type() == QEvent::Close) closed_();
        return false;
    }

private:
    std::function<void()> closed_;
};

}  // namespace

// controller_ is built before panel_, and the panel's actions capture `this` to call the
// controller later.
DesktopShell::DesktopShell(Platform& platform, Settings& settings, connectionStatus::Options options,
                           std::function<void()> quitApplication, bool trayAvailable)
    : settings_(settings), quitApplication_(std::move(quitApplication)),
      controller_(platform, settings, *this, std::move(options)),
      panel_(panelActions(), controller_.colorThemes())
{
    generalTab_ = new GeneralPreferencesTab(controller_);
    preferencesWindow_.addTab(generalTab_, "General");
    preferencesWindow_.addTab(new TestRegimeTab(controller_.connectionTestCenter()), "Test Regime");
    preferencesWindow_.addTab(new AlertsPreferencesTab(settings_), "Alerts");
    // Detached again in the destructor, before the tab is destroyed.
    controller_.setPreferencesView(generalTab_);
    // The initial checkmarks come from the controller's current settings.
    showAnnouncementChecks();
    new CloseWatcher(&panel_, [this] { statusPanelClosed(); });  // owned by the panel
    // The autosave directory is read through a lambda each time, so later changes are picked up.
    urlMonitorWindows_ = std::make_unique<URLMonitorWindows>(
        controller_.urlMonitors(), platform.dialogs, controller_.colorThemes(),
        [this] { return controller_.historySession().autosaveDirectoryURL; });
    closingMonitors_ = std::make_unique<ClosingMonitorWatcher>(controller_.mobileNotificationsVC());
    closingMonitorsHandle_ = controller_.urlMonitors().addObserver(*closingMonitors_);
    // Monitor windows open the same single popover as the status panel.
    urlMonitorWindows_->setAlertsOpener([this](urlTester& monitor, int desiredTab, const QWidget* anchor) {
        showAlerts(monitor, desiredTab, anchor);
    });
    urlMonitorWindows_->addMenuItems(*panel_.fileMenu(), *panel_.windowMenu());
    QMenu& optionsMenu = *panel_.optionsMenu();
    auto* themes = new QAction("Color Themes…", &optionsMenu);
    QObject::connect(themes, &QAction::triggered, &panel_, [this] { showColorThemeEditor(); });
    // Beside Preferences, the first item.
    optionsMenu.insertAction(optionsMenu.actions().value(1), themes);
    // The router windows follow the colour themes.
    QAction* afterThemes = optionsMenu.actions().value(2);
    auto* snmp = new QAction("SNMP Router Monitoring…", &optionsMenu);
    QObject::connect(snmp, &QAction::triggered, &panel_, [this] { showSnmpWindow(); });
    optionsMenu.insertAction(afterThemes, snmp);
    auto* upnp = new QAction("UPnP Router Monitoring…", &optionsMenu);
    QObject::connect(upnp, &QAction::triggered, &panel_, [this] { showUPnPWindow(); });
    optionsMenu.insertAction(afterThemes, upnp);
    // The listener handle is reset in the destructor before the windows it repaints are destroyed.
    themeChanges_ = controller_.colorThemes().addChangeListener([this] { updateUIColors(); });
    attachStatusItem(trayAvailable);
    attachTrafficGraphs(platform);
}

void DesktopShell::attachTrafficGraphs(Platform& platform)
{
    realtimeGraph_ = new RealtimeGraphPanel(controller_.traffic(), controller_.realtimeGraph,
                                            [this] { return controller_.graphIsLogType(); }, controller_.colorThemes());
    panel_.addGraph(realtimeGraph_);
    // `platform` is captured by reference, so the Platform passed to the constructor must outlive
    // the graph. The members left empty leave those hooks unset.
    HistoryGraphContext context{
        .now = [&platform] { return platform.runLoop.now().timeIntervalSinceReferenceDate(); },
        .logScale = [this] { return controller_.graphIsLogType(); },
        .use12HourTimeFormat = [this] { return controller_.use12HourTimeFormat(); },
        .outageEvents = [this]() -> const pl::Array& { return controller_.networkOutageLogEvents; },
        .sleepWakeTimes = [this]() -> const pl::Array& { return controller_.sleepWakeTimes; },
        .zoom = [this] { return controller_.peaksGraphYScaleZoomFactor; },
        .setZoom = [this](double zoom) { controller_.peaksGraphYScaleZoomFactor = zoom; },
        .invertInOut = {},
        .sampleSelected = {},
        .beep = {},
    };
    historyGraph_ = new HistoryGraphPanel(controller_.traffic(), std::move(context), controller_.colorThemes());
    panel_.addGraph(historyGraph_);

    QMenu& fileMenu = *panel_.fileMenu();
    auto* exportGraph = new QAction("Export Network History Graph as PDF…", &fileMenu);
    QObject::connect(exportGraph, &QAction::triggered, &panel_, [this, &platform] { exportNetworkHistoryGraph(platform); });
    // After the outage log's export.
    const QList<QAction*> items = fileMenu.actions();
    QAction* before = nullptr;
    // The export goes before the item after the outage-log export. If several items match, the
    // last match wins. If that export is last or absent, `before` stays null and the item is
    // appended. For example, [Save, Export Connection Outage Log…, Quit] gets the graph export
    // before Quit.
    for (qsizetype i = 0; i + 1 < items.size(); ++i)
        if (items[i]->text().startsWith("Export Connection Outage Log")) before = items[i + 1];
    fileMenu.insertAction(before, exportGraph);
}

void DesktopShell::exportNetworkHistoryGraph(Platform& platform)
{
    FileRequest request;
    request.title = "Export Network History Graph as PDF";
    request.proposedPath = platform.files.layout().documentsDirectory / "Network History Graph.pdf";
    request.extensions = {"pdf"};
    const auto path = platform.dialogs.runSavePanel(request);
    // Cancelling the save panel does nothing.
    if (!path) return;
    std::string error;
    // A failed export is only logged; the user sees no message.
    if (!historyGraph_->exportPdf(*path, &error)) platform.log.warning("history graph export failed: " + error);
}

void DesktopShell::attachStatusItem(bool trayAvailable)
{
    TrafficMonitor& traffic = controller_.traffic();
    trayItem_ = std::make_unique<TrayStatusItem>(
        traffic.statusMenu(), *panel_.statusItemMenu(), trayAvailable,
        TrayStatusItem::Actions{
            .chooseInterface = [this](std::int64_t tag) { controller_.traffic().chooseNICforStatusMenu(tag); },
            .toggleStatusItem = [this] { controller_.toggleStatusMenu(); },
            .showStatusPanel = [this] { showNetworkStatusPanel(); },
            .quit = [this] { quit(); }});
    // Cleared in the destructor before trayItem_ is destroyed.
    traffic.statusMenu().onChange = [this] { trayItem_->statusMenuChanged(); };
    // Without a tray nothing is drawn; the panel's menu still chooses the displayed interface.
    if (trayAvailable) controller_.statusItem().setView(trayItem_.get());
}

// First the pointers the controller and the traffic monitor hold into this shell are cleared, then
// the windows are destroyed in a fixed order.
DesktopShell::~DesktopShell()
{
    controller_.setPreferencesView(nullptr);
    controller_.statusItem().setView(nullptr);
    controller_.traffic().statusMenu().onChange = nullptr;
    trayItem_.reset();
    themeChanges_.reset();
    themeEditorWindow_.reset();
    snmpWindow_.reset();
    upnpWindow_.reset();
    alertsPopover_.reset();
    closingMonitorsHandle_.reset();
    urlMonitorWindows_.reset();
    activityWindow_.reset();
}

StatusPanel::Actions DesktopShell::panelActions()
{
    return {
        .showPreferences = [this] { controller_.showPrefsWindow(); },
        .viewDocumentation = [this] { controller_.viewDocumentation(); },
        .emailTechSupport = [this] { controller_.emailTechSupport(); },
        .launchTutorialVideo = [this] { controller_.launchTutorialVideo(); },
        .quit = [this] { quit(); },
        .setAutoScrollRealtimeGraphs = [this](bool) { controller_.toggleAutoScrollRealtimeGraphs(); },
        .frameMoved =
            [this](const std::string& frame) { settings_.setString(Setting::NetworkStatusPanelLocation, frame); },
        .exportOutageLog = [this] { controller_.exportNetworkOutageLog(); },
        .saveNetworkHistorySession = [this] { controller_.historySession().saveNetworkHistorySession(); },
        .openNetworkHistorySession = [this] { controller_.historySession().openNetworkHistorySession(); },
        .askForAutosaveDirectory = [this] { controller_.historySession().askForAutosaveDirectory(); },
        .showActivityWindow = [this] { showActivityWindow(); },
        .toggleAnnounceNetworkStatus =
            [this] {
                // The checkmarks are re-read after each toggle so they match the controller's
                // state.
                controller_.toggleAnnounceNetworkStatus();
                showAnnouncementChecks();
            },
        .toggleWebStatusSounds =
            [this] {
                controller_.toggleWebStatusSounds();
                showAnnouncementChecks();
            },
        .togglePingSounds =
            [this] {
                controller_.togglePingSounds();
                showAnnouncementChecks();
            },
        // The Internet connection only sends restore e-mails: the e-mail segment.
        .showAlerts = [this](const QWidget* anchor) { showAlerts(controller_, 1, anchor); },
    };
}

void DesktopShell::start()
{
    // The panel is the connection's context, so the connection ends when the panel is destroyed.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &panel_, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) activate();
    });
    controller_.applicationDidFinishLaunching();
}

void DesktopShell::quit()
{
    // Quit can come from the panel menu, the tray or a panel close; only the first call runs the
    // shutdown.
    if (quitting_) return;
    quitting_ = true;
    controller_.applicationShouldTerminate();
    // The quit callback may be empty.
    if (quitApplication_) quitApplication_();
}

void DesktopShell::activate()
{
    // Activations before startup has finished are ignored.
    if (controller_.startupFinished()) controller_.applicationDidBecomeActive();
}

void DesktopShell::statusPanelClosed()
{
    // Without a tray item, closing the panel quits the application. With one, the application
    // keeps running and the tray's showStatusPanel action brings the panel back.
    if (!hasTrayItem()) quit();
}

void DesktopShell::showActivityWindow()
{
    // The window is created on first use and kept after it is closed; it loads the whole log when
    // it is built.
    if (!activityWindow_)
        activityWindow_ = std::make_unique<ActivityWindow>(controller_.activityLog(), controller_.colorThemes());
    activityWindow_->show();
    activityWindow_->raise();
}

void DesktopShell::showColorThemeEditor()
{
    if (!themeEditorWindow_) themeEditorWindow_ = std::make_unique<ColorThemeEditorWindow>(controller_.colorThemeEditor());
    themeEditorWindow_->bringToFront();
}

void DesktopShell::showSnmpWindow()
{
    if (!snmpWindow_) snmpWindow_ = std::make_unique<SnmpWindow>(controller_.snmpManager());
    snmpWindow_->bringToFront();
}

void DesktopShell::showUPnPWindow()
{
    if (!upnpWindow_) upnpWindow_ = std::make_unique<UPnPWindow>(controller_.upnpManager());
    upnpWindow_->bringToFront();
}

void DesktopShell::showAlerts(AlertOwner& owner, int desiredTab, const QWidget* anchor)
{
    // One popover is shared by the Internet connection and every URL monitor; openFor retargets
    // it.
    if (!alertsPopover_) alertsPopover_ = std::make_unique<AlertsPopover>(controller_.mobileNotificationsVC());
    alertsPopover_->openFor(owner, desiredTab, anchor);
}

void DesktopShell::ClosingMonitorWatcher::monitorClosed(const urlTester& monitor)
{
    // If the closing monitor owns the popover, the popover forgets it, so it no longer refers to a
    // closed monitor.
    if (AlertOwner* current = alerts_.currentDelegate(); current == &monitor) alerts_.forgetOwner(*current);
}

void DesktopShell::updateUIColors()
{
    panel_.applyColors();
    controller_.generateOutageLog();
    // Windows not yet opened are skipped; the activity window applies the colours when it is
    // built.
    if (activityWindow_) activityWindow_->applyColors();
    urlMonitorWindows_->applyColors();
    if (realtimeGraph_) realtimeGraph_->markNeedsDisplay();
    if (historyGraph_) historyGraph_->markNeedsDisplay();
    // The tray image joins here once it exists.
}

void DesktopShell::showAnnouncementChecks()
{
    panel_.setAnnouncementChecks(controller_.announceNetworkStatus(), controller_.webStatusSounds(),
                                 controller_.pingSounds());
}

// --- MainInterface --------------------------------------------------------------------------------

void DesktopShell::enableFullInterface() { panel_.enableFullInterface(); }

void DesktopShell::showNetworkStatusPanel()
{
    panel_.show();
    panel_.raise();
    panel_.activateWindow();
}

void DesktopShell::placeNetworkStatusPanel(const std::optional<std::string>& storedFrame) { panel_.place(storedFrame); }

// Only the graphs repaint: the rest of the panel redraws itself when its contents change.
void DesktopShell::markRealtimeGraphNeedsDisplay()
{
    if (realtimeGraph_) realtimeGraph_->markNeedsDisplay();
}

void DesktopShell::markHistoryGraphNeedsDisplay()
{
    if (historyGraph_) historyGraph_->markNeedsDisplay();
}

void DesktopShell::showAutoScrollRealtimeGraphs(bool on) { panel_.setAutoScrollChecked(on); }

void DesktopShell::showPreferencesWindow() { preferencesWindow_.bringToFront(); }

void DesktopShell::showConnectionState(const ConnectionStateDisplay& display) { panel_.showConnectionState(display); }

void DesktopShell::showStatusImage(const std::string& imageName) { panel_.showStatusImage(imageName); }

void DesktopShell::outageLogChanged(const OutageLog& log, const OutageLogEntry* added)
{
    panel_.showOutageLog(log, added);
}

void DesktopShell::showStatusMessage(const std::string& text) { panel_.showStatusMessage(text); }

// The URL Monitor windows enable their File menu items themselves, from the window in front.
void DesktopShell::activateSaveSessionMenuItem() {}

void DesktopShell::enableFileMenuItemsForLoadedURLMonitors(bool) {}

// Only reached after Quit was chosen, so the quit sequence has run and this ends the event loop.
void DesktopShell::terminateApplication()
{
    // quitting_ is not checked here; this simply ends the event loop through the same callback.
    if (quitApplication_) quitApplication_();
}

}  // namespace vantorel
