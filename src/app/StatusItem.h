#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/Settings.h"
#include "app/StatusItemLayout.h"
#include "connection/ConnectionState.h"
#include "platform/Appearance.h"

namespace vantorel {

// The desktop's side of the status item: measuring texts, the tray item itself and the menu item
// that shows or hides it. The window layer implements it; without one (headless) there is no item.
class StatusItemView {
public:
    virtual ~StatusItemView() = default;
    // The menu bar's (or panel's) height in points, 0 when the desktop does not say.
    virtual double menuBarHeight() const = 0;
    virtual TextSize measureText(StatusItemFont font, std::string_view text) const = 0;
    // Puts the item, with the interface menu, into the desktop's tray. Its length follows the
    // images it is given.
    virtual void createStatusItem() = 0;
    // Takes the item out of the tray and releases it.
    virtual void removeStatusItem() = 0;
    // Shows the image: the item is redrawn now.
    virtual void showStatusItemImage(const StatusItemImage& image) = 0;
    // The check mark of the menu item that shows or hides the status item.
    virtual void setStatusMenuStateChecked(bool shown) = 0;
};

// The menu-bar status item: whether it is shown, its text attributes and geometry, and the image
// of the speeds and the connection light. The image is redrawn only when something it shows
// changes: a speed sample of the displayed interface, the connection indicator, the appearance,
// the style or the inversion. Main thread only.
class StatusItem {
public:
    StatusItem(Settings& settings, ColorScheme scheme);

    // Attaches the desktop's view (none detaches it; an item shown in it is not removed).
    void setView(StatusItemView* view) { view_ = view; }
    StatusItemView* view() const { return view_; }

    // The stored "shown" state, read at start-up; creates the item when it says so.
    void readStatusMenuState();
    bool statusMenuState() const { return statusMenuState_; }
    // Hides a shown item, shows a hidden one, and stores the new state.
    void toggleStatusMenu();
    // Creates the item (measuring it first) and gives it a blank image with the light.
    void newStatusItem();
    void calculateStatusItemProperties();
    void createStatusItemImageBuffer();

    // The speed texts (download first); the light is drawn for the last indicator state.
    void drawSpeedInStatusItemWithFirstString(std::string_view firstString, std::string_view secondString);
    void drawStatusItemIndicatorForState(ConnectionState state);
    // The desktop turned dark or light: the text colour and the light are drawn again.
    void darkModeChanged(ColorScheme scheme);
    // The style or the inversion setting changed: measured again, blank image with the light.
    void statusItemSettingsChanged();

    bool systemDarkModeState() const { return systemDarkModeState_; }
    const StatusItemLayout& layout() const { return layout_; }
    // The image shown, none while there is no item.
    const std::optional<StatusItemImage>& image() const { return image_; }
    bool hasStatusItem() const { return itemCreated_; }

private:
    MeasureText measure() const;
    void redraw();

    Settings& settings_;
    StatusItemView* view_ = nullptr;
    bool statusMenuState_ = false;
    bool systemDarkModeState_ = false;
    bool itemCreated_ = false;
    StatusItemLayout layout_;
    std::optional<StatusItemImage> image_;
    // The last indicator state, kept while there is no item too: a new item and every speed
    // redraw show it. Connection testing starts in state 5.
    ConnectionState indicatorState_ = ConnectionState::NotTesting;
};

}  // namespace vantorel
