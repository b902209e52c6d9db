/*
 * Shows one shared note beside a field and takes it down again. A watcher on the field tests each
 * typed character against the field's validation before the field handles it, then calls show() or
 * hide(). show() attaches the note to the field's window, sizes and places it, and schedules its
 * hiding; the note filters events of both field and window to follow moves or disappear. Every way
 * of hiding goes through hide(), which also cancels the schedule and forgets the field.
 */
#include "widgets/FieldNotice.h"

#include "platform/Scheduler.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QValidator>

namespace {
const QString HideOperation = QStringLiteral("hideFieldNotice");

// The window that owns the note deletes it along with itself; the QPointer then turns null and the
// next show() makes a new note.
QPointer<FieldNotice> &shown()
{
    static QPointer<FieldNotice> s_notice;
    return s_notice;
}

// Whether typing `typed` into `field` now would be dropped by the field's validation.
bool dropsTyping(QWidget *field, const QString &typed)
{
    auto *spinBox = qobject_cast<QAbstractSpinBox *>(field);
    QLineEdit *edit = spinBox ? spinBox->findChild<QLineEdit *>() : qobject_cast<QLineEdit *>(field);
    if (!edit || edit->isReadOnly())
        return false;
    // Builds the text as it would be after the keystroke. With "1234", "23" selected and "9"
    // typed, the selection goes to leave "14", then "194" is tested with the cursor at 2.
    QString candidate = edit->text();
    int position = edit->cursorPosition();
    if (edit->hasSelectedText()) {
        position = edit->selectionStart();
        candidate.remove(position, edit->selectedText().size());
    }
    candidate.insert(position, typed);
    position += int(typed.size());
    // Only Invalid counts as dropped; an Intermediate text may still be typed on the way to a
    // valid one.
    if (spinBox)
        return spinBox->validate(candidate, position) == QValidator::Invalid;
    if (edit->maxLength() > 0 && candidate.size() > edit->maxLength())
        return true;
    const QValidator *validator = edit->validator();
    return validator && validator->validate(candidate, position) == QValidator::Invalid;
}

// Watches one field's keystrokes for those its validation drops.
class RefusedKeyWatcher : public QObject {
public:
    // Owned by the field, so the watcher lives exactly as long as what it watches.
    RefusedKeyWatcher(QWidget *field, FieldNotice::Reason reason)
        : QObject(field)
        , m_reason(std::move(reason))
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const QString typed = key->text();
        // Keys such as Backspace carry no text or a control character, and shortcuts type nothing,
        // so neither touches the note.
        if (typed.isEmpty() || !typed.at(0).isPrint()
            || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        auto *field = static_cast<QWidget *>(watched);
        if (dropsTyping(field, typed))
            FieldNotice::show(field, m_reason ? m_reason() : QString());
        else
            FieldNotice::hide(field);
        // The key is never consumed; the field still receives it and does its own refusing.
        return false;
    }

private:
    FieldNotice::Reason m_reason;
};
} // namespace

