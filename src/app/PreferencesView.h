#pragma once

#include <cstdint>
#include <string>

namespace vantorel {

// The pop-up buttons of the preferences window; each shows one tag.
enum class PreferencesPopup {
    SamplingInterval,
    RouterDiscoveryInterval,
    HistoryLength,
    InterfacesToSave,
    OutageThreshold,
    ConnectionNotificationPolicy,
    URLMonitorNotificationPolicy,
    TimeFormat,
    AutoloadPolicy,
    StatusItemStyle,
    ClippingThreshold,
    OutlierThreshold,
};

enum class PreferencesCheckbox { Autosave, InvertStatusItemText };

// The preferences window's general controls as the controller drives them. Showing a value never
// calls back into a handler; handlers run only for the user's own changes.
class PreferencesView {
public:
    virtual ~PreferencesView() = default;
    virtual void selectPopupTag(PreferencesPopup popup, std::int64_t tag) = 0;
    virtual std::int64_t selectedPopupTag(PreferencesPopup popup) const = 0;
    virtual void setCheckbox(PreferencesCheckbox checkbox, bool on) = 0;
    virtual void setUserAgentText(const std::string& text) = 0;
    virtual void setSampleFileSizeLabel(const std::string& text) = 0;
};

}  // namespace vantorel
