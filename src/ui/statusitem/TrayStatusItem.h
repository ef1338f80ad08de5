#pragma once

#include <QImage>
#include <QObject>
#include <functional>
#include <memory>

#include "app/StatusItem.h"
#include "traffic/StatusMenuModel.h"
#include "ui/statusitem/StatusMenuMirror.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vantorel {

// The status item on a Linux desktop: a tray icon whose image is painted from the core's layout,
// with the interface menu. The status panel's "Status Item" menu carries the same interface items
// and the item that shows or hides the tray icon; where the desktop has no tray it says so, and
// choosing the displayed interface works from there alone. Main thread only.
class TrayStatusItem final : public QObject, public StatusItemView {
public:
    struct Actions {
        std::function<void(std::int64_t tag)> chooseInterface;
        std::function<void()> toggleStatusItem;
        std::function<void()> showStatusPanel;
        std::function<void()> quit;
    };

    // `panelMenu` is the status panel's menu for the item; `trayAvailable` whether the desktop
    // has a tray (asked of the desktop by the program, set by tests).
    TrayStatusItem(const StatusMenuModel& model, QMenu& panelMenu, bool trayAvailable, Actions actions);
    ~TrayStatusItem() override;

    static bool desktopHasTray();
    static constexpr const char* kNoTrayText = "No status item: this desktop has no system tray";

    bool trayAvailable() const { return trayAvailable_; }
    // The model's items changed: both menus follow.
    void statusMenuChanged();

    // The tray icon while the item is shown, its menu, and the last image given to it.
    QSystemTrayIcon* trayIcon() const { return trayIcon_.get(); }
    QMenu* trayMenu() const { return trayMenu_.get(); }
    const QImage& image() const { return image_; }
    // How often the tray was given a new image.
    int iconUpdates() const { return iconUpdates_; }
    QAction* toggleAction() const { return toggleAction_; }
    const StatusMenuMirror& panelMirror() const { return *panelMirror_; }

    // StatusItemView
    double menuBarHeight() const override;
    TextSize measureText(StatusItemFont font, std::string_view text) const override;
    void createStatusItem() override;
    void removeStatusItem() override;
    void showStatusItemImage(const StatusItemImage& image) override;
    void setStatusMenuStateChecked(bool shown) override;

private:
    const StatusMenuModel& model_;
    bool trayAvailable_;
    Actions actions_;
    QAction* toggleAction_ = nullptr;  // owned by the panel's menu
    StatusMenuMirror* panelMirror_ = nullptr;  // owned by the panel's menu
    std::unique_ptr<QMenu> trayMenu_;
    StatusMenuMirror* trayMirror_ = nullptr;  // owned by the tray menu
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    QImage image_;
    int iconUpdates_ = 0;
};

}  // namespace vantorel
