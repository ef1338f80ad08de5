#pragma once

#include <QMainWindow>
#include <functional>
#include <map>

#include "themes/ColorLookup.h"
#include "ui/urlmonitor/URLMonitorPopupItems.h"
#include "urlmonitor/RecentConfigurations.h"
#include "urlmonitor/urlTester.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vantorel {

class RecentConfigurationsPopover;
class URLMonitorLogView;
class URLResponseGraphPanel;

// The alert boxes show the monitor's alert switches; a click opens the alerts pop-over, whose
// switches change them.
enum class URLMonitorCheckBox { Autosave, UniqueURLs, DisplayHeaderInfo, EmailAlerts, MobileAlerts };

// The window of one URL Monitor. Every control sends its action to the monitor, and the window
// draws itself from the monitor's configuration and controls: after each action and every
// countdown period while it is open. It does not own the monitor.
class URLMonitorWindow final : public QMainWindow {
    Q_OBJECT
public:
    struct Actions {
        // The user closed the window: the monitor is to leave its list (which destroys it).
        std::function<void()> closed;
        // Whether the monitor still exists; one closed by someone else ends the refreshes and
        // `monitorGone` runs instead.
        std::function<bool()> monitorIsOpen;
        std::function<void()> monitorGone;
        // Opens the alerts pop-over on this monitor beside `anchor`; `desiredTab` 1 for the
        // e-mail box, 0 for the mobile one. None: the alert boxes are hidden.
        std::function<void(int desiredTab, const QWidget* anchor)> showAlerts;
    };

    URLMonitorWindow(urlTester& monitor, RecentConfigurations& recent, const ColorLookup& colors, Actions actions,
                     QWidget* parent = nullptr);
    ~URLMonitorWindow() override;

    urlTester& monitor() const { return monitor_; }
    // Draws the window from the monitor.
    void refresh();
    // Takes the theme's colours and draws the logs again in them.
    void applyColors();
    // The recent configurations pop-over, shown below its button.
    RecentConfigurationsPopover& showRecentConfigurations();

    QLineEdit* urlField(URLField field) const;
    QComboBox* popup(URLMonitorPopup popup) const { return popups_.at(popup); }
    // Whether the item with this tag is offered in the pop-up's menu.
    bool popupItemVisible(URLMonitorPopup popup, std::int64_t tag) const;
    QCheckBox* checkBox(URLMonitorCheckBox box) const { return checkBoxes_.at(box); }
    QLineEdit* outageAnnouncementField() const { return outageAnnouncement_; }
    QLineEdit* restoreAnnouncementField() const { return restoreAnnouncement_; }
    QPushButton* startButton() const { return startButton_; }
    QPushButton* requestNowButton() const { return requestNowButton_; }
    QLabel* countdownLabel() const { return countdown_; }
    QProgressBar* progressBar() const { return progress_; }
    URLMonitorLogView* activityLogView() const { return activityLog_; }
    URLMonitorLogView* outageLogView() const { return outageLog_; }
    QWidget* responseGraphArea() const { return graphArea_; }
    URLResponseGraphPanel* responseGraph() const { return graphPanel_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildControls();
    QComboBox* addPopup(URLMonitorPopup popup, void (urlTester::*action)(std::int64_t));
    QCheckBox* addCheckBox(URLMonitorCheckBox box, const QString& text, void (urlTester::*action)(bool));
    QCheckBox* addAlertBox(URLMonitorCheckBox box, const QString& text, int desiredTab);
    QLineEdit* addURLField(URLField field);
    // Runs a user action on the monitor and draws the outcome.
    void act(const std::function<void(urlTester&)>& action);
    void tick();
    void showPopups();
    void setItemVisible(URLMonitorPopup popup, std::int64_t tag, bool visible);
    void storeFrame();
    void applyWindowColors();
    void showOutageLog();

    urlTester& monitor_;
    RecentConfigurations& recent_;
    const ColorLookup& colors_;
    Actions actions_;
    bool closed_ = false;
    // A URL field edited since its location was last asked.
    std::map<URLField, bool> edited_;
    std::map<URLField, QLineEdit*> urlFields_;
    std::map<URLMonitorPopup, QComboBox*> popups_;
    std::map<URLMonitorCheckBox, QCheckBox*> checkBoxes_;
    QLineEdit* outageAnnouncement_ = nullptr;
    QLineEdit* restoreAnnouncement_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* requestNowButton_ = nullptr;
    QPushButton* recentButton_ = nullptr;
    QLabel* countdown_ = nullptr;
    QProgressBar* progress_ = nullptr;
    URLMonitorLogView* activityLog_ = nullptr;
    URLMonitorLogView* outageLog_ = nullptr;
    QWidget* graphArea_ = nullptr;
    URLResponseGraphPanel* graphPanel_ = nullptr;
    std::size_t graphedSamples_ = 0;
    RecentConfigurationsPopover* recentPopover_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
};

}  // namespace vantorel
