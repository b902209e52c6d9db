#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractItemModel;
class QAbstractItemView;
class QToolButton;

// The real buttons of the row under the pointer: start or stop, and info. They follow the
// pointer with a delay (0.3 s after entering a row, 0.2 s after leaving it); each delayed
// update reads the state when it runs, and a row whose item shows details keeps them. When the
// rows change under a resting pointer the buttons move to the row now there at once, and a
// click always acts on the row the buttons are drawn on.
class ListHoverOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr double ShowDelay = 0.3;
    static constexpr double HideDelay = 0.2;

    explicit ListHoverOverlay(QAbstractItemView *view);

    // The pointer entered a row (an invalid index: left the rows).
    void setHoveredIndex(const QModelIndex &index);
    bool mouseInside() const { return m_mouseInside; }
    bool buttonsVisible() const;
    QToolButton *startButton() const { return m_start; }
    QToolButton *infoButton() const { return m_info; }
    // Shows or hides the buttons as the present state asks.
    void updateButtons();
    // Follows the rows of `model` (the view's); set again when the view's model changes.
    void watchModel(QAbstractItemModel *model);
    // The row the buttons are drawn on; invalid while they are hidden.
    QModelIndex shownIndex() const { return m_shown; }
    // Where the buttons begin on the row of `index`, in the viewport's coordinates: its title
    // ends before it. Empty unless the buttons show on that row.
    std::optional<int> coveredFrom(const QModelIndex &index) const;

Q_SIGNALS:
    void startClicked(QObject *item);
    void infoClicked(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    // Shows, moves or hides the buttons as the state asks (updateButtons without the repaint).
    void showButtons();
    // Paints again the row the buttons were on (`was`, at `wasAt`) and the one they are on now,
    // where that changed: a row's title ends before the buttons on it.
    void repaintCoveredRows(const QPersistentModelIndex &was, const QRect &wasAt);
    void handleRowsChanged();
    QModelIndex indexUnderButtons() const;

    QAbstractItemView *m_view;
    // Kept apart from the view: events still arrive from the viewport while the view is being
    // destroyed, when the view must no longer be asked anything.
    QWidget *m_viewport;
    QToolButton *m_start;
    QToolButton *m_info;
    QPersistentModelIndex m_hovered;
    QPersistentModelIndex m_shown;
    bool m_mouseInside = false;
    // Where the pointer rests in the viewport; empty once it has left.
    std::optional<QPoint> m_pointer;
    QPointer<QAbstractItemModel> m_model;
};
