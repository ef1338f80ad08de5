#include "ui/routers/UPnPDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vantorel {

namespace {

QLineEdit* field(QWidget* parent, bool readOnly = false)
{
    auto* made = new QLineEdit(parent);
    made->setReadOnly(readOnly);
    return made;
}

void showText(QLineEdit* field, const std::string& text) { field->setText(QString::fromStdString(text)); }

// The SOAP pieces are spaces and quotes that matter: taken as entered, not trimmed.
std::string text(const QLineEdit* field) { return field->text().toStdString(); }

}  // namespace

UPnPPropertyPanel::UPnPPropertyPanel(SaveFunction saveAction, QWidget* parent)
    : QDialog(parent), save_(std::move(saveAction)), name_(field(this)), deviceKey_(field(this, true)),
      model_(field(this, true)), friendlyName_(field(this, true)), manufacturer_(field(this, true)),
      modelDescription_(field(this, true)), controlURL_(field(this)), inCommand_(field(this)), outCommand_(field(this)),
      inParse_(field(this)), outParse_(field(this)), service_(field(this)), soap1_(field(this)), soap3_(field(this)),
      soap5_(field(this)), soap7_(field(this)), invert_(new QCheckBox("Swap in and out", this))
{
    setWindowTitle("UPnP Device Properties");
    auto* form = new QFormLayout;
    form->addRow("Name:", name_);
    form->addRow("Device:", deviceKey_);
    form->addRow("Model:", model_);
    form->addRow("Friendly name:", friendlyName_);
    form->addRow("Manufacturer:", manufacturer_);
    form->addRow("Description:", modelDescription_);
    form->addRow("Control URL:", controlURL_);
    form->addRow("In command:", inCommand_);
    form->addRow("Out command:", outCommand_);
    form->addRow("In result element:", inParse_);
    form->addRow("Out result element:", outParse_);
    form->addRow("Service type:", service_);
    form->addRow("SOAP text 1:", soap1_);
    form->addRow("SOAP text 3:", soap3_);
    form->addRow("SOAP text 5:", soap5_);
    form->addRow("SOAP text 7:", soap7_);
    form->addRow("", invert_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { this->save(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void UPnPPropertyPanel::showProperties(const UPnPDeviceProperties& properties)
{
    shown_ = properties;
    showText(name_, properties.name);
    showText(deviceKey_, properties.deviceKey);
    showText(model_, properties.model);
    showText(friendlyName_, properties.friendlyName);
    showText(manufacturer_, properties.manufacturer);
    showText(modelDescription_, properties.modelDescription);
    showText(controlURL_, properties.WANControlURL);
    const UPnPRequestProfile& profile = properties.profile;
    showText(inCommand_, profile.UPnPDataInCommand);
    showText(outCommand_, profile.UPnPDataOutCommand);
    showText(inParse_, profile.UPnPDataInParseCommand);
    showText(outParse_, profile.UPnPDataOutParseCommand);
    showText(service_, profile.UPnPService);
    showText(soap1_, profile.SOAP1Text);
    showText(soap3_, profile.SOAP3Text);
    showText(soap5_, profile.SOAP5Text);
    showText(soap7_, profile.SOAP7Text);
    invert_->setChecked(properties.invertInOut);
    QDialog::show();
    raise();
}

UPnPDeviceProperties UPnPPropertyPanel::fields() const
{
    UPnPDeviceProperties entered = shown_;
    entered.name = text(name_);
    entered.WANControlURL = text(controlURL_);
    UPnPRequestProfile& profile = entered.profile;
    profile.UPnPDataInCommand = text(inCommand_);
    profile.UPnPDataOutCommand = text(outCommand_);
    profile.UPnPDataInParseCommand = text(inParse_);
    profile.UPnPDataOutParseCommand = text(outParse_);
    profile.UPnPService = text(service_);
    profile.SOAP1Text = text(soap1_);
    profile.SOAP3Text = text(soap3_);
    profile.SOAP5Text = text(soap5_);
    profile.SOAP7Text = text(soap7_);
    entered.invertInOut = invert_->isChecked();
    return entered;
}

// The manager closes the panel once it saved.
void UPnPPropertyPanel::save() { save_(fields()); }

}  // namespace vantorel
