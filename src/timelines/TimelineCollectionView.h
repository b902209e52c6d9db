#pragma once

#include "timelines/TimelineTileDelegate.h"

#include <QListView>

class QMenu;

// The tiles of the timeline list. A double click asks for the detail panes, Return or Enter
// for choosing and closing, Delete for removal; a right click selects the tile under the
// pointer and shows the tile menu. Card drops are handed on to the list. A press on a tile and
// a key that moves the selection announce a choice by the user before the selection changes.
class TimelineCollectionView : public QListView {
    Q_OBJECT

public:
    explicit TimelineCollectionView(QWidget *parent = nullptr);

    void setContentMenu(QMenu *menu) { m_contentMenu = menu; }

Q_SIGNALS:
    void userSelectionStarted();
    void showDetailRequested();
    void selectAndCloseRequested();
    void removeRequested();
    void contentMenuAboutToShow();
    void tileButtonClicked(int row, TimelineTileDelegate::TileButton button);
    // Answers through `accepted` whether the drag is taken.
    void dragValidationRequested(const QMimeData *data, bool *accepted);
    void dropRequested(const QMimeData *data, bool *accepted);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QMenu *m_contentMenu = nullptr;
};
