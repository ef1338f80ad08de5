#pragma once

#include <QMainWindow>
#include <QRect>
#include <functional>
#include <optional>
#include <string>

#include "connection/ConnectionStateMachine.h"
#include "connection/OutageLog.h"
#include "themes/ColorLookup.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTextEdit;

namespace vantorel {

// The main status panel: status light and text, the connection outage log, and the menus.
class StatusPanel final : public QMainWindow {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> showPreferences;
        std::function<void()> viewDocumentation;
        std::function<void()> emailTechSupport;
        std::function<void()> launchTutorialVideo;
        std::function<void()> quit;
        std::function<void(bool)> setAutoScrollRealtimeGraphs;
        // Called with the frame string whenever the panel moves, except for its first move.
        std::function<void(const std::string&)> frameMoved;
        std::function<void()> exportOutageLog;
        // The network history session file: save under a name, open one, choose the autosave folder.
        std::function<void()> saveNetworkHistorySession;
        std::function<void()> openNetworkHistorySession;
        std::function<void()> askForAutosaveDirectory;
        std::function<void()> showActivityWindow;
        std::function<void()> toggleAnnounceNetworkStatus;
        std::function<void()> toggleWebStatusSounds;
        std::function<void()> togglePingSounds;
        // The Internet connection's alert recipients, in the pop-over beside `anchor`. None: no
        // Alerts button.
        std::function<void(const QWidget* anchor)> showAlerts;
    };

    explicit StatusPanel(Actions actions, const ColorLookup& colors, QWidget* parent = nullptr);

    void showConnectionState(const ConnectionStateDisplay& display);
    void showStatusImage(const std::string& imageName);
    void showOutageLog(const OutageLog& log, const OutageLogEntry* added);
    void showStatusMessage(const std::string& text);
    QString statusMessage() const;
    void setAnnouncementChecks(bool announceNetworkStatus, bool webStatusSounds, bool pingSounds);
    QString statusText() const;
    QString statusImageName() const { return statusImage_; }

    // Puts a traffic graph under the outage log; the panel owns it from then on.
    void addGraph(QWidget* graph);
    void enableFullInterface();
    void place(const std::optional<std::string>& storedFrame);
    void setAutoScrollChecked(bool on);
    QTextEdit* outageLogView() const { return outageLog_; }
    QPushButton* alertsButton() const { return alertsButton_; }
    QMenu* fileMenu() const { return fileMenu_; }
    QMenu* optionsMenu() const { return optionsMenu_; }
    // Takes the theme's colours again; the outage log's text is redrawn by its owner.
    void applyColors();
    QMenu* windowMenu() const { return windowMenu_; }
    // The status item's menu: showing it, and the displayed interface.
    QMenu* statusItemMenu() const { return statusItemMenu_; }

    // The default frame: 585 high, as wide as the larger of 900 and half the screen, against the
    // screen's right edge, keeping the vertical position.
    static QRect defaultFrame(const QRect& screen, int currentTop);
    // "{{x, y}, {w, h}}", the rectangle-string form of the stored frame.
    static std::string frameString(const QRect& frame);
    static std::optional<QRect> parseFrameString(const std::string& text);

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    void buildMenus();
    void insertOutageEntry(const OutageLogEntry& entry, bool atTop);
    Actions actions_;
    const ColorLookup& colors_;
    QString statusImage_;
    // The element the status text is drawn in, kept for a change of theme.
    std::string statusColorName_ = "All Text Labels";
    QAction* announceAction_ = nullptr;
    QAction* webSoundsAction_ = nullptr;
    QAction* pingSoundsAction_ = nullptr;
    QLabel* statusLight_ = nullptr;
    QLabel* statusText_ = nullptr;
    QPushButton* alertsButton_ = nullptr;
    QTextEdit* outageLog_ = nullptr;
    QLabel* statusMessage_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* optionsMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QMenu* statusItemMenu_ = nullptr;
    QAction* autoScrollAction_ = nullptr;
    bool placed_ = false;
    bool firstMoveSeen_ = false;
};

}  // namespace vantorel
