/*
 * Paints list rows from their item and the model's roles, and works out ahead of time what a
 * running second changes in them. paint() chooses one of three looks by cell identifier; the usual
 * look is drawn in parts, each skipped when it lies outside the region to repaint. tickingLook()
 * rounds the day bar to the same steps that paintListCell() draws, so two equal looks mean the
 * same duration and bar on screen. Nothing is kept per row: each call reads the item afresh.
 */
#include "mainwindow/ListTableCellView.h"

#include "mainwindow/ListHoverOverlay.h"
#include "mainwindow/ListImages.h"
#include "mainwindow/ListItemAccess.h"
#include "mainwindow/ListRowBuilder.h"
#include "mainwindow/ListTableModel.h"
#include "mainwindow/ListTableView.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "services/DateExtended.h"
#include "widgets/ShapedText.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr int IconSize = 22;
constexpr int TextLeft = 42;
constexpr int DurationWidth = 90;
// The room between a title and the hover buttons on its row.
constexpr int TitleBeforeButtons = 6;
constexpr int NoTimeRecordImageTop = 40;
constexpr int NoTimeRecordImageSize = 96;

QFont pixelFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

ListTableCellView::ListTableCellView(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QColor ListTableCellView::textColor()
{
    return QColor::fromRgbF(0.25f, 0.25f, 0.25f, 1.0f);
}

QColor ListTableCellView::subText3Color(const QObject *item)
{
    if (ListItemAccess::hasAccentDuration(item))
        return QColor::fromRgbF(0.26953125f, 0.5234375f, 0.82421875f, 1.0f);
    return DateExtended::disabledControlTextColor();
}

// The name tells what a click would do, not the present state: a counting work-time gets the stop
// image and a stopped one the start image. Any other work-time state falls to the pause image, and
// row kinds outside the list get an empty name.
QString ListTableCellView::imageStartButtonName(const QObject *item)
{
    switch (ListItemAccess::kind(item)) {
    case ListRowKind::TimeRecord:
        switch (static_cast<const TimeRecordMO *>(item)->cState()) {
        case TimeRecordMO::WorkTimeState::Counting:
            return QStringLiteral("stopCounting");
        case TimeRecordMO::WorkTimeState::Stopped:
            return QStringLiteral("startCounting");
        default:
            return QStringLiteral("pauseCounting");
        }
    case ListRowKind::Reminder:
    case ListRowKind::Event:
    case ListRowKind::Location:
    case ListRowKind::Things:
    case ListRowKind::Context:
        return QStringLiteral("startCounting");
    default:
        return {};
    }
}

// Fits the bar into the 316-point track. A width of 300 ending 50 from the right is cut to 266,
// since 300 + 50 is too long. A width of 30 with end -10 loses the part past the right edge and
// becomes 20 with end 0. An end beyond the track would make the width negative, so it stops at 0.
std::optional<ListTableCellView::Bar> ListTableCellView::barForTicks(double widthTick, double endTick)
{
    if (endTick == -1)
        return std::nullopt;
    double w = widthTick;
    const double e = endTick;
    if (w + e > TrackWidth)
        w = TrackWidth - e;
    if (e < 0)
        w += e;
    return Bar { std::max(0.0, w), e > 0 ? e : 0.0 };
}

QSize ListTableCellView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The width is the view's own; the height comes from the model, so row heights are decided
    // there.
    return QSize(option.rect.width(), index.data(Qt::SizeHintRole).toSize().height());
}

