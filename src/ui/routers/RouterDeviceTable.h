#pragma once

#include <QTableWidget>
#include <cstddef>
#include <functional>
#include <set>

namespace vantorel {

// The device table of both router windows: rows are selected whole, and the keys act on the
// selection: Return edits, D reports whatever the device says, P reports unless the device is
// known to work, Delete deletes. Other keys go to the table.
class RouterDeviceTable final : public QTableWidget {
public:
    struct Actions {
        std::function<void()> edit;
        // true for D (forced), false for P.
        std::function<void(bool force)> report;
        std::function<void()> deleteRows;
    };

    explicit RouterDeviceTable(QWidget* parent = nullptr);
    void setActions(Actions actions) { actions_ = std::move(actions); }
    std::set<std::size_t> selectedRowSet() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Actions actions_;
};

}  // namespace vantorel
