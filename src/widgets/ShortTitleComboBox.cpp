/*
 * Gives the closed button a short text from the item's data and measures its width from those same
 * texts. shownText() picks the text for the current item, sizeHint() applies the same fallback to
 * each item in the list, and paintEvent() puts the picked text into the style option. A change of
 * the current item refreshes the tip and the geometry.
 */
#include "widgets/ShortTitleComboBox.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

ShortTitleComboBox::ShortTitleComboBox(QWidget *parent)
    : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        setToolTip(currentText());
        updateGeometry();
    });
}

QString ShortTitleComboBox::shownText() const
{
    const QString shortTitle = currentData(ShortTitleRole).toString();
    return shortTitle.isEmpty() ? currentText() : shortTitle;
}

QSize ShortTitleComboBox::sizeHint() const
{
    // As wide as the widest short title, not the widest whole one.
    int widest = 0;
    for (int i = 0; i < count(); ++i) {
        const QString shortTitle = itemData(i, ShortTitleRole).toString();
        widest = std::max(widest, fontMetrics().horizontalAdvance(shortTitle.isEmpty() ? itemText(i) : shortTitle));
    }
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest, fontMetrics().height()), this);
}

QSize ShortTitleComboBox::minimumSizeHint() const
{
    return sizeHint();
}

void ShortTitleComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // initStyleOption() has filled in the whole title, so it has to be replaced before the label
    // is drawn.
    option.currentText = shownText();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
