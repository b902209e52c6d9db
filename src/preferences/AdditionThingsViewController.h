#pragma once

#include "preferences/AdditionListsPane.h"

#include <QPointer>

class AdditionTypeThings;

// The to-do source's settings pane: check boxes for all lists, whole groups and single lists
// and projects, under group headers; one notice row when the source is not functional.
class AdditionThingsViewController : public AdditionListsPane {
    Q_OBJECT

public:
    explicit AdditionThingsViewController(QWidget *parent = nullptr);

    AdditionTypeThings *additionType() const { return m_additionType; }
    void setAdditionType(AdditionTypeThings *source);
    // Stores the settings and starts a refresh.
    void archiveAction();
    QList<QVariantMap> contentArray() const { return m_contentArray; }

protected:
    QList<QVariantMap> settingsRows() const override;
    QString showAllText() const override { return tr("Show all Lists and Projects"); }
    QString sourceRowText(const QVariantMap &row) const override;
    QString listRowText(const QVariantMap &row) const override;
    QColor listRowColor(const QVariantMap &row) const override;
    bool isNoticeRow(const QVariantMap &row) const override;
    QWidget *makeNoticeRow(const QVariantMap &row, QWidget *parent) const override;
    void setRowListed(const QVariantMap &row, AdditionCheckBoxRowView::CellKind kind, bool listed) override;

private:
    QPointer<AdditionTypeThings> m_additionType;
    mutable QList<QVariantMap> m_contentArray;
};
