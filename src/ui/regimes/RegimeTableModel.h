#pragma once

#include <QAbstractTableModel>

namespace vantorel {

class connectionTester;

// The regime table's rows and cells, read from the tester's data source functions.
class RegimeTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RegimeTableModel(connectionTester& tester, QObject* parent = nullptr);

    // The address record key shown in a column: "a", "t", "s" or "f".
    static const char* columnKey(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void reload();

private:
    connectionTester& tester_;
};

}  // namespace vantorel
