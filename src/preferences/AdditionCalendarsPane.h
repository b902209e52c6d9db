#pragma once

#include <QList>
#include <QVariantMap>
#include <QWidget>

class AdditionCheckBoxRowView;
class QVBoxLayout;

// The shape both calendar settings panes share: a column of rows built from the source's
// settings rows (a show-all row, then per source a grey header, a "Show all of this Source" row
// and one row per calendar or list with its colour dot), rebuilt on every
// "ModelChangedNotification". The kinds add fixed rows on top and say what the show-all row reads.
class AdditionCalendarsPane : public QWidget {
    Q_OBJECT

public:
    QList<AdditionCheckBoxRowView *> checkBoxRows() const { return m_checkBoxRows; }
    // Header titles in order, for tests and screenshots.
    QStringList headerTitles() const;
    void refreshView();

protected:
    explicit AdditionCalendarsPane(QWidget *parent = nullptr);
    virtual QList<QVariantMap> settingsRows() const = 0;
    virtual QString showAllText() const = 0;
    virtual void setRowListed(const QVariantMap &row, bool listed) = 0;
    // Rows above the source's rows.
    virtual void addFixedRows(QVBoxLayout *layout) { Q_UNUSED(layout) }
    void start();

private:
    QVBoxLayout *m_rowsLayout = nullptr;
    QWidget *m_rows = nullptr;
    QList<AdditionCheckBoxRowView *> m_checkBoxRows;
};
