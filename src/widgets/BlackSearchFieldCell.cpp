/*
 * Draws a rounded dark field and lets the stock line edit paint only its text, cursor and button
 * on top. The constructor makes the editor's own background transparent, which is what lets the
 * fill from paintEvent() show through. Text changes drive the visibility of the cancel button, and
 * focus changes drive the left text margin.
 */
#include "widgets/BlackSearchFieldCell.h"

#include "widgets/RoundedRectangle.h"
#include "widgets/WidgetColors.h"

#include <QAction>
#include <QPainter>
#include <QPalette>
#include <QStyle>

BlackSearchFieldCell::BlackSearchFieldCell(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_TranslucentBackground);

    // White text and cursor (the cursor takes the text colour) on no background of the
    // editor's own; the selection keeps the platform's colours.
    QPalette colours = palette();
    // Set for all three groups, so the field looks the same in an inactive window or when
    // disabled.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        colours.setColor(group, QPalette::Text, Qt::white);
        colours.setColor(group, QPalette::Base, Qt::transparent);
        colours.setColor(group, QPalette::Window, Qt::transparent);
        colours.setColor(group, QPalette::PlaceholderText, WidgetColors::white(1.0, 0.45));
    }
    setPalette(colours);

    m_cancelAction = addAction(style()->standardIcon(QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
    m_cancelAction->setToolTip(tr("Clear"));
    connect(m_cancelAction, &QAction::triggered, this, [this] {
        // Clearing comes first, so receivers of searchCancelled() find the field empty and the
        // button already hidden.
        clear();
        Q_EMIT searchCancelled();
    });
    connect(this, &QLineEdit::textChanged, this, &BlackSearchFieldCell::updateCancelButton);
    // No signal has fired yet, so the starting state of button and margin is set by hand.
    updateCancelButton();
    updateTextMargins();
}

void BlackSearchFieldCell::setCancelButtonIcon(const QIcon &icon)
{
    m_cancelAction->setIcon(icon);
}

bool BlackSearchFieldCell::isCancelButtonVisible() const
{
    return m_cancelAction->isVisible();
}

void BlackSearchFieldCell::updateCancelButton()
{
    m_cancelAction->setVisible(!text().isEmpty());
}

void BlackSearchFieldCell::updateTextMargins()
{
    // The left margin is 4 with focus and 4 + 2 = 6 without.
    setTextMargins(textInset + (hasFocus() ? 0 : idleTextShift), 0, 0, 0);
}

void BlackSearchFieldCell::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    updateTextMargins();
}

void BlackSearchFieldCell::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    updateTextMargins();
}

void BlackSearchFieldCell::paintEvent(QPaintEvent *event)
{
    {
        // The inner block ends this painter before the base class opens its own on the same
        // widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline reaches 0.75 / 2 = 0.375 beyond the path, so the inset of 0.5 keeps it from
        // being clipped at the widget's edge.
        const QPainterPath shape
            = RoundedRectangle::bezierPathWithRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius);
        painter.fillPath(shape, WidgetColors::white(fillWhite));
        painter.strokePath(shape, QPen(Qt::black, outlineWidth));
    }
    QLineEdit::paintEvent(event);
}