void ListTableCellView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto item = index.data(ListTableModel::ItemRole).value<QObject *>();
    painter->save();
    // Set before anything is drawn, so the selection fades along with the row's content; save()
    // and restore() keep it from reaching the next row.
    painter->setOpacity(index.data(ListTableModel::OpacityRole).toDouble());
    painter->setRenderHint(QPainter::Antialiasing);
    // The selection is a faint dark wash laid down first, so icon and text stay on top of it.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, QColor::fromRgbF(0, 0, 0, 0.05f));
    const QString identifier = ListItemAccess::cellIdentifier(item);
    if (identifier == ListItemInterface::ListCellIdentifier) {
        // A running second repaints only the duration and the bar: leave out what lies outside.
        QRegion dirty = painter->hasClipping() ? painter->clipRegion() : QRegion(option.rect);
        if (auto view = qobject_cast<const ListTableView *>(option.widget); view && !view->paintingRegion().isEmpty())
            dirty &= view->paintingRegion();
        // While the hover buttons show on the row, its title ends before them.
        std::optional<int> covered;
        if (auto view = qobject_cast<const ListTableView *>(option.widget))
            covered = view->hoverOverlay()->coveredFrom(index);
        // Without hover buttons the limit is the largest int, which leaves the title's usual end
        // in force.
        paintListCell(painter, option.rect, dirty, item, index.data(ListTableModel::TopOfGroupRole).toBool(),
            covered ? *covered - TitleBeforeButtons : std::numeric_limits<int>::max());
    } else if (identifier == ListItemAccess::JournalHeaderCellIdentifier) {
        painter->fillRect(option.rect, QColor::fromRgbF(0.96f, 0.96f, 0.96f, 1.0f)); // the header widget lies on top
    } else {
        paintPlaceholder(painter, option.rect, item);
    }
    painter->restore();
}

// Covers what paintListCell() draws for the duration. It is one point wider than the rectangle
// used there, because the text is right-aligned to the point just past that rectangle.
QRect ListTableCellView::tickingTextRect(const QRect &rowRect)
{
    // The duration's line box less its top row, which no glyph reaches and the group header
    // above it shares.
    return QRect(rowRect.right() - DurationWidth - 8, rowRect.top() + 13, DurationWidth + 1, 17);
}

QFont ListTableCellView::groupHeaderFont()
{
    return pixelFont(9, QFont::DemiBold);
}

QRect ListTableCellView::groupHeaderRect(const QRect &rowRect, const QString &caption)
{
    const int needed = QFontMetrics(groupHeaderFont()).horizontalAdvance(caption) + 2;
    // The upper bound is itself held at 90 or more, because std::clamp needs its low bound not to
    // exceed its high one. A row 300 wide allows a caption of 300 - 42 - 8 = 250; a row 120 wide
    // would allow only 70, so 90 is used.
    const int width = std::clamp(needed, DurationWidth, std::max(DurationWidth, rowRect.width() - TextLeft - 8));
    return QRect(rowRect.right() - 8 - width, rowRect.top() + 2, width, 11);
}

int ListTableCellView::titleRight(const QRect &rowRect, const QString &caption, bool topOfGroup)
{
    const int right = rowRect.right() - DurationWidth - 8;
    if (!topOfGroup || caption.isEmpty())
        return right;
    // A caption 150 wide starts 158 left of the row's right end, so the title stops at 164 from it
    // instead of the usual 98.
    return std::min(right, groupHeaderRect(rowRect, caption).left() - 6);
}

QString ListTableCellView::startLinkText()
{
    return tr("Start a Work-Time...");
}

// Must stay in step with the last line drawn by paintPlaceholder(): same font size, same offset
// below the image and same height. Otherwise clicks would miss the visible link. Only the width
// differs, as this one hugs the text with 8 points to spare.
QRect ListTableCellView::placeholderLinkRect(const QRect &rowRect)
{
    const int width = QFontMetrics(pixelFont(11)).horizontalAdvance(startLinkText()) + 8;
    return QRect(rowRect.center().x() - width / 2, rowRect.top() + NoTimeRecordImageTop + NoTimeRecordImageSize + 50,
        width, 16);
}

QRect ListTableCellView::tickingBarRect(const QRect &rowRect)
{
    // The bar is three points high; the strip leaves a row spare above and below it.
    return QRect(rowRect.left(), rowRect.bottom() - 4, rowRect.width(), 5);
}

double ListTableCellView::durationTextHoldsFor(double duration)
{
    // As the duration's text counts its units: whole seconds under a minute, whole minutes
    // (and hours) from then on.
    if (duration < 0)
        return 0;
    // At 12.3 seconds the text holds for 13 - 12.3 = 0.7. The tiny addition makes a value just
    // short of a whole second count as that second, so rounding noise doesn't give a wait of
    // almost nothing.
    if (duration < 60)
        return std::floor(duration + 1e-9) + 1 - duration;
    // At 95 seconds the next change is at 120, so the text holds for 25.
    return (std::floor(duration / 60 + 1e-9) + 1) * 60 - duration;
}

