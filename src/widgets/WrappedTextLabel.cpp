/*
 * Breaks the text anew for the current contents rectangle at each paint and draws the lines one
 * below another. shownLines() does the breaking and the cutting, and paintEvent() only places its
 * result, so both agree on what is visible. The size hints ask for no width and one line of
 * height, leaving the real size to the layout around the label.
 */
#include "widgets/WrappedTextLabel.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

WrappedTextLabel::WrappedTextLabel(QWidget *parent)
    : QLabel(parent)
{
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize WrappedTextLabel::sizeHint() const
{
    return { 0, fontMetrics().lineSpacing() };
}

QSize WrappedTextLabel::minimumSizeHint() const
{
    return { 0, fontMetrics().lineSpacing() };
}

QStringList WrappedTextLabel::shownLines() const
{
    const QRect area = contentsRect();
    const QFontMetrics metrics = fontMetrics();
    const int width = std::max(1, area.width());
    // Only whole lines count, and at least one: a height of 50 with a spacing of 20 gives 2, a
    // height of 10 still gives 1.
    const int fitting = std::max(1, area.height() / std::max(1, metrics.lineSpacing()));
    QString flat = text();
    // Line feeds count as blanks, so they force no line of their own.
    flat.replace(u'\n', u' ');
    QTextLayout layout(flat, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() + 1 == fitting) {
            // The last line that fits takes the rest, cut with an ellipsis when it is too long.
            lines.append(metrics.elidedText(flat.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        lines.append(flat.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

void WrappedTextLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const int spacing = fontMetrics().lineSpacing();
    const QStringList lines = shownLines();
    int top = area.top();
    // In an area lower than a single line the offset stays 0, so the text starts at the top.
    if (alignment() & Qt::AlignVCenter)
        top += std::max(0, (area.height() - int(lines.size()) * spacing) / 2);
    for (const QString &line : lines) {
        style()->drawItemText(&painter, QRect(area.left(), top, area.width(), spacing),
            int(Qt::AlignLeft | Qt::AlignVCenter), palette(), isEnabled(), line, foregroundRole());
        top += spacing;
    }
}
