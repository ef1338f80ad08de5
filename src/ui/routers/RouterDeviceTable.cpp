/*
 * Implements the keyboard-driven device table. The constructor fixes whole-row, multi-row,
 * read-only selection. selectedRowSet turns the selection model into unique row numbers, and
 * keyPressEvent sends the handled keys to the callbacks given with setActions.
 */
#include "ui/routers/RouterDeviceTable.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace vantorel {

RouterDeviceTable::RouterDeviceTable(QWidget* parent) : QTableWidget(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(false);
}

// A std::set drops duplicate rows and keeps the rest ascending, so selecting rows 4, 1 and 2 gives
// {1, 2, 4} whatever the click order was.
std::set<std::size_t> RouterDeviceTable::selectedRowSet() const
{
    std::set<std::size_t> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.insert(static_cast<std::size_t>(index.row()));
    return rows;
}

void RouterDeviceTable::keyPressEvent(QKeyEvent* event)
{
    // A handled key returns without reaching QTableWidget, so it is swallowed even when its action
    // is unset.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (actions_.edit) actions_.edit();
        return;
    case Qt::Key_D:
        if (actions_.report) actions_.report(true);
        return;
    case Qt::Key_P:
        if (actions_.report) actions_.report(false);
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (actions_.deleteRows) actions_.deleteRows();
        return;
    // Arrow keys, paging and type-to-search keep the table's own behaviour.
    default: QTableWidget::keyPressEvent(event);
    }
}

}  // namespace vantorel
