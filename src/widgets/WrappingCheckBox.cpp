/*
 * Lets the style draw the indicator and draws the wrapped text itself beside it. heightForWidth()
 * measures the text in the room right of textLeft(), and paintEvent() draws into that same room
 * with one pixel spare above and below, which is the 2 added to the measured height. A change to
 * the left edge or the margins has to be made for measuring and drawing alike.
 */
#include "widgets/WrappingCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace {
constexpr int TextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter;
}

WrappingCheckBox::WrappingCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingCheckBox::textLeft() const
{
    return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this)
        + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
}

int WrappingCheckBox::textHeight(int width) const
{
    // At least one pixel of room remains when the width is smaller than the indicator and its
    // spacing. The height of 100000 is only a bound large enough not to limit the text.
    const int room = std::max(1, width - textLeft());
    return fontMetrics().boundingRect(QRect(0, 0, room, 100000), TextFlags, text()).height();
}

QSize WrappingCheckBox::sizeHint() const
{
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    return QSize(
        textLeft() + fontMetrics().horizontalAdvance(text()) + 2, std::max(indicator, fontMetrics().height()) + 2);
}

QSize WrappingCheckBox::minimumSizeHint() const
{
    // Lines break between words, so the longest word sets the narrowest useful width. The height
    // is still that of one line; what a narrow box needs beyond it comes from heightForWidth().
    int longestWord = 0;
    for (const QString &word : text().split(u' ', Qt::SkipEmptyParts))
        longestWord = std::max(longestWord, fontMetrics().horizontalAdvance(word));
    return QSize(textLeft() + longestWord + 2, sizeHint().height());
}

int WrappingCheckBox::heightForWidth(int width) const
{
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    return std::max(indicator, textHeight(width)) + 2;
}

void WrappingCheckBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The indicator alone, by the style, centred on the first line; the text wrapped beside it.
    const QString shown = option.text;
    // The text is kept in `shown` first; with an empty one the style draws no label of its own
    // beneath the wrapped text.
    option.text.clear();
    const int line = fontMetrics().height();
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    option.rect = QRect(0, 1 + (line - indicator) / 2, width(), std::max(indicator, line));
    painter.drawControl(QStyle::CE_CheckBox, option);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(QRect(textLeft(), 1, width() - textLeft(), height() - 2),
        Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, shown);
}

bool WrappingCheckBox::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}
