#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "snmp/KZ_SNMP_Manager.h"

class QCheckBox;
class QLineEdit;

namespace vantorel {

// The add-device window: address, community and port of a device to add by hand.
class SnmpAddDeviceWindow final : public QDialog {
public:
    // `add` gets the three texts and answers whether the window closes.
    using AddFunction =
        std::function<bool(const std::string& address, const std::string& community, const std::string& port)>;
    SnmpAddDeviceWindow(AddFunction add, QWidget* parent = nullptr);

    QLineEdit* addressField() const { return address_; }
    QLineEdit* communityField() const { return community_; }
    QLineEdit* portField() const { return port_; }
    // The Add button's action.
    void addDevice();

private:
    AddFunction add_;
    QLineEdit* address_;
    QLineEdit* community_;
    QLineEdit* port_;
};

// The property panel of one SNMP row: names, port and direction.
class SnmpPropertyPanel final : public QDialog {
public:
    using SaveFunction = std::function<void(const SnmpRowProperties&)>;
    SnmpPropertyPanel(SaveFunction saveAction, QWidget* parent = nullptr);

    void showProperties(const SnmpRowProperties& properties);
    // The Save button's action.
    void save();

    QLineEdit* interfaceCustomNameField() const { return interfaceCustomName_; }
    QLineEdit* deviceCustomNameField() const { return deviceCustomName_; }
    QLineEdit* portField() const { return port_; }
    QCheckBox* invertBox() const { return invert_; }
    const SnmpRowProperties& shown() const { return shown_; }

private:
    SaveFunction save_;
    SnmpRowProperties shown_;
    QLineEdit* address_;
    QLineEdit* interfaceNumber_;
    QLineEdit* interfaceName_;
    QLineEdit* interfaceCustomName_;
    QLineEdit* port_;
    QLineEdit* model_;
    QLineEdit* deviceCustomName_;
    QCheckBox* invert_;
};

}  // namespace vantorel
