/*
 * Shows one UPnP gateway's properties in a form built from a table in which each entry pairs a
 * label with an accessor that returns a reference into UPnPDeviceProperties, so the same entry
 * both fills its line and reads it back. showProperties keeps a copy of what it shows and fills
 * the lines by table index. fields() starts from that copy, overwrites only the editable entries
 * and the swap checkbox, and save hands the result to the function given at construction. The line
 * list is built in table order, so the header's index constants must match the table, which a
 * compile-time check enforces for three of them.
 */
#include "ui/routers/UPnPDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <string_view>

namespace vantorel {

namespace {

// The panel's fields: label, the value it shows and takes back, and whether the user may edit it
// (what the description said is shown only).
struct PropertyField {
    const char* label;
    // Returning a reference lets one accessor serve both filling a line and writing the edited
    // text back.
    std::string& (*value)(UPnPDeviceProperties&);
    bool editable;
};

// The order here is the row order and the index into fields_; the header names positions 0, 6 and
// 7 of it.
constexpr PropertyField kPropertyFields[] = {
    {"Name:", [](UPnPDeviceProperties& p) -> std::string& { return p.name; }, true},
    {"Device:", [](UPnPDeviceProperties& p) -> std::string& { return p.deviceKey; }, false},
    {"Model:", [](UPnPDeviceProperties& p) -> std::string& { return p.model; }, false},
    {"Friendly name:", [](UPnPDeviceProperties& p) -> std::string& { return p.friendlyName; }, false},
    {"Manufacturer:", [](UPnPDeviceProperties& p) -> std::string& { return p.manufacturer; }, false},
    {"Description:", [](UPnPDeviceProperties& p) -> std::string& { return p.modelDescription; }, false},
    {"Control URL:", [](UPnPDeviceProperties& p) -> std::string& { return p.WANControlURL; }, true},
    {"In command:", [](UPnPDeviceProperties& p) -> std::string& { return p.profile.UPnPDataInCommand; }, true},
    {"Out command:", [](UPnPDeviceProperties& p) -> std::string& { return p.profile.UPnPDataOutCommand; }, true},
    {"In result element:", [](UPnPDeviceProperties& p) -> std::string& { return p.profile.UPnPDataInParseCommand; },
     true},
    {"Out result element:", [](UPnPDeviceProperties& p) -> std::string& { return p.profile.UPnPDataOutParseCommand; },
     true},
    {"Service type:", [](UPnPDeviceProperties& p) -> std::string& { return p.profile.UPnPService; }, true},
    {"SOAP text 1:", [](UPnPDeviceProperties& p) -> std::string& { return p.profile.SOAP1Text; }, true},
    {"SOAP text 3:", [](UPnPDeviceProperties& p) -> std::string& { return p.profile.SOAP3Text; }, true},
    {"SOAP text 5:", [](UPnPDeviceProperties& p) -> std::string& { return p.profile.SOAP5Text; }, true},
    {"SOAP text 7:", [](UPnPDeviceProperties& p) -> std::string& { return p.profile.SOAP7Text; }, true},
};

}  // namespace

UPnPPropertyPanel::UPnPPropertyPanel(SaveFunction saveAction, QWidget* parent)
    : QDialog(parent), save_(std::move(saveAction)), invert_(new QCheckBox("Swap in and out", this))
{
    // If the table is reordered without moving the header's constants, this fails to compile
    // instead of making the accessors return the wrong line.
    static_assert(std::string_view(kPropertyFields[kNameField].label) == "Name:" &&
                  std::string_view(kPropertyFields[kControlURLField].label) == "Control URL:" &&
                  std::string_view(kPropertyFields[kInCommandField].label) == "In command:");
    setWindowTitle("UPnP Device Properties");
    auto* form = new QFormLayout;
    for (const PropertyField& property : kPropertyFields) {
        auto* line = new QLineEdit(this);
        // Read-only lines still show their text; fields() ignores what they hold.
        line->setReadOnly(!property.editable);
        form->addRow(property.label, line);
        fields_.push_back(line);
    }
    // An empty label puts the checkbox in the field column under the lines.
    form->addRow("", invert_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    // Save does not call accept(), so the dialog stays open after the save function runs; only
    // Cancel closes it here.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { this->save(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void UPnPPropertyPanel::showProperties(const UPnPDeviceProperties& properties)
{
    // The copy is needed because the accessors take a non-const object, and fields() later starts
    // from it.
    shown_ = properties;
    // The same index selects the line and its table entry; the constructor pushed exactly one line
    // per entry.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        fields_[i]->setText(QString::fromStdString(kPropertyFields[i].value(shown_)));
    invert_->setChecked(properties.invertInOut);
    // The panel is shown non-modally, and raise() brings an already open panel to the front when
    // it is reused.
    QDialog::show();
    raise();
}

UPnPDeviceProperties UPnPPropertyPanel::fields() const
{
    // Read-only entries and members without a line keep the values last shown; for example, edits
    // to the Model line never reach the result.
    UPnPDeviceProperties entered = shown_;
    // The SOAP pieces are spaces and quotes that matter: taken as entered, not trimmed.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (kPropertyFields[i].editable) kPropertyFields[i].value(entered) = fields_[i]->text().toStdString();
    entered.invertInOut = invert_->isChecked();
    return entered;
}

// The manager closes the panel once it saved.
void UPnPPropertyPanel::save() { save_(fields()); }

}  // namespace vantorel
