#pragma once

#include <QWidget>
#include <cstddef>
#include <functional>

#include "urlmonitor/RecentConfigurations.h"

class QPushButton;
class QTableWidget;

namespace vantorel {

// The configurations users started, one row each: Return applies the selected row and closes,
// Delete (or Backspace) removes it from the list for good.
class RecentConfigurationsPopover final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(std::size_t row)> apply;
        // A locked monitor offers no load button (its URLs and protocol stay as they are).
        std::function<bool()> monitorLocked;
    };
    RecentConfigurationsPopover(RecentConfigurations& recent, Actions actions, QWidget* parent = nullptr);

    // Fills the table from the list.
    void reload();
    QTableWidget* table() const { return table_; }
    QPushButton* loadButton() const { return loadButton_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applySelectedRow();
    void removeSelectedRow();
    void showLoadButton();

    RecentConfigurations& recent_;
    Actions actions_;
    QTableWidget* table_;
    QPushButton* loadButton_;
};

}  // namespace vantorel
