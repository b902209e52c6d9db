/*
 * Presents the controller's currency array as a table without copying it: each row is looked up in
 * that array when asked for, and edits go straight into the shared item. The controller's signals
 * drive the view, with a full reset when the array itself is replaced or resized and a repaint
 * when only rates move. An edit is checked first, then stored, then reported to the controller; a
 * refused one changes nothing and emits editRefused.
 */
#include "services/CurrencyListModel.h"

#include "services/AmountLimits.h"
#include "services/CurrencyController.h"

#include <QLocale>

#include <cmath>

CurrencyListModel::CurrencyListModel(CurrencyController *controller, QObject *parent)
    : QAbstractTableModel(parent)
    , m_controller(controller)
{
    Q_ASSERT(controller);
    // The two array signals must come as a pair around the change, since beginResetModel has to
    // run while the old rows still stand and endResetModel once the new ones do.
    connect(controller, &CurrencyController::currencyArrayAboutToChange, this, [this] { beginResetModel(); });
    connect(controller, &CurrencyController::currencyArrayChanged, this, [this] { endResetModel(); });
    connect(controller, &CurrencyController::ratesChanged, this, [this] {
        // An empty table has no cell to name as a corner, so nothing is emitted for it.
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    });
}

int CurrencyListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children. The QPointer turns null
    // when the controller is destroyed, which leaves an empty table instead of a dangling access.
    return parent.isValid() || !m_controller ? 0 : int(m_controller->currencyArray().size());
}

int CurrencyListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Gives null for any row outside the array. An invalid index has row -1, so data() and setData()
// rely on this check for it.
CurrencyItemPtr CurrencyListModel::itemAt(int row) const
{
    if (!m_controller || row < 0 || row >= rowCount())
        return nullptr;
    return m_controller->currencyArray().at(row);
}

// Compares pointers, not contents: two items with the same codes and rate are still different
// rows. Gives -1 when the item is not in the list.
int CurrencyListModel::rowOfItem(const CurrencyItemPtr &item) const
{
    return m_controller ? int(m_controller->currencyArray().indexOf(item)) : -1;
}

QVariant CurrencyListModel::data(const QModelIndex &index, int role) const
{
    const CurrencyItemPtr item = itemAt(index.row());
    if (!item || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    switch (Column(index.column())) {
    case Column::CurrencyCode1:
        return item->currencyCode1();
    case Column::CurrencyCode2:
        return item->currencyCode2();
    case Column::Rate:
        if (role == Qt::DisplayRole && !item->hasKnownRate())
            return tr("unknown");
        // Shown as a number, so the view does the formatting; only the edit role gets text.
        if (role == Qt::DisplayRole)
            return item->rate();
        // Edited as text: a numeric editor would round rates such as 0.0061 to its own decimals.
        return QLocale().toString(item->rate(), 'g', 12);
    }
    return {};
}

QVariant CurrencyListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (Column(section)) {
    case Column::CurrencyCode1:
        return tr("From");
    case Column::CurrencyCode2:
        return tr("To");
    case Column::Rate:
        return tr("Rate");
    }
    return {};
}

Qt::ItemFlags CurrencyListModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? QAbstractTableModel::flags(index) | Qt::ItemIsEditable : Qt::NoItemFlags;
}

bool CurrencyListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const CurrencyItemPtr item = itemAt(index.row());
    if (!item || role != Qt::EditRole)
        return false;
    if (Column(index.column()) == Column::Rate) {
        bool isNumber = false;
        double rate = 0.0;
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            // The user's locale is tried before the C form, and the order matters: with German
            // settings "1.234" is read as 1234, while "0,72" is understood as well.
            rate = QLocale().toDouble(text, &isNumber);
            if (!isNumber)
                rate = QLocale::c().toDouble(text, &isNumber);
        } else {
            rate = value.toDouble(&isNumber);
        }
        // 0 is let through separately, because it clears the rate and lies outside the range of
        // real ones.
        if (!isNumber || (rate != 0.0 && !AmountLimits::isExchangeRate(rate))) {
            Q_EMIT editRefused(index,
                tr("A rate is a number from %1 to %2, or 0 for none.")
                    .arg(QLocale().toString(AmountLimits::MinimumExchangeRate, 'f', 6),
                        QLocale().toString(AmountLimits::MaximumExchangeRate, 'f', 0)));
            return false;
        }
        item->setRate(rate);
    } else {
        // Trimmed and raised before the check, so " eur " is stored as "EUR".
        const QString code = value.toString().trimmed().toUpper();
        if (!CurrencyItem::isQueryableCode(code)) {
            Q_EMIT editRefused(index, tr("A currency is written as its code of three letters, such as EUR."));
            return false;
        }
        if (Column(index.column()) == Column::CurrencyCode1)
            item->setCurrencyCode1(code);
        else
            item->setCurrencyCode2(code);
    }
    // The controller hears of the edit after the item holds its new value. It cannot be null here,
    // as itemAt() found an item through it.
    m_controller->noteItemChanged(item);
    return true;
}
