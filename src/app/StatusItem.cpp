/*
 * Keeps the status item's shown state, layout and image in step with the stored settings, the
 * desktop appearance and the connection indicator, and passes each finished image to the attached
 * view. Showing the item measures a layout, creates the tray item, makes a blank image and draws
 * the light. Hiding it removes the tray item and drops the image. Each drawing path returns early
 * when the item is hidden, not created or has no view.
 */
#include "app/StatusItem.h"

namespace vantorel {

StatusItem::StatusItem(Settings& settings, ColorScheme scheme)
    : settings_(settings), systemDarkModeState_(scheme == ColorScheme::Dark)
{
}

MeasureText StatusItem::measure() const
{
    // The returned function dereferences view_ each time it is called, so each caller checks view_
    // before measuring.
    return [this](StatusItemFont font, std::string_view text) { return view_->measureText(font, text); };
}

void StatusItem::readStatusMenuState()
{
    statusMenuState_ = settings_.boolean(Setting::statusMenuState);
    if (view_) view_->setStatusMenuStateChecked(statusMenuState_);
    // A stored true creates the item only if a view is already attached; newStatusItem skips
    // otherwise.
    if (statusMenuState_) newStatusItem();
}

void StatusItem::toggleStatusMenu()
{
    statusMenuState_ = !statusMenuState_;
    settings_.setBoolean(Setting::statusMenuState, statusMenuState_);
    if (!statusMenuState_) {
        if (view_) {
            view_->setStatusMenuStateChecked(false);
            if (itemCreated_) view_->removeStatusItem();
        }
        itemCreated_ = false;
        // With image_ empty, drawStatusItemIndicatorForState and darkModeChanged return early
        // until the item is shown again.
        image_.reset();
        return;
    }
    newStatusItem();
    if (view_) view_->setStatusMenuStateChecked(true);
}

void StatusItem::newStatusItem()
{
    // Once the item exists, repeated calls do nothing, so readStatusMenuState and toggleStatusMenu
    // can both reach it.
    if (!view_ || itemCreated_) return;
    // The layout is measured before creation, so the first image already has the measured width
    // and bar height.
    calculateStatusItemProperties();
    view_->createStatusItem();
    itemCreated_ = true;
    createStatusItemImageBuffer();
    drawStatusItemIndicatorForState(indicatorState_);
}

void StatusItem::calculateStatusItemProperties()
{
    if (!view_) return;
    layout_ = vantorel::calculateStatusItemProperties(
        settings_.integer(Setting::statusItemDrawingStyle), systemDarkModeState_,
        settings_.boolean(Setting::invertStatusItemTextColor), view_->menuBarHeight(), measure());
}

void StatusItem::createStatusItemImageBuffer()
{
    if (!itemCreated_) return;
    // A fresh blank image drops any texts and light drawn before.
    image_ = blankStatusItemImage(layout_);
}

void StatusItem::drawSpeedInStatusItemWithFirstString(std::string_view firstString, std::string_view secondString)
{
    if (!statusMenuState_ || !itemCreated_ || !view_) return;
    // Each speed redraw starts from a blank image, so the texts and the light are placed anew
    // instead of on top of the old ones.
    createStatusItemImageBuffer();
    image_->texts = placeSpeedTexts(layout_, firstString, secondString, measure());
    image_->light = placeStatusLight(layout_, indicatorState_);
    redraw();
}

void StatusItem::drawStatusItemIndicatorForState(ConnectionState state)
{
    indicatorState_ = state;
    if (!statusMenuState_ || !image_ || !view_) return;
    // The light replaces the one drawn before; state 5 leaves its area empty.
    image_->light = placeStatusLight(layout_, state);
    redraw();
}

void StatusItem::darkModeChanged(ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::Dark;
    // An unchanged scheme returns here, so repeated notifications redraw nothing.
    if (dark == systemDarkModeState_) return;
    systemDarkModeState_ = dark;
    if (!statusMenuState_ || !image_ || !view_) return;
    // Only the colour is recomputed; the measured sizes and width of the layout are kept.
    layout_.textColor =
        statusItemTextColor(systemDarkModeState_, settings_.boolean(Setting::invertStatusItemTextColor));
    image_->textColor = layout_.textColor;
    drawStatusItemIndicatorForState(indicatorState_);
}

void StatusItem::statusItemSettingsChanged()
{
    if (!statusMenuState_ || !itemCreated_ || !view_) return;
    // Measured again because the style can change the font and the width formula.
    calculateStatusItemProperties();
    createStatusItemImageBuffer();
    drawStatusItemIndicatorForState(indicatorState_);
}

// Dereferences both view_ and image_; every caller checks them first.
void StatusItem::redraw() { view_->showStatusItemImage(*image_); }

}  // namespace vantorel