ListTableCellView::TickingLook ListTableCellView::tickingLook(const QObject *item)
{
    TickingLook look { ListItemAccess::subText3(item), subText3Color(item).rgba() };
    if (ListItemAccess::kind(item) != ListRowKind::TimeRecord)
        return look;
    auto record = static_cast<const TimeRecordMO *>(item);
    const std::optional<Bar> bar = barForTicks(record->widthTick(), record->endTick());
    // Without a bar both values stay at -1, which no real bar can have, so a bar that appears or
    // goes away makes the looks differ.
    if (bar) {
        look.barWidth = qRound64(bar->startX * BarSteps);
        look.barEnd = qRound64(bar->endX * BarSteps);
    }
    // A stopped work-time, or one without a bar, keeps holdsFor at 0, so no waiting time is
    // promised for it.
    if (!record->counting() || !bar)
        return look;
    // Each end of the bar moves at most as fast as the time scale, and shows a new step only
    // once it has moved past the half step to either side of the one it shows.
    const double stepsPerSecond = TimeRecordMO::BarPointsPerMinute / 60 * BarSteps;
    const auto barHoldsFor = [stepsPerSecond](double points) {
        const double steps = points * BarSteps;
        // At 80.2 steps the bar is drawn at 80 and is 0.2 away from it, so 0.3 of a step is left
        // before the rounding can change, whichever way the end moves.
        return std::max(0.0, 0.5 - std::fabs(steps - double(qRound64(steps)))) / stepsPerSecond;
    };
    // A little short of the edge, so that the reading at the edge itself is never missed.
    constexpr double Margin = 0.01;
    // The earliest change of the three decides, since any one of them makes the row look
    // different.
    const double holds = std::min({ durationTextHoldsFor(double(record->cDuration())), barHoldsFor(bar->startX),
                             barHoldsFor(bar->endX) })
        - Margin;
    // The margin can push a very short wait below zero; 0 then means to look again at the next
    // second.
    look.holdsFor = std::max(0.0, holds);
    return look;
}

