/*
 * Shows one line edit per alert setting, fills each from the settings and writes each back to its
 * own setting when editing ends. addField builds a field, names it after the setting's stored name
 * and ties its editingFinished to store. reload refills every field and refreshes the problem
 * label. It runs at construction and again on every show, so values changed elsewhere appear when
 * the tab comes back. The label under the server URL is recomputed from the typed text on each
 * change, apart from what is stored.
 */
#include "ui/alerts/AlertsPreferencesTab.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "alerts/AlertServerRequests.h"

namespace vantorel {

AlertsPreferencesTab::AlertsPreferencesTab(Settings& settings, QWidget* parent) : QWidget(parent), settings_(settings)
{
    auto* form = new QFormLayout(this);
    QLineEdit* server = addField(Setting::alertServerURL);
    server->setPlaceholderText("https://alerts.example.net");
    form->addRow("Alert server URL:", server);
    // Shows parseAlertServerURL's error text as it is, so the label stays blank while that text is
    // empty.
    serverProblem_ = new QLabel(this);
    serverProblem_->setObjectName("alertServerURLProblem");
    serverProblem_->setWordWrap(true);
    serverProblem_->setStyleSheet("color: #c0392b;");
    form->addRow(QString(), serverProblem_);
    // The problem follows the typing; the setting changes only when editing ends.
    connect(server, &QLineEdit::textChanged, this, [this] { showServerURLProblem(); });

    QLineEdit* push = addField(Setting::pushServiceURL);
    push->setPlaceholderText("https://push.example.net");
    form->addRow("Push service URL:", push);
    // A secret of the deployment: never shown in clear.
    QLineEdit* key = addField(Setting::pushServiceServerKey);
    key->setEchoMode(QLineEdit::Password);
    form->addRow("Push service server key:", key);
    QLineEdit* account = addField(Setting::alertAccountEmail);
    account->setPlaceholderText("name@example.com");
    form->addRow("Account e-mail address:", account);
    form->addRow(QString(), new QLabel("Mobile devices registered to this account receive the mobile alerts.", this));
    // Runs after every addField, since reload only walks fields_.
    reload();
}

QLineEdit* AlertsPreferencesTab::addField(Setting key)
{
    auto* field = new QLineEdit(this);
    // The name is built from the stored name's data and size, not read as a null-terminated
    // string.
    field->setObjectName(QString::fromUtf8(Settings::row(key).storedName.data(),
                                           static_cast<qsizetype>(Settings::row(key).storedName.size())));
    connect(field, &QLineEdit::editingFinished, this, [this, key] { store(key); });
    // fields_ is what reload, store, showServerURLProblem and field() look up by setting.
    fields_.emplace(key, field);
    return field;
}

void AlertsPreferencesTab::reload()
{
    // A setting with no stored string shows as an empty field.
    for (const auto& [key, field] : fields_) field->setText(QString::fromStdString(settings_.string(key).value_or("")));
    showServerURLProblem();
}

void AlertsPreferencesTab::showEvent(QShowEvent* event)
{
    reload();
    QWidget::showEvent(event);
}

void AlertsPreferencesTab::store(Setting key)
{
    // Trimmed before anything else, so surrounding spaces never reach the settings and an
    // all-space entry removes the setting.
    const std::string text = fields_.at(key)->text().trimmed().toStdString();
    if (text.empty())
        settings_.remove(key);
    else if (settings_.string(key) != text)
        settings_.setString(key, text);
}

void AlertsPreferencesTab::showServerURLProblem()
{
    // Trimmed as store does, so the problem shown is about the value that would be saved.
    const std::string text = fields_.at(Setting::alertServerURL)->text().trimmed().toStdString();
    serverProblem_->setText(QString::fromStdString(parseAlertServerURL(text).error));
}

}  // namespace vantorel
