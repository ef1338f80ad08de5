/*
 * Connects the core's status item interface to a Qt system tray icon. The constructor adds entries
 * to the panel menu: a note when there is no tray, the show or hide toggle, and an interface
 * section kept in line by a mirror. It also builds the tray's own menu with a second mirror. Both
 * mirrors share one callback that forwards to chooseInterface. The tray icon exists only between
 * createStatusItem and removeStatusItem. Without it, images are ignored, and an image identical to
 * the last one sent is skipped.
 */
#include "ui/statusitem/TrayStatusItem.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "ui/statusitem/StatusItemPainter.h"

namespace vantorel {

TrayStatusItem::TrayStatusItem(const StatusMenuModel& model, QMenu& panelMenu, bool trayAvailable, Actions actions)
    : model_(model), trayAvailable_(trayAvailable), actions_(std::move(actions))
{
    auto choose = [this](std::int64_t tag) {
        if (actions_.chooseInterface) actions_.chooseInterface(tag);
    };
    // On a desktop without a tray, the panel menu shows a disabled note instead, and the toggle
    // below is disabled.
    if (!trayAvailable_) panelMenu.addAction(kNoTrayText)->setEnabled(false);
    toggleAction_ = panelMenu.addAction("Show Status Item");
    toggleAction_->setCheckable(true);
    toggleAction_->setEnabled(trayAvailable_);
    connect(toggleAction_, &QAction::triggered, this, [this] {
        // The check mark follows the item's state, which the toggle reports back.
        toggleAction_->setChecked(!toggleAction_->isChecked());
        if (actions_.toggleStatusItem) actions_.toggleStatusItem();
    });
    panelMenu.addSeparator();
    panelMenu.addSection("Displayed Interface");
    // The mirror's QObject parent is the panel menu, which deletes it.
    panelMirror_ = new StatusMenuMirror(panelMenu, model_, choose);

    // The tray menu has no parent, so the unique_ptr owns it.
    trayMenu_ = std::make_unique<QMenu>();
    trayMenu_->addAction("Show Network Status", this, [this] {
        if (actions_.showStatusPanel) actions_.showStatusPanel();
    });
    trayMenu_->addAction("Quit Vantorel", this, [this] {
        if (actions_.quit) actions_.quit();
    });
    trayMenu_->addSeparator();
    trayMirror_ = new StatusMenuMirror(*trayMenu_, model_, choose);
}

TrayStatusItem::~TrayStatusItem() { trayIcon_.reset(); }

bool TrayStatusItem::desktopHasTray() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayStatusItem::statusMenuChanged()
{
    panelMirror_->sync();
    trayMirror_->sync();
}

double TrayStatusItem::menuBarHeight() const
{
    // A shown tray icon knows the height the desktop gives it; before that the default applies.
    return trayIcon_ ? trayIcon_->geometry().height() : 0.0;
}

TextSize TrayStatusItem::measureText(StatusItemFont font, std::string_view text) const
{
    return measureStatusItemText(font, text);
}

void TrayStatusItem::createStatusItem()
{
    // Repeated calls keep the existing icon.
    if (trayIcon_) return;
    // The icon starts hidden and is shown with its first image.
    trayIcon_ = std::make_unique<QSystemTrayIcon>();
    trayIcon_->setToolTip("Vantorel");
    trayIcon_->setContextMenu(trayMenu_.get());
    // A click opens the menu as the right button does.
    connect(trayIcon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the primary click; the check on trayIcon_ covers an icon removed while the
        // signal was pending.
        if (reason == QSystemTrayIcon::Trigger && trayIcon_) trayMenu_->popup(trayIcon_->geometry().center());
    });
}

void TrayStatusItem::removeStatusItem()
{
    if (trayIcon_) trayIcon_->hide();
    trayIcon_.reset();
    // Clearing the stored image makes the first image after a later createStatusItem count as new.
    image_ = QImage();
}

void TrayStatusItem::showStatusItemImage(const StatusItemImage& image)
{
    if (!trayIcon_) return;
    // The scale comes from the tray menu's device pixel ratio.
    QImage painted = renderStatusItemImage(image, trayMenu_->devicePixelRatioF());
    // Most samples repeat the texts; an unchanged image is not sent to the tray again.
    if (painted == image_ && !trayIcon_->icon().isNull()) return;
    image_ = std::move(painted);
    ++iconUpdates_;
    trayIcon_->setIcon(QIcon(QPixmap::fromImage(image_)));
    // The icon is shown only when the desktop has a tray; iconUpdates_ counts each image sent.
    if (trayAvailable_ && !trayIcon_->isVisible()) trayIcon_->show();
}

void TrayStatusItem::setStatusMenuStateChecked(bool shown) { toggleAction_->setChecked(shown); }

}  // namespace vantorel
