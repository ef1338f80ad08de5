/*
 * Shows the tester's current address list as a flat four-column table. Row counts and cell text
 * are fetched from the tester on every request. Each column maps to a record key through kColumns.
 * The model keeps no rows of its own, so reload only resets the model, which makes attached views
 * query again.
 */
#include "ui/regimes/RegimeTableModel.h"

#include <array>

#include "connection/connectionTester.h"

namespace vantorel {

namespace {

struct Column {
    const char* key;
    const char* title;
};
// Column order here sets both the header titles and the key sent to the tester for each cell.
constexpr std::array<Column, 4> kColumns{{
    {"a", "Address"},
    {"t", "Total Requests"},
    {"s", "Successful"},
    {"f", "Failed"},
}};

}  // namespace

RegimeTableModel::RegimeTableModel(connectionTester& tester, QObject* parent)
    : QAbstractTableModel(parent), tester_(tester)
{
}

const char* RegimeTableModel::columnKey(int column)
{
    // A column out of range gives an empty key.
    if (column < 0 || column >= static_cast<int>(kColumns.size())) return "";
    return kColumns[static_cast<std::size_t>(column)].key;
}

int RegimeTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: child indices have no rows.
    if (parent.isValid()) return 0;
    return static_cast<int>(tester_.numberOfRowsInTableView());
}

int RegimeTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(kColumns.size());
}

QVariant RegimeTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    // The address column is left-aligned and the count columns are right-aligned.
    if (role == Qt::TextAlignmentRole)
        return index.column() == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    // Cell text is looked up by column key and row on every call.
    const std::string text =
        tester_.tableViewObjectValueForTableColumn(columnKey(index.column()), static_cast<std::size_t>(index.row()));
    return QString::fromStdString(text);
}

QVariant RegimeTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= static_cast<int>(kColumns.size())) return {};
    return QString(kColumns[static_cast<std::size_t>(section)].title);
}

void RegimeTableModel::reload()
{
    // An empty reset pair is enough, because all data is read live from the tester.
    beginResetModel();
    endResetModel();
}

}  // namespace vantorel
