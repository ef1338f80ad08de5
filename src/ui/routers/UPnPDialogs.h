#pragma once

#include <QDialog>
#include <functional>

#include "upnp/UPnPManagerHost.h"

class QCheckBox;
class QLineEdit;

namespace vantorel {

// The property panel of one UPnP gateway: its name, what its description said, and the pieces
// of its counter requests.
class UPnPPropertyPanel final : public QDialog {
public:
    using SaveFunction = std::function<void(const UPnPDeviceProperties&)>;
    UPnPPropertyPanel(SaveFunction saveAction, QWidget* parent = nullptr);

    void showProperties(const UPnPDeviceProperties& properties);
    // The Save button's action: every field as entered.
    void save();
    UPnPDeviceProperties fields() const;

    QLineEdit* nameField() const { return name_; }
    QLineEdit* controlURLField() const { return controlURL_; }
    QLineEdit* inCommandField() const { return inCommand_; }
    QCheckBox* invertBox() const { return invert_; }

private:
    SaveFunction save_;
    UPnPDeviceProperties shown_;
    QLineEdit* name_;
    QLineEdit* deviceKey_;
    QLineEdit* model_;
    QLineEdit* friendlyName_;
    QLineEdit* manufacturer_;
    QLineEdit* modelDescription_;
    QLineEdit* controlURL_;
    QLineEdit* inCommand_;
    QLineEdit* outCommand_;
    QLineEdit* inParse_;
    QLineEdit* outParse_;
    QLineEdit* service_;
    QLineEdit* soap1_;
    QLineEdit* soap3_;
    QLineEdit* soap5_;
    QLineEdit* soap7_;
    QCheckBox* invert_;
};

}  // namespace vantorel
