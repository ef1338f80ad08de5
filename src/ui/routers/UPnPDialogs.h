#pragma once

#include <QDialog>
#include <cstddef>
#include <functional>
#include <vector>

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

    QLineEdit* nameField() const { return fields_[kNameField]; }
    QLineEdit* controlURLField() const { return fields_[kControlURLField]; }
    QLineEdit* inCommandField() const { return fields_[kInCommandField]; }
    QCheckBox* invertBox() const { return invert_; }

private:
    // Positions in the panel's field table (UPnPDialogs.cpp).
    static constexpr std::size_t kNameField = 0, kControlURLField = 6, kInCommandField = 7;

    SaveFunction save_;
    UPnPDeviceProperties shown_;
    // One line per field of the table, in its order.
    std::vector<QLineEdit*> fields_;
    QCheckBox* invert_;
};

}  // namespace vantorel
