/*
 * Paints a place entry with QPainter instead of child widgets. The style setter stores the new
 * style and emits the change signals, while the image name and colours are computed from that
 * style on each read. The text setters store their string and schedule a repaint. Painting then
 * reads the same getters, so the properties and the drawn cell agree.
 */
#include "timelines/TLLocationTableCellView.h"

#include <QIcon>
#include <QPainter>

TLLocationTableCellView::TLLocationTableCellView(QWidget *parent)
    : QWidget(parent)
{
    // The list draws the row's background and selection; the cell draws only its content.
    setAttribute(Qt::WA_TranslucentBackground);
    // Mouse events pass through to the widget beneath, so a press on the cell reaches the list's
    // row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TLLocationTableCellView::setBackgroundStyle(int style)
{
    if (style == m_backgroundStyle)
        return;
    // Stored before the signals, because a slot that reads image() or a colour must already get
    // the value for the new style.
    m_backgroundStyle = style;
    Q_EMIT backgroundStyleChanged();
    Q_EMIT imageChanged();
    Q_EMIT textColorChanged();
    Q_EMIT subTextColorChanged();
    update();
}

QString TLLocationTableCellView::image() const
{
    return m_backgroundStyle == Dark ? QStringLiteral("additionLocationLight") : QStringLiteral("additionLocation");
}

QColor TLLocationTableCellView::textColor() const
{
    return m_backgroundStyle == Dark ? QColor(Qt::white) : QColor::fromRgbF(0.25f, 0.25f, 0.25f, 1.0f);
}

QColor TLLocationTableCellView::subTextColor() const
{
    return textColor();
}

void TLLocationTableCellView::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void TLLocationTableCellView::setSubTitle(const QString &subTitle)
{
    m_subTitle = subTitle;
    update();
}

void TLLocationTableCellView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred vertically: at height 30 the top is (30 - 22) / 2 = 4. QRect::right() is the last
    // pixel inside, 6 + 22 - 1 = 27, so the text starts at 35.
    const QRect imageRect(6, (height() - ImageSize) / 2, ImageSize, ImageSize);
    QIcon(u":/list/"_qs + image() + u".svg"_qs).paint(&painter, imageRect);
    const int left = imageRect.right() + 8;
    // Clamped to zero, as a cell narrower than the image and margins would give a negative width.
    const int width = std::max(0, this->width() - left - 6);
    QFont titleFont = font();
    titleFont.setPixelSize(13);
    painter.setFont(titleFont);
    painter.setPen(textColor());
    const bool twoLines = !m_subTitle.isEmpty();
    // With a subtitle the two lines meet around the middle: at height 40 the title takes rows 4 to
    // 19 and the subtitle starts at 21. Without one the title is centred in the full height.
    const QRect titleRect(left, twoLines ? height() / 2 - 16 : 0, width, twoLines ? 16 : height());
    painter.drawText(titleRect, Qt::AlignLeft | (twoLines ? Qt::AlignBottom : Qt::AlignVCenter),
        painter.fontMetrics().elidedText(m_title, Qt::ElideRight, width));
    if (twoLines) {
        QFont subFont = font();
        subFont.setPixelSize(11);
        painter.setFont(subFont);
        painter.setPen(subTextColor());
        painter.drawText(QRect(left, height() / 2 + 1, width, 14), Qt::AlignLeft | Qt::AlignTop,
            painter.fontMetrics().elidedText(m_subTitle, Qt::ElideRight, width));
    }
}
