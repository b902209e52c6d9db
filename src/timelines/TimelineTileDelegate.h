#pragma once

#include <QStyledItemDelegate>

// Draws a timeline tile (147 x 60): a rounded card, white or in the selection colour, with the
// timeline's colour dot, title and sub-title, and its place and archive images, which act as
// buttons.
class TimelineTileDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int TileWidth = 147;
    static constexpr int TileHeight = 60;

    enum class TileButton { None, Location, Archive };

    using QStyledItemDelegate::QStyledItemDelegate;

    static QColor textColor(bool selected);
    static QColor subTextColor(bool selected);
    static QColor fillColor(bool selected);
    // Where the buttons sit inside a tile whose top-left is the origin.
    static QRect locationButtonRect();
    static QRect archiveButtonRect();
    static TileButton buttonAt(const QPoint &pointInTile);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
