/*
 * Paints a tile at fixed offsets from its top-left corner and tells which image button a point
 * falls on. The painting and buttonAt() share the same button rectangles, so moving one moves both
 * the picture and its clickable area.
 */
#include "timelines/TimelineTileDelegate.h"

#include "timelines/TimelineListModel.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

QColor TimelineTileDelegate::textColor(bool selected)
{
    return selected ? QColor(Qt::white) : QColor::fromRgbF(0.2f, 0.2f, 0.2f);
}

QColor TimelineTileDelegate::subTextColor(bool selected)
{
    return selected ? QColor::fromRgbF(0.8f, 0.8f, 0.8f) : QColor::fromRgbF(0.5f, 0.5f, 0.5f);
}

QColor TimelineTileDelegate::fillColor(bool selected)
{
    // The alternate selected control colour of the design; white 0.99 otherwise.
    return selected ? QColor(0x00, 0x63, 0xE1) : QColor::fromRgbF(0.99f, 0.99f, 0.99f);
}

QRect TimelineTileDelegate::locationButtonRect()
{
    // Gives x 103 to 120 and y 38 to 55 in a 147 x 60 tile.
    return QRect(TileWidth - 44, TileHeight - 22, 18, 18);
}

QRect TimelineTileDelegate::archiveButtonRect()
{
    // Gives x 124 to 141 on the same row, three pixels right of the location button.
    return QRect(TileWidth - 23, TileHeight - 22, 18, 18);
}

TimelineTileDelegate::TileButton TimelineTileDelegate::buttonAt(const QPoint &pointInTile)
{
    if (locationButtonRect().contains(pointInTile))
        return TileButton::Location;
    if (archiveButtonRect().contains(pointInTile))
        return TileButton::Archive;
    // Points in the gap between the buttons, such as (122, 45), also end here.
    return TileButton::None;
}

void TimelineTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // Uses only the position of the item's rectangle: a view that gives an item more room still
    // gets a tile of the fixed size, in line with buttonAt().
    const QRect tile(option.rect.topLeft(), QSize(TileWidth, TileHeight));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QPainterPath card;
    card.addRoundedRect(QRectF(tile).adjusted(1, 1, -1, -1), 2, 2);
    painter->fillPath(card, fillColor(selected));

    const QColor color = index.data(TimelineListModel::ColorRole).value<QColor>();
    const QRectF dot(tile.left() + 7, tile.top() + 8, 16, 16);
    QPen outline(Qt::black);
    outline.setWidthF(0.5);
    painter->setPen(outline);
    // An invalid colour leaves just the outline of the dot.
    painter->setBrush(color.isValid() ? color : QColor(Qt::transparent));
    painter->drawEllipse(dot.adjusted(1.5, 1.5, -1.5, -1.5));

    QFont titleFont = option.font;
    titleFont.setPixelSize(12);
    painter->setFont(titleFont);
    painter->setPen(textColor(selected));
    // The width of 113 ends the text six pixels before the tile's right edge; longer titles are
    // elided.
    const QRect titleRect(tile.left() + 28, tile.top() + 7, TileWidth - 34, 18);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, titleRect.width()));

    QFont subFont = option.font;
    subFont.setPixelSize(10);
    painter->setFont(subFont);
    painter->setPen(subTextColor(selected));
    // Ends at y 38, exactly where the buttons begin, so the sub-title can use the full width
    // without running under them.
    const QRect subRect(tile.left() + 28, tile.top() + 24, TileWidth - 34, 14);
    painter->drawText(subRect, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(
            index.data(TimelineListModel::TitleSubRole).toString(), Qt::ElideRight, subRect.width()));

    const auto drawImage = [&](const QString &name, const QRect &rect) {
        // The button rectangles are relative to the tile, while the painter works in the view's
        // coordinates.
        QIcon(u":/timelines/" + name + u".svg").paint(painter, rect.translated(tile.topLeft()));
    };
    drawImage(index.data(TimelineListModel::LocationImageRole).toString(), locationButtonRect());
    drawImage(index.data(TimelineListModel::ArchivedImageRole).toString(), archiveButtonRect());
    painter->restore();
}

QSize TimelineTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(TileWidth, TileHeight);
}
