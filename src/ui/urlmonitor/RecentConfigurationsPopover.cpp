/*
 * A popup table of recent configurations. reload rebuilds it from the recent list, with each row's
 * six texts coming from recentConfigurationRow. Selecting a row shows the load button unless the
 * monitor reports itself locked. A double-click, Return, Enter or the button closes the popup and
 * passes the row index to the apply action. Delete or Backspace removes the row from the list,
 * reloads the table and reselects the row at the same position.
 */
#include "ui/urlmonitor/RecentConfigurationsPopover.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/urlmonitor/URLMonitorPopupItems.h"

namespace vantorel {

// Qt::Popup makes this a top-level popup, which Qt closes when a click lands outside it.
RecentConfigurationsPopover::RecentConfigurationsPopover(RecentConfigurations& recent, Actions actions, QWidget* parent)
    : QWidget(parent, Qt::Popup), recent_(recent), actions_(std::move(actions)), table_(new QTableWidget(this)),
      loadButton_(new QPushButton("Load Previous Configuration", this))
{
    setObjectName("recentConfigurationsPopover");
    table_->setColumnCount(6);
    table_->setHorizontalHeaderLabels({"URL", "Type", "Interval", "Duration", "Domain", "Alerts"});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The filter sees key presses before the table does, so Return and Delete act on the whole row
    // instead of being used by the table.
    table_->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(loadButton_, 0, Qt::AlignRight);
    // The button stays hidden until showLoadButton finds a selected row.
    loadButton_->hide();
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { showLoadButton(); });
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { applySelectedRow(); });
    connect(loadButton_, &QPushButton::clicked, this, [this] { applySelectedRow(); });
    resize(720, 260);
    reload();
}

void RecentConfigurationsPopover::reload()
{
    const pl::Array& list = recent_.recentMonitoringURLs();
    table_->clearContents();
    table_->setRowCount(static_cast<int>(list.size()));
    for (std::size_t row = 0; row < list.size(); ++row) {
        const pl::Dict* configuration = list[row].asDict();
        // A list entry that is not a dictionary still gets a row, filled with "?" from an empty
        // dictionary.
        const auto texts = recentConfigurationRow(configuration ? *configuration : pl::Dict{});
        for (std::size_t column = 0; column < texts.size(); ++column)
            table_->setItem(static_cast<int>(row), static_cast<int>(column),
                            new QTableWidgetItem(QString::fromStdString(texts[column])));
    }
    showLoadButton();
}

void RecentConfigurationsPopover::showLoadButton()
{
    // With no monitorLocked callback, the monitor counts as unlocked.
    const bool locked = actions_.monitorLocked && actions_.monitorLocked();
    loadButton_->setVisible(table_->currentRow() >= 0 && !table_->selectedItems().isEmpty() && !locked);
}

void RecentConfigurationsPopover::applySelectedRow()
{
    const int row = table_->currentRow();
    if (row < 0) return;
    // The popup closes before the apply action runs.
    close();
    if (actions_.apply) actions_.apply(static_cast<std::size_t>(row));
}

void RecentConfigurationsPopover::removeSelectedRow()
{
    const int row = table_->currentRow();
    if (row < 0) return;
    recent_.removeRow(static_cast<std::size_t>(row));
    reload();
    // The selection stays at the same index, or moves to the new last row. Example: removing row 4
    // of 5 leaves 4 rows, and min(4, 3) selects row 3.
    if (table_->rowCount() > 0) table_->selectRow(std::min(row, table_->rowCount() - 1));
}

bool RecentConfigurationsPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        // Handled keys return true, so the table never sees them.
        case Qt::Key_Enter: applySelectedRow(); return true;
        case Qt::Key_Delete:
        case Qt::Key_Backspace: removeSelectedRow(); return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vantorel
