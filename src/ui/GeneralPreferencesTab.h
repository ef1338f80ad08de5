/*
 * Declares the general preferences page, a widget that also implements PreferencesView so the
 * controller can read and set its controls by pop-up and checkbox identifiers. popup() and
 * sizeLabel() hand out the widgets themselves for direct inspection.
 */
#pragma once

#include <QWidget>
#include <functional>
#include <map>

#include "app/PreferencesView.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace vantorel {

class connectionStatus;

// The general settings: sampling, history, outage threshold, notifications, time format,
// autosave and autoload, status item, thresholds, user agent and Restore Defaults.
class GeneralPreferencesTab final : public QWidget, public PreferencesView {
    Q_OBJECT
public:
    explicit GeneralPreferencesTab(connectionStatus& controller, QWidget* parent = nullptr);

    void selectPopupTag(PreferencesPopup popup, std::int64_t tag) override;
    std::int64_t selectedPopupTag(PreferencesPopup popup) const override;
    void setCheckbox(PreferencesCheckbox checkbox, bool on) override;
    void setUserAgentText(const std::string& text) override;
    void setSampleFileSizeLabel(const std::string& text) override;

    // at throws for a pop-up the constructor did not add.
    QComboBox* popup(PreferencesPopup which) const { return popups_.at(which); }
    QLabel* sizeLabel() const { return sizeLabel_; }

private:
    QComboBox* addPopup(PreferencesPopup which, const std::vector<std::pair<QString, int>>& items,
                        std::function<void(std::int64_t)> handler);
    connectionStatus& controller_;
    // Filled by addPopup during construction. The combo boxes are children of the page, which owns
    // them.
    std::map<PreferencesPopup, QComboBox*> popups_;
    QCheckBox* autosave_ = nullptr;
    QCheckBox* invertText_ = nullptr;
    QLineEdit* userAgent_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
};

}  // namespace vantorel
