#pragma once

#include <QWidget>
#include <map>

#include "app/Settings.h"

class QLabel;
class QLineEdit;

namespace vantorel {

// Where outage alerts go: the alert server, the push service and its key, and the account whose
// registered devices the alert server lists. Each field is written to its setting when editing
// ends; an emptied field removes the setting. Main thread only.
class AlertsPreferencesTab final : public QWidget {
    Q_OBJECT
public:
    explicit AlertsPreferencesTab(Settings& settings, QWidget* parent = nullptr);

    // Reads every field from the settings again.
    void reload();
    QLineEdit* field(Setting key) const { return fields_.at(key); }
    // Why the alert server URL cannot be used; empty while it can.
    QLabel* serverURLProblemLabel() const { return serverProblem_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* addField(Setting key);
    void store(Setting key);
    void showServerURLProblem();

    Settings& settings_;
    std::map<Setting, QLineEdit*> fields_;
    QLabel* serverProblem_ = nullptr;
};

}  // namespace vantorel
