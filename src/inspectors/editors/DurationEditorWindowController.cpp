/*
 * Edits a stopped work-time's duration in three fields for hours, minutes and seconds. Presenting
 * binds the record and fills the fields; typing reaches the record through commitField, while the
 * stepper and the Up and Down keys first commit pending typing and then change one part. After
 * each write refresh() reads the record again, so the fields show what it kept. The fields'
 * modified flags decide what still has to be written, and m_refreshing blocks commits and nested
 * refreshes while the texts are being set.
 */
#include "inspectors/editors/DurationEditorWindowController.h"

#include "inspectors/TimeLimitReason.h"
#include "model/TimeRecordMO.h"
#include "widgets/FieldNotice.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
QString refusedKeyReason(DurationParts::Part part)
{
    switch (part) {
    case DurationParts::Part::Hours:
        return DurationEditorWindowController::tr("0 to 999 hours, digits only");
    case DurationParts::Part::Minutes:
        return DurationEditorWindowController::tr("0 to 59 minutes, digits only");
    case DurationParts::Part::Seconds:
        break;
    }
    return DurationEditorWindowController::tr("0 to 59 seconds, digits only");
}

QString partLimitReason(DurationParts::Part part)
{
    switch (part) {
    case DurationParts::Part::Hours:
        return DurationEditorWindowController::tr("at most 999 hours");
    case DurationParts::Part::Minutes:
        return DurationEditorWindowController::tr("at most 59 minutes");
    case DurationParts::Part::Seconds:
        break;
    }
    return DurationEditorWindowController::tr("at most 59 seconds");
}

// The QPointer turns null when the editor is deleted, so the next request for the shared editor
// creates a new one.
QPointer<DurationEditorWindowController> &sharedEditor()
{
    static QPointer<DurationEditorWindowController> shared;
    return shared;
}
} // namespace

DurationEditorWindowController *DurationEditorWindowController::sharedWindowController()
{
    QPointer<DurationEditorWindowController> &shared = sharedEditor();
    if (!shared)
        shared = new DurationEditorWindowController();
    return shared;
}

void DurationEditorWindowController::releaseSharedWindowController()
{
    // Deleting is harmless when no editor was ever created, as the pointer is then null.
    delete sharedEditor().data();
}

DurationEditorWindowController::DurationEditorWindowController()
    : FloatingEditorWindow(Shape::Rounded)
{
    QHBoxLayout *layout = makeFieldRow(1);
    const int widths[3] = { 34, 24, 24 };
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            layout->addWidget(new QLabel(QStringLiteral(":"), this));
        auto field = new QLineEdit(this);
        field->setAlignment(Qt::AlignCenter);
        field->setFixedWidth(widths[i]);
        // Two digits for minutes and seconds, so that 75 can be typed and is stored as 59 with a
        // note; what the validator drops says so too.
        field->setValidator(new QIntValidator(0, i == 0 ? 999 : 99, field));
        field->installEventFilter(this);
        FieldNotice::explainRefusedKeys(field, [i] { return refusedKeyReason(Part(i)); });
        // Can arrive for a field that was already committed; commitField ignores it because the
        // modified flag is cleared.
        connect(field, &QLineEdit::editingFinished, this, [this, i] { commitField(Part(i)); });
        m_fields[i] = field;
        layout->addWidget(field);
    }
    addStepper(layout, [this](int delta) { stepperStep(delta); });
    // Taken last, so that the size hint covers the fields and the stepper.
    setFixedSize(sizeHint());
}

void DurationEditorWindowController::presentForControl(QWidget *control, TimeRecordMO *record, const QPointF &offset)
{
    // A running duration cannot be edited.
    if (!record || record->counting())
        return;
    // Drops the connection to the previous record before the new one is bound; otherwise both
    // would refresh the fields.
    unbind();
    m_record = record;
    connect(record, &ManagedObject::valueChanged, this, [this] { refresh(); });
    refresh();
    presentAt(control, offset);
    focusField(Part::Hours);
}

DurationEditorWindowController::Part DurationEditorWindowController::partOf(const QObject *field) const
{
    // The index equals the Part value, here and in the loops below. An object that is none of the
    // fields counts as Hours.
    for (int i = 0; i < 3; ++i) {
        if (m_fields[i] == field)
            return Part(i);
    }
    return Part::Hours;
}

void DurationEditorWindowController::refresh()
{
    if (!m_record || m_refreshing)
        return;
    m_refreshing = true;
    // Minutes and seconds are padded to two digits, so 5 shows as "05"; hours are not padded.
    const float total = m_record->cDuration();
    const QString texts[3] = { QString::number(TimeRecordMO::hoursOfDuration(total)),
        QString::number(TimeRecordMO::minutesOfDuration(total)).rightJustified(2, u'0'),
        QString::number(int(TimeRecordMO::secondsOfDuration(total))).rightJustified(2, u'0') };
    for (int i = 0; i < 3; ++i) {
        // setText clears the selection and the modified flag, so a field that already shows the
        // right text is left alone. A rewritten field that had a selection or the focus is
        // selected again, so that the next digit replaces it.
        if (m_fields[i]->text() != texts[i]) {
            const bool selected = m_fields[i]->hasSelectedText();
            m_fields[i]->setText(texts[i]);
            if (selected || m_fields[i]->hasFocus())
                m_fields[i]->selectAll();
        }
    }
    m_refreshing = false;
}

