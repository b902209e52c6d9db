#pragma once

#include <QColor>
#include <QStyledItemDelegate>

#include <optional>

// Paints every row of the main list: a "listCell" row with its icon, title, group caption,
// second line, duration and day bar, the two placeholder cells, and the selection. One
// delegate for all rows, so the table makes no widget per row; the hover buttons are the
// table's overlay.
class ListTableCellView : public QStyledItemDelegate {
    Q_OBJECT

public:
    // The day bar's track width in points.
    static constexpr double TrackWidth = 316;
    // The day bar's ends are drawn to an eighth of a point: a running bar moves that far in
    // several seconds, so most seconds leave it as it is.
    static constexpr double BarSteps = 8;

    struct Bar {
        double startX = 0; // the bar's width
        double endX = 0; // from the bar's right end to the right edge
        friend bool operator==(const Bar &, const Bar &) = default;
    };

    explicit ListTableCellView(QObject *parent = nullptr);

    static QColor textColor();
    // The duration's colour: the accent for work-times and the sources' items, else disabled.
    static QColor subText3Color(const QObject *item);
    // The start button's image name by the item's class and state; empty for none.
    static QString imageStartButtonName(const QObject *item);
    // Nothing for a work-time without place on the bar (endTick -1).
    static std::optional<Bar> barForTicks(double widthTick, double endTick);
    // What a running second changes of a row: the duration text, and the day bar along the bottom.
    static QRect tickingTextRect(const QRect &rowRect);
    static QRect tickingBarRect(const QRect &rowRect);
    // A group's caption (its first row's subText1) at the top of the row's right end, wide
    // enough for the whole text; and where the row's title ends, left of a wide caption.
    static QFont groupHeaderFont();
    static QRect groupHeaderRect(const QRect &rowRect, const QString &caption);
    static int titleRight(const QRect &rowRect, const QString &caption, bool topOfGroup);
    // The no-work-time placeholder's link line, which a click follows to the search.
    static QRect placeholderLinkRect(const QRect &rowRect);
    // What a running second can change of a row as it is seen: the duration text and its colour,
    // and the day bar in the steps it is drawn to.
    struct TickingLook {
        QString duration;
        QRgb color = 0;
        qint64 barWidth = -1;
        qint64 barEnd = -1;
        // Of a running work-time: how many seconds more of its duration leave all of the above
        // as it is (the next minute of its text, the next step of either end of its bar). 0 when
        // only the next second can tell.
        double holdsFor = 0;
        friend bool operator==(const TickingLook &a, const TickingLook &b)
        {
            return a.duration == b.duration && a.color == b.color && a.barWidth == b.barWidth && a.barEnd == b.barEnd;
        }
    };
    static TickingLook tickingLook(const QObject *item);
    // The seconds more of a running `duration` that its text, as the list shows it, stays as it
    // is: to the next second under a minute, else to the next minute.
    static double durationTextHoldsFor(double duration);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    static QString startLinkText();
    // The title ends at titleLimit (in the view's coordinates) where that comes before its usual end.
    void paintListCell(QPainter *painter, const QRect &rect, const QRegion &dirty, const QObject *item, bool topOfGroup,
        int titleLimit) const;
    void paintPlaceholder(QPainter *painter, const QRect &rect, const QObject *item) const;
};
