#pragma once

#include "mainwindow/ListRowBuilder.h"
#include "mainwindow/ListTableCellView.h"
#include "model/ListItemInterface.h"

#include <QHash>
#include <QListView>

#include <functional>
#include <optional>

class ListHoverOverlay;

// The main list's table: keys, clicks and the row menu become requests to the list's
// controller; the one hover overlay gives the row under the pointer its start and info buttons.
// Delete and Backspace remove, Return and Enter start or stop, Escape leaves the search, typed
// text goes to the search; the right button opens the row's menu, a Control-click the row's
// inspector and then its menu.
class ListTableView : public QListView {
    Q_OBJECT

public:
    using MenuProvider = std::function<std::optional<ListItemMenu>()>;

    explicit ListTableView(QWidget *parent = nullptr);

    void setDisplayMode(ListRowBuilder::DisplayMode mode) { m_displayMode = mode; }
    void setMenuProvider(MenuProvider provider) { m_menuProvider = std::move(provider); }
    // The row under the pointer at the last press; -1 for none.
    int menuRow() const { return m_menuRow; }
    // The row the open inspector belongs to; -1 for none.
    int anchorRow() const { return m_anchorRow; }
    void setAnchorRow(int row) { m_anchorRow = row; }
    ListHoverOverlay *hoverOverlay() const { return m_overlay; }
    void setModel(QAbstractItemModel *model) override;
    // What the paint under way covers, in the viewport's coordinates; empty between paints.
    QRegion paintingRegion() const { return m_paintingRegion; }

Q_SIGNALS:
    void startStopRequested(QObject *item);
    void removeRequested();
    void escapeRequested();
    void infoRequested(int row);
    void menuEntryChosen(const ListItemMenuEntry &entry);
    // A click on the no-addition placeholder.
    void additionSettingsRequested();
    // A click on the no-work-time placeholder.
    void searchRequested();
    // Text typed in the list, for the search field.
    void textTyped(const QString &text);

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    // Selects the row and opens its menu at `globalPos`; nothing for a row that cannot be chosen.
    void showRowMenu(const QModelIndex &index, const QPoint &globalPos);

    ListRowBuilder::DisplayMode m_displayMode = ListRowBuilder::DisplayMode::Tracking;
    MenuProvider m_menuProvider;
    ListHoverOverlay *m_overlay = nullptr;
    int m_menuRow = -1;
    int m_anchorRow = -1;
    QRegion m_paintingRegion;
    // By row item, as last told; of a running work-time also the span of its duration over
    // which that look holds, which its seconds need not look at again.
    struct Ticking {
        ListTableCellView::TickingLook look;
        double from = 0;
        double until = -1;
    };
    QHash<const QObject *, Ticking> m_tickingLooks;
};