void DurationEditorWindowController::commitField(Part part)
{
    if (!m_record || m_refreshing)
        return;
    QLineEdit *edit = field(part);
    // Set by the user's typing and cleared by setText, so untouched fields write nothing.
    if (!edit->isModified())
        return;
    // Cleared before the write, so that a second commit during or after it does not store the same
    // typing again.
    edit->setModified(false);
    bool ok = false;
    // Text that is no number, such as an emptied field, counts as 0.
    const double value = edit->text().toDouble(&ok);
    const double typed = ok ? value : 0.0;
    const double limit = part == Part::Hours ? 999.0 : 59.0;
    // The duration if the typed part replaced the present one. With 75 typed over 20 minutes in a
    // duration of 4800 seconds, 75 is cut to 59, and (59 - 20) * 60 added to 4800 gives 7140.
    const double proposed = m_record->cDuration()
        + (std::trunc(std::min(typed, limit)) - DurationParts::partValue(m_record, part))
            * DurationParts::unitSeconds(part);
    // The part's own limit is explained first; the limit on the whole duration only when the part
    // was within range. Both are worked out before setPart changes the record.
    QString reason = typed > limit ? partLimitReason(part) : QString();
    if (reason.isEmpty())
        reason = TimeLimitReason::forDuration(m_record, proposed, DurationParts::maximumSeconds(m_record));
    DurationParts::setPart(m_record, part, typed);
    // Shows the value the record kept, which can differ from the typed one.
    refresh();
    if (!reason.isEmpty())
        FieldNotice::show(isPresented() ? static_cast<QWidget *>(edit) : control(), reason);
}

void DurationEditorWindowController::commitEditing()
{
    for (int i = 0; i < 3; ++i)
        commitField(Part(i));
}

void DurationEditorWindowController::focusField(Part part)
{
    QLineEdit *edit = field(part);
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
}

void DurationEditorWindowController::stepperStep(int delta)
{
    if (!m_record)
        return;
    // Typing still pending in the field is stored first, so that the step starts from it.
    commitField(m_stepperPart);
    const double current = DurationParts::partValue(m_record, m_stepperPart);
    // Hours stop at 0 and 999. Minutes and seconds wrap within their part: 59 plus 1 gives 0 and 0
    // minus 1 gives 59, with no carry passed to setPart.
    double next = std::trunc(current) + delta;
    if (m_stepperPart == Part::Hours) {
        next = std::clamp(next, 0.0, 999.0);
    } else {
        if (next > 59)
            next = 0;
        if (next < 0)
            next = 59;
    }
    DurationParts::setPart(m_record, m_stepperPart, next);
    refresh();
}

bool DurationEditorWindowController::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit)
        return FloatingEditorWindow::eventFilter(watched, event);
    const Part part = partOf(edit);
    if (event->type() == QEvent::FocusIn) {
        // Remembered because the stepper acts on the field that last received the focus.
        m_stepperPart = part;
        // After a click the press would place the cursor; select once it is through.
        QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int index = int(part);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // Before the field sees it, so that typing is stored with the editor already closing
            // (a note then goes beside the control) and the key goes no further.
            removeWindow();
            return true;
        // Left and Right move between the fields instead of moving the cursor, and wrap around:
        // left of hours, (0 + 2) % 3 is 2, the seconds.
        case Qt::Key_Left:
            commitField(part);
            focusField(Part((index + 2) % 3));
            return true;
        case Qt::Key_Right:
            commitField(part);
            focusField(Part((index + 1) % 3));
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Committed first, so that the step counts from what was typed and not from the stored
            // value.
            commitField(part);
            if (m_record)
                DurationParts::stepPart(m_record, part, key->key() == Qt::Key_Up ? 1 : -1);
            refresh();
            // refresh() does not select a field whose text stayed the same, so it is done here.
            edit->selectAll();
            return true;
        default:
            break;
        }
    }
    return FloatingEditorWindow::eventFilter(watched, event);
}

void DurationEditorWindowController::unbind()
{
    // The connection is cut while the pointer still names the record. Once it is null, commitField
    // does nothing, so pending typing must be committed before this.
    if (m_record)
        disconnect(m_record, nullptr, this, nullptr);
    m_record = nullptr;
}

TimeRecordMO *DurationEditorWindowController::represendetObject() const
{
    return m_record.data();
}
