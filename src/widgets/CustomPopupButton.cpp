/*
 * Keeps a combo box exactly as wide as its current title needs. Selection, model and font changes
 * all lead to updateWidth(), which fixes the width from fittingWidth(); the size hints use the
 * same figure, so layouts agree with it.
 */
#include "widgets/CustomPopupButton.h"

#include <QAbstractItemModel>
#include <QEvent>

CustomPopupButton::CustomPopupButton(QWidget *parent)
    : QComboBox(parent)
{
    // The width follows every change of the selected title rather than being set while
    // painting, so that layouts see it.
    connect(this, &QComboBox::currentIndexChanged, this, &CustomPopupButton::updateWidth);
    // Renaming the selected entry changes the title without changing the index, so the model is
    // watched too.
    connect(model(), &QAbstractItemModel::dataChanged, this, &CustomPopupButton::updateWidth);
    connect(model(), &QAbstractItemModel::modelReset, this, &CustomPopupButton::updateWidth);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, &CustomPopupButton::updateWidth);
    updateWidth();
}

int CustomPopupButton::fittingWidth() const
{
    if (currentIndex() < 0)
        return emptyWidth;
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, maxTitleWidth, titleMeasureHeight),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, currentText());
    // A title 90 wide gives 136; one 350 wide is capped at 200 and gives 246.
    return std::min(bounds.width(), maxTitleWidth) + titlePadding;
}

QSize CustomPopupButton::sizeHint() const
{
    return QSize(fittingWidth(), QComboBox::sizeHint().height());
}

QSize CustomPopupButton::minimumSizeHint() const
{
    return QSize(fittingWidth(), QComboBox::minimumSizeHint().height());
}

void CustomPopupButton::changeEvent(QEvent *event)
{
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateWidth();
}

void CustomPopupButton::updateWidth()
{
    setFixedWidth(fittingWidth());
    updateGeometry();
    if (parentWidget())
        parentWidget()->update();
}
