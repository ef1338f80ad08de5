/*
 * Implements two small SNMP dialogs that delegate their work to callbacks supplied by their owner.
 * The add-device window passes the three trimmed texts to its callback and closes only when that
 * callback returns true. The property panel remembers the row it was given, shows its fields, and
 * on Save hands back a copy in which only the editable fields are replaced.
 */
#include "ui/routers/SnmpDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/routers/FormFields.h"

namespace vantorel {

// Community and port start with the manager's defaults, so normally only the address has to be
// typed.
SnmpAddDeviceWindow::SnmpAddDeviceWindow(AddFunction add, QWidget* parent)
    : QDialog(parent), add_(std::move(add)), address_(new QLineEdit(this)),
      community_(new QLineEdit(KZ_SNMP_Manager::kDefaultCommunity, this)),
      port_(new QLineEdit(KZ_SNMP_Manager::kDefaultPort, this))
{
    setWindowTitle("Add SNMP Device");
    address_->setPlaceholderText("192.168.1.1");
    auto* form = new QFormLayout;
    form->addRow("IP Address:", address_);
    form->addRow("Community:", community_);
    form->addRow("Port:", port_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    // As the default button, Add is also pressed by Return in any field. Its accept role alone
    // does not close the dialog, because accepted is not connected.
    QPushButton* addButton = buttons->addButton("Add", QDialogButtonBox::AcceptRole);
    addButton->setDefault(true);
    connect(addButton, &QPushButton::clicked, this, [this] { addDevice(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void SnmpAddDeviceWindow::addDevice()
{
    // add_ must hold a callable. On false, the window stays open with the typed texts, so the user
    // can correct them.
    if (add_(trimmedText(address_), trimmedText(community_), trimmedText(port_))) accept();
}

// Address, interface number, interface name and model are read-only; only the two custom names,
// the port and the swap box can be edited.
SnmpPropertyPanel::SnmpPropertyPanel(SaveFunction saveAction, QWidget* parent)
    : QDialog(parent), save_(std::move(saveAction)), address_(readOnlyField(this)),
      interfaceNumber_(readOnlyField(this)), interfaceName_(readOnlyField(this)),
      interfaceCustomName_(new QLineEdit(this)), port_(new QLineEdit(this)), model_(readOnlyField(this)),
      deviceCustomName_(new QLineEdit(this)), invert_(new QCheckBox("Swap in and out", this))
{
    setWindowTitle("SNMP Device Properties");
    auto* form = new QFormLayout;
    form->addRow("IP Address:", address_);
    form->addRow("Interface number:", interfaceNumber_);
    form->addRow("Interface:", interfaceName_);
    form->addRow("Interface name:", interfaceCustomName_);
    form->addRow("Port:", port_);
    form->addRow("Model:", model_);
    form->addRow("Device name:", deviceCustomName_);
    // The empty label puts the check box in the field column, under the other inputs.
    form->addRow("", invert_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    // Save reaches save() through the box's accepted signal, whereas Cancel simply rejects and
    // leaves the row as it was.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { save(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void SnmpPropertyPanel::showProperties(const SnmpRowProperties& properties)
{
    // The whole row is kept so that save() can return the fields the panel shows but does not let
    // the user edit.
    shown_ = properties;
    address_->setText(QString::fromStdString(properties.ipAddress));
    interfaceNumber_->setText(QString::fromStdString(properties.interfaceNumber));
    interfaceName_->setText(QString::fromStdString(properties.interfaceName));
    interfaceCustomName_->setText(QString::fromStdString(properties.interfaceCustomName));
    port_->setText(QString::fromStdString(properties.port));
    model_->setText(QString::fromStdString(properties.model));
    deviceCustomName_->setText(QString::fromStdString(properties.deviceCustomName));
    invert_->setChecked(properties.invertInOut);
    show();
    raise();
}

void SnmpPropertyPanel::save()
{
    // Starting from the copy means the read-only values go back exactly as they were received,
    // never reread from their widgets.
    SnmpRowProperties fields = shown_;
    fields.interfaceCustomName = trimmedText(interfaceCustomName_);
    fields.port = trimmedText(port_);
    fields.deviceCustomName = trimmedText(deviceCustomName_);
    fields.invertInOut = invert_->isChecked();
    // The callback runs before accept(), so the owner sees the new values while the panel is still
    // open.
    save_(fields);
    accept();
}

}  // namespace vantorel
