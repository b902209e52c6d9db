/*
 * Draws a horizontal strip of equally wide items and turns mouse, keyboard and wheel input into
 * selection and scrolling. One offset in pixels ties it together: painting, hit testing and item
 * frames all derive from it, while jumps, glides and the wheel change it. Selection lives in the
 * strip model; a pick updates the model first and then signals the owner, which can read the new
 * selection from there.
 */
#include "journal/DateCollectionView.h"

#include "widgets/Animation.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {
QColor white(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level), 1.0f);
}

QFont pixelFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The font of `pixels` size, or the largest smaller one down to 8 in which `text` fits `width`.
QFont fittingFont(const QString &text, int pixels, QFont::Weight weight, int width)
{
    QFont font = pixelFont(pixels, weight);
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}
} // namespace

DateCollectionView::DateCollectionView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dateCollectionView"));
    setFocusPolicy(Qt::ClickFocus);
    setFixedHeight(DateStripModel::ItemHeight);
}

QSize DateCollectionView::sizeHint() const
{
    return { 7 * DateStripModel::ItemWidth, DateStripModel::ItemHeight };
}

int DateCollectionView::maximumOffset() const
{
    // With 30 entries in a width of 308 this is 1320 - 308 = 1012; content narrower than the
    // widget gives 0, so it cannot scroll.
    return std::max(0, m_model.count() * DateStripModel::ItemWidth - width());
}

void DateCollectionView::setScrollOffset(int offset)
{
    // A running glide would overwrite the new offset with its next step.
    Animation::stop(this, QStringLiteral("glide"));
    m_offset = std::max(0, offset);
    update();
}

void DateCollectionView::glideTo(int offset)
{
    // Through the views' one animator, so that the glide runs on the shared clock.
    Animation::animateValue(this, QStringLiteral("glide"), m_offset, std::max(0, offset), 0.5, Easing::EaseOut,
        [this](const QVariant &value) {
            // Each step moves the real offset, so clicks during a glide hit the item that is drawn
            // under the pointer.
            m_offset = value.toInt();
            update();
        });
}

bool DateCollectionView::isGliding() const
{
    return Animation::isAnimating(this, QStringLiteral("glide"));
}

int DateCollectionView::indexAt(int x) const
{
    // Frames are tested in turn; the first that holds the point wins.
    for (int i = 0; i < m_model.count(); ++i) {
        // The fixed middle height leaves only x to decide. At offset 100, item 3 covers x 32 to
        // 75, so x = 50 answers 3.
        if (itemRect(i).contains(x, DateStripModel::ItemHeight / 2))
            return i;
    }
    return -1;
}

QRect DateCollectionView::itemRect(int index) const
{
    return { index * DateStripModel::ItemWidth - m_offset, 0, DateStripModel::ItemWidth, DateStripModel::ItemHeight };
}

QColor DateCollectionView::labelColor1(bool selected, bool)
{
    return selected ? white(0.8) : white(0.6);
}

QColor DateCollectionView::labelColor2(bool selected, bool today)
{
    // Selection comes before today: white text is used on the filled background, and red marks
    // today only while it is not selected.
    if (selected)
        return Qt::white;
    return today ? QColor::fromRgbF(1, 0, 0, 1) : white(0.2);
}

QFont DateCollectionView::labelFont(const QString &text, Label label)
{
    // A label never runs into its neighbours ("CW 51" in bold at full size would).
    const int room = DateStripModel::ItemWidth - 2 * LabelMargin;
    // The room is 44 - 2 * 3 = 38 pixels.
    return label == Label::First ? fittingFont(text, 10, QFont::Normal, room)
                                 : fittingFont(text, 12, QFont::DemiBold, room);
}

QColor DateCollectionView::backgroundColor(bool today)
{
    // Red 1.0 (today) or 0.2695, green 0.5234, blue 0.8242 as the display shows them.
    return today ? QColor(255, 134, 210) : QColor(69, 134, 210);
}

void DateCollectionView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QList<DateSelectorEntry> entries = m_model.entries();
    const QList<int> selection = m_model.selection();
    // Only items that touch the visible part are drawn, partly hidden ones included: offset 100
    // and width 308 give items 2 to 9. An empty strip makes the last index -1, and the loop does
    // not run.
    const int first = std::max(0, m_offset / DateStripModel::ItemWidth);
    const int last = std::min(int(entries.size()) - 1, (m_offset + width()) / DateStripModel::ItemWidth);
    for (int i = first; i <= last; ++i) {
        const DateSelectorEntry &entry = entries.at(i);
        const QRect rect = itemRect(i);
        const bool selected = selection.contains(i);
        if (selected)
            painter.fillRect(rect, backgroundColor(entry.isToday()));
        painter.setFont(labelFont(entry.label1(), Label::First));
        painter.setPen(labelColor1(selected, entry.isToday()));
        // The two labels share the 40 pixels of height: this one is centred in the rows from 4 to
        // 18, the second in those from 18 to 36.
        painter.drawText(rect.adjusted(0, 4, 0, -22), Qt::AlignHCenter | Qt::AlignVCenter, entry.label1());
        painter.setFont(labelFont(entry.label2(), Label::Second));
        painter.setPen(labelColor2(selected, entry.isToday()));
        painter.drawText(rect.adjusted(0, 18, 0, -4), Qt::AlignHCenter | Qt::AlignVCenter, entry.label2());
    }
}

void DateCollectionView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const int index = indexAt(int(event->position().x()));
    // A press beside the items gives -1, which is refused here like a blank entry; the strip has
    // taken the focus all the same.
    if (!m_model.isSelectable(index))
        return;
    m_model.setSelection({ index });
    update();
    // Sent also when the clicked item was already selected.
    Q_EMIT selectionPicked();
}

void DateCollectionView::keyPressEvent(QKeyEvent *event)
{
    const int step = event->key() == Qt::Key_Left ? -1 : (event->key() == Qt::Key_Right ? 1 : 0);
    if (!step) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Steps start from the lowest selected index, so Right on a selection of 2, 3 and 4 selects 3
    // alone. With nothing selected the start is -1: Right tries entry 0, and Left gives -2, which
    // is refused. A blank entry stops the step rather than being skipped.
    const int next = m_model.firstSelected() + step;
    if (m_model.isSelectable(next)) {
        m_model.setSelection({ next });
        update();
    }
    // A key is applied exactly like a click, also when the selection could not move.
    Q_EMIT selectionPicked();
}

void DateCollectionView::wheelEvent(QWheelEvent *event)
{
    // Momentum carries the strip on after the fingers lift, so every such event reports the
    // scrolling as under way again.
    if (event->phase() == Qt::ScrollBegin || event->phase() == Qt::ScrollMomentum)
        Q_EMIT scrollGestureBegan();
    // A usual wheel notch of 120 becomes 120 / 8 * 44 / 15 = 44 pixels, exactly one item.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 8 * 44 / 15 : event->pixelDelta();
    // Sideways movement wins; without any, vertical movement scrolls the strip, so an ordinary
    // wheel works too.
    const int amount = delta.x() != 0 ? delta.x() : delta.y();
    // The user's scrolling takes over from a glide, which would otherwise keep writing the offset.
    Animation::stop(this, QStringLiteral("glide"));
    m_offset = std::clamp(m_offset - amount, 0, maximumOffset());
    update();
    // A wheel without phases ends with each step; a gesture ends with its phase.
    if (event->phase() == Qt::NoScrollPhase || event->phase() == Qt::ScrollEnd)
        Q_EMIT scrollGestureEnded();
    // Accepted even at either end of the strip, so the views around it do not start to scroll
    // there.
    event->accept();
}