// Draws four independent parts: icon with texts, group caption, duration, and day bar. Each tests
// the dirty region first, so a running second can redraw the duration or the bar without fetching
// the icon or shaping the title again.
void ListTableCellView::paintListCell(QPainter *painter, const QRect &rect, const QRegion &dirty, const QObject *item,
    bool topOfGroup, int titleLimit) const
{
    const int textRight = rect.right() - DurationWidth - 8;
    const QString caption = ListItemAccess::subText1(item);
    // Stops short of the duration column and of the bottom five rows, so neither ticking rectangle
    // touches it.
    if (dirty.intersects(QRect(rect.left(), rect.top(), textRight - rect.left(), rect.height() - 5))) {
        const QPixmap icon = ListImages::pixmap(
            ListItemAccess::imageName(item), QSize(IconSize, IconSize), painter->device()->devicePixelRatioF());
        if (!icon.isNull())
            painter->drawPixmap(rect.left() + 10, rect.top() + (rect.height() - IconSize) / 2, icon);

        const QString subText2 = ListItemAccess::subText2(item);
        painter->setPen(textColor());
        painter->setFont(pixelFont(13));
        // The title's line shares its top with a wide caption: it ends before it.
        const int titleEnd
            = std::max(rect.left() + TextLeft, std::min(titleRight(rect, caption, topOfGroup), titleLimit));
        // A lone title sits near the middle at 11; with a second line it moves up to 4 to leave
        // room for the line at 20. Its end is never left of its start, so a narrow row gives an
        // empty width rather than a negative one.
        const QRect titleRect(
            rect.left() + TextLeft, rect.top() + (subText2.isEmpty() ? 11 : 4), titleEnd - rect.left() - TextLeft, 17);
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
            painter->fontMetrics().elidedText(ListItemAccess::listTitle(item), Qt::ElideRight, titleRect.width()));
        if (!subText2.isEmpty()) {
            QColor color = ListItemAccess::subText2Color(item);
            painter->setPen(color.isValid() ? color : DateExtended::disabledControlTextColor());
            painter->setFont(pixelFont(11));
            // This line runs below the group caption, so only the duration column and the hover
            // buttons limit it.
            const QRect lineRect(
                titleRect.left(), rect.top() + 20, std::min(textRight, titleLimit) - rect.left() - TextLeft, 14);
            painter->drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter,
                painter->fontMetrics().elidedText(subText2, Qt::ElideRight, lineRect.width()));
        }
    }
    const QRect headerRect = groupHeaderRect(rect, caption);
    if (topOfGroup && dirty.intersects(headerRect)) {
        painter->setPen(textColor());
        painter->setFont(groupHeaderFont());
        painter->drawText(headerRect, Qt::AlignRight | Qt::AlignVCenter, caption);
    }
    const QRect durationRect(rect.right() - DurationWidth - 8, rect.top() + 12, DurationWidth, 18);
    if (dirty.intersects(durationRect)) {
        // A running duration changes every second: its characters are shaped once.
        painter->setPen(subText3Color(item));
        ShapedText::layOut(ListItemAccess::subText3(item), pixelFont(12))
            .drawRightAligned(painter, durationRect.right() + 1, durationRect.top(), durationRect.height());
    }

    if (ListItemAccess::kind(item) == ListRowKind::TimeRecord && dirty.intersects(tickingBarRect(rect))) {
        auto record = static_cast<const TimeRecordMO *>(item);
        const std::optional<Bar> bar = barForTicks(record->widthTick(), record->endTick());
        // A bar cut down to no width is not drawn at all.
        if (bar && bar->startX > 0) {
            // The bar takes its timeline's colour, and the accent blue when there is no timeline
            // or its colour is invalid.
            QColor color = record->timeline() ? record->timeline()->displayColor() : QColor();
            if (!color.isValid())
                color = QColor::fromRgbF(0.26953125f, 0.5234375f, 0.82421875f);
            color.setAlphaF(0.5f);
            // Drawn as a running second compares it, so that it looks the same whether it was
            // painted for a second or for another reason.
            const double width = std::round(bar->startX * BarSteps) / BarSteps;
            const double end = std::round(bar->endX * BarSteps) / BarSteps;
            // Measured back from the row's right edge: with the last pixel at 315, a width of
            // 20.25 and an end of 10 put the left side at 316 - 30.25 = 285.75.
            const double x = rect.right() + 1 - (width + end);
            QPainterPath path;
            path.addRoundedRect(QRectF(x, rect.bottom() - 3, width, 3), 2, 2);
            painter->fillPath(path, color);
        }
    }
}

void ListTableCellView::paintPlaceholder(QPainter *painter, const QRect &rect, const QObject *item) const
{
    // Every kind other than NoTimeRecord gets the no-addition picture and texts.
    const bool noTimeRecord = ListItemAccess::kind(item) == ListRowKind::NoTimeRecord;
    const QString image = noTimeRecord ? QStringLiteral("noTimeRecord") : QStringLiteral("noAddition");
    const int imageSize = noTimeRecord ? NoTimeRecordImageSize : 64;
    const QPixmap pixmap
        = ListImages::pixmap(image, QSize(imageSize, imageSize), painter->device()->devicePixelRatioF());
    // The texts hang off the image's lower edge, so changing its size or top moves all three lines
    // with it.
    const int top = rect.top() + (noTimeRecord ? NoTimeRecordImageTop : 24);
    if (!pixmap.isNull())
        painter->drawPixmap(rect.center().x() - imageSize / 2, top, pixmap);
    painter->setPen(DateExtended::disabledControlTextColor());
    painter->setFont(pixelFont(14));
    const QString text = noTimeRecord ? tr("No work-times yet") : tr("Nothing to start from");
    painter->drawText(QRect(rect.left(), top + imageSize + 10, rect.width(), 20), Qt::AlignCenter, text);
    painter->setFont(pixelFont(11));
    const QString hint = noTimeRecord ? tr("Type what you work on and press Return to start counting.")
                                      : tr("Switch on additions in the preferences to find more here.");
    painter->drawText(QRect(rect.left(), top + imageSize + 32, rect.width(), 16), Qt::AlignCenter, hint);
    // A link line: to the search (a click on it), or to the Additions pane (the whole row).
    painter->setPen(QColor(0x2a, 0x6f, 0xd6));
    painter->drawText(QRect(rect.left(), top + imageSize + 50, rect.width(), 16), Qt::AlignCenter,
        noTimeRecord ? startLinkText() : tr("Additions Settings..."));
}
