#pragma once

#include "services/CurrencyItem.h"

#include <QAbstractTableModel>
#include <QPointer>

class CurrencyController;

// The exchange-rate list of a CurrencyController as an editable table: source code,
// destination code, rate. Edits change the shared items in place; codes must be three
// upper-case letters (lower case is raised), rates within AmountLimits or 0 (unknown).
// Rates are edited as text in the user's locale (the C form is taken too). A refused edit is
// told with its reason.
class CurrencyListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum class Column { CurrencyCode1, CurrencyCode2, Rate };
    static constexpr int ColumnCount = 3;

    explicit CurrencyListModel(CurrencyController *controller, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    CurrencyItemPtr itemAt(int row) const;
    int rowOfItem(const CurrencyItemPtr &item) const;

Q_SIGNALS:
    // An edit of `index` was refused; `reason` says what the cell takes.
    void editRefused(const QModelIndex &index, const QString &reason);

private:
    QPointer<CurrencyController> m_controller;
};
