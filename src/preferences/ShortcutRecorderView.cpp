/*
 * Draws a key combination like a line edit and switches between showing it and recording a new
 * one. A click, Space or Return starts recording; event() then routes every key press to
 * keyPressEvent(), which cancels, clears or records. Clearing and recording both end in
 * finishRecording(), the one place that runs the change handler.
 */
#include "preferences/ShortcutRecorderView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFrame>

ShortcutRecorderView::ShortcutRecorderView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void ShortcutRecorderView::setShortcut(const std::optional<KeyCombination> &combination)
{
    m_shortcut = combination;
    update();
}

QString ShortcutRecorderView::displayText() const
{
    if (m_recording)
        return tr("Type Shortcut");
    return m_shortcut ? m_shortcut->displayText() : tr("Click to record");
}

QSize ShortcutRecorderView::sizeHint() const
{
    return { fontMetrics().horizontalAdvance(tr("Click to record")) + 24, fontMetrics().height() + 8 };
}

void ShortcutRecorderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = 1;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    painter.setPen(palette().color(m_shortcut || m_recording ? QPalette::Text : QPalette::PlaceholderText));
    painter.drawText(rect(), Qt::AlignCenter, displayText());
}

void ShortcutRecorderView::mousePressEvent(QMouseEvent *)
{
    setFocus(Qt::MouseFocusReason);
    m_recording = true;
    update();
}

bool ShortcutRecorderView::event(QEvent *event)
{
    // While recording, Tab and the application's shortcuts are keys to record.
    if (m_recording && event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary press instead of
        // triggering a matching shortcut.
        event->accept();
        return true;
    }
    if (m_recording && event->type() == QEvent::KeyPress) {
        // Called directly because QWidget::event() would first use Tab to move the focus.
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    }
    return QWidget::event(event);
}

void ShortcutRecorderView::keyPressEvent(QKeyEvent *event)
{
    if (!m_recording) {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
            m_recording = true;
            update();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    const auto modifiers = KeyCombination::significantModifiers(event->modifiers());
    // Escape, Backspace and Delete act as commands only when pressed alone; with a modifier such
    // as Ctrl they go on to fromKey() like other keys.
    if (modifiers == Qt::NoModifier) {
        if (event->key() == Qt::Key_Escape) {
            m_recording = false;
            update();
            return;
        }
        if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
            finishRecording(std::nullopt);
            return;
        }
    }
    // A lone modifier keeps the recorder waiting for the key itself.
    if (const auto combination = KeyCombination::fromKey(event->key(), modifiers))
        finishRecording(combination);
}

void ShortcutRecorderView::focusOutEvent(QFocusEvent *event)
{
    // Losing the focus abandons the recording; the earlier combination stays and the handler is
    // not run.
    m_recording = false;
    update();
    QWidget::focusOutEvent(event);
}

void ShortcutRecorderView::finishRecording(const std::optional<KeyCombination> &combination)
{
    m_recording = false;
    // Compared before the assignment: recording the same combination again, or clearing an empty
    // one, does not run the handler. Recording is already off when the handler runs.
    const bool changed = !(m_shortcut == combination);
    m_shortcut = combination;
    update();
    if (changed && m_changeHandler)
        m_changeHandler(this);
}
