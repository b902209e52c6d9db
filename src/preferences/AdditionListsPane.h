#pragma once

#include "preferences/AdditionCheckBoxRowView.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// The shape the list-choosing settings panes share (calendars, reminder lists, to-do lists): a
// table of the source's settings rows (a show-all row, then per source or group a grey header,
// a row for all of it and one row per list, each with a check box), rebuilt on every
// "ModelChangedNotification". A rebuild moves the table from the old rows to the new ones: a
// row that stays keeps its widget (and so its focus), new rows fade in and rows that went fade
// out. The kinds add fixed rows on top and say what their rows read. The pane asks for the height
// of all its rows, up to FitRows of them, and scrolls the rest; the preferences window follows
// what it asks for as rows come and go.
class AdditionListsPane : public QWidget {
    Q_OBJECT

public:
    static constexpr int RowHeight = 24;
    static constexpr double FadeSeconds = 0.25;
    // Rows the pane asks room for before it scrolls.
    static constexpr int FitRows = 16;

    // The check-box rows shown, in order (not those fading out).
    QList<AdditionCheckBoxRowView *> checkBoxRows() const { return m_checkBoxRows; }
    // Every row shown below the fixed rows, headers included, in order.
    QList<QWidget *> rowViews() const;
    // Header titles in order, for tests and screenshots.
    QStringList headerTitles() const;
    void refreshView();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    explicit AdditionListsPane(QWidget *parent = nullptr);
    virtual QList<QVariantMap> settingsRows() const = 0;
    virtual QString showAllText() const = 0;
    virtual int showAllHeight() const { return RowHeight; }
    // The texts of a source's (or group's) row and of a list's row, and a list's colour.
    virtual QString sourceRowText(const QVariantMap &row) const;
    virtual QString listRowText(const QVariantMap &row) const;
    virtual QColor listRowColor(const QVariantMap &row) const;
    // The row that says why nothing can be chosen; rows of any other kind are check-box rows.
    virtual bool isNoticeRow(const QVariantMap &row) const
    {
        Q_UNUSED(row)
        return false;
    }
    virtual QWidget *makeNoticeRow(const QVariantMap &row, QWidget *parent) const;
    virtual void setRowListed(const QVariantMap &row, AdditionCheckBoxRowView::CellKind kind, bool listed) = 0;
    // Rows above the source's rows, made once.
    virtual void addFixedRows(QVBoxLayout *layout) { Q_UNUSED(layout) }
    // Builds the table; the subclass's constructor calls it once it can answer the above.
    void start();
    QScrollArea *scrollArea() const { return m_scroll; }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Shown {
        QString identity;
        QWidget *view = nullptr;
    };
    QWidget *makeRow(const QVariantMap &row, AdditionCheckBoxRowView::CellKind kind, QWidget *parent);
    void fadeIn(QWidget *view);
    void fadeOut(QWidget *view);

    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QWidget *m_rows = nullptr;
    int m_fixedRows = 0;
    bool m_shownOnce = false;
    QList<Shown> m_shown;
    QList<AdditionCheckBoxRowView *> m_checkBoxRows;
};