FieldNotice::FieldNotice()
    : QLabel(
        nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput)
{
    setObjectName(QStringLiteral("fieldNotice"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMargin(0);
    setStyleSheet(QStringLiteral("QLabel#fieldNotice { background: #fff6da; color: #4d3b00;"
                                 " border: 1px solid #e2b84a; border-radius: 4px; padding: 3px 6px; }"));
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
}

FieldNotice *FieldNotice::current()
{
    FieldNotice *notice = shown();
    return notice && notice->isVisible() ? notice : nullptr;
}

void FieldNotice::show(QWidget *field, const QString &text)
{
    if (!field)
        return;
    if (text.isEmpty()) {
        hide(field);
        return;
    }
    QPointer<FieldNotice> &notice = shown();
    // The note belongs to the field's window, so it goes with it.
    QWidget *owner = field->window();
    if (!notice)
        notice = new FieldNotice();
    // Passing the flags again keeps the note a tool-tip window; setParent() without them would
    // turn it into a child inside the window.
    if (notice->parentWidget() != owner)
        notice->setParent(owner, notice->windowFlags());
    if (notice->m_field && notice->m_field != field)
        notice->m_field->removeEventFilter(notice);
    notice->m_field = field;
    // Installing the same filter twice does not double it, so repeated calls for one field are
    // harmless.
    field->installEventFilter(notice);
    owner->installEventFilter(notice);
    notice->setText(text);
    // The window title lets the desktop's tools and the accessibility tree read it.
    notice->setWindowTitle(text);
    notice->setAccessibleName(text);
    // One line where it fits, wrapped at the widest a note gets otherwise.
    const int oneLine = notice->fontMetrics().horizontalAdvance(text) + 2 * (6 + 1) + 1;
    // The 15 added covers padding, border and one spare pixel: text 305 wide makes 320 and stays
    // on one line, 306 wraps.
    notice->setWordWrap(oneLine > MaxWidth);
    if (notice->wordWrap()) {
        notice->setFixedWidth(MaxWidth);
        notice->setFixedHeight(notice->heightForWidth(MaxWidth));
    } else {
        // Lifts the fixed size an earlier wrapped text may have left, which would otherwise hold
        // adjustSize() to it.
        notice->setMinimumSize(0, 0);
        notice->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        notice->adjustSize();
    }
    notice->place();
    // Qualified because the static show() of this class hides the inherited one.
    notice->QLabel::show();
    notice->raise();
    Scheduler::shared()->rearm(notice, HideOperation, {}, ShowSeconds, [] { hide(); });
}

void FieldNotice::hide(QWidget *field)
{
    FieldNotice *notice = shown();
    // With a field given, a note that belongs to another field stays up.
    if (!notice || (field && notice->m_field != field))
        return;
    Scheduler::shared()->cancel(notice, HideOperation);
    if (notice->m_field)
        notice->m_field->removeEventFilter(notice);
    notice->m_field = nullptr;
    notice->QLabel::hide();
}

void FieldNotice::explainRefusedKeys(QWidget *field, Reason reason)
{
    if (field)
        new RefusedKeyWatcher(field, std::move(reason));
}

void FieldNotice::place()
{
    if (!m_field)
        return;
    // Normally 3 below the field. If the note would pass the screen's bottom it flips above: for a
    // field at y 700, 24 high, and a note 30 high, 727 becomes 667.
    QPoint at = m_field->mapToGlobal(QPoint(0, m_field->height() + 3));
    if (const QScreen *screen = m_field->screen()) {
        const QRect room = screen->availableGeometry();
        if (at.y() + height() > room.bottom())
            at.setY(m_field->mapToGlobal(QPoint(0, 0)).y() - height() - 3);
        // The inner max keeps the upper bound from falling below the lower, which std::clamp
        // requires, when the note is wider than the screen; it then starts at the left edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
    }
    move(at);
}

void FieldNotice::mousePressEvent(QMouseEvent *event)
{
    const QPointF global = event->globalPosition();
    // The note must be gone before widgetAt() looks, or it would find the note itself.
    hide();
    m_pressed = QApplication::widgetAt(global.toPoint());
    if (!m_pressed || m_pressed == this)
        return;
    // A click passed on by hand is not the window system's, so it brings no focus by itself.
    if (m_pressed->focusPolicy() & Qt::ClickFocus)
        m_pressed->setFocus(Qt::MouseFocusReason);
    QMouseEvent press(QEvent::MouseButtonPress, m_pressed->mapFromGlobal(global), global, event->button(),
        event->buttons(), event->modifiers());
    QApplication::sendEvent(m_pressed, &press);
}

void FieldNotice::mouseReleaseEvent(QMouseEvent *event)
{
    // The release goes to the widget that got the press, even if the pointer has moved on; the
    // pointer is null if that widget was destroyed in between.
    if (!m_pressed)
        return;
    const QPointF global = event->globalPosition();
    QMouseEvent release(QEvent::MouseButtonRelease, m_pressed->mapFromGlobal(global), global, event->button(),
        event->buttons(), event->modifiers());
    QApplication::sendEvent(m_pressed, &release);
    m_pressed = nullptr;
}

bool FieldNotice::eventFilter(QObject *watched, QEvent *event)
{
    // Losing focus or hiding ends the note; moving or resizing the field repositions it.
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::FocusOut:
        case QEvent::Hide:
            hide(m_field);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            place();
            break;
        default:
            break;
        }
    } else if (watched == parentWidget()) {
        // A field's position is relative to its parent, so moving the window sends the field no
        // Move event; the window is watched for that.
        if (event->type() == QEvent::Hide)
            hide();
        else if (event->type() == QEvent::Move && m_field)
            place();
    }
    return false;
}
