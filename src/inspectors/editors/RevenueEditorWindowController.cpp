/*
 * Edits one amount of a managed object in a floating field with a stepper. presentForControl binds
 * the object and key path, and from then on refresh carries the stored value to the field while
 * commitEditing and stepperStep carry changes back. Changes made to the value elsewhere come in
 * through valueChanged. Closing commits first and unbinds after, since a commit needs the bound
 * object.
 */
#include "inspectors/editors/RevenueEditorWindowController.h"

#include "inspectors/InspectorBinding.h"
#include "inspectors/editors/RevenueAmountFormat.h"
#include "platform/objectstore/ManagedObject.h"
#include "services/AmountLimits.h"
#include "widgets/FieldNotice.h"

#include <QHBoxLayout>
#include <QLineEdit>

#include <algorithm>

namespace {
// Presenting makes the editor a child of the control's window, so it can be destroyed with that
// window. The guarded pointer then turns null and the next request builds a new editor.
QPointer<RevenueEditorWindowController> &sharedEditor()
{
    static QPointer<RevenueEditorWindowController> shared;
    return shared;
}
} // namespace

RevenueEditorWindowController *RevenueEditorWindowController::sharedWindowController()
{
    QPointer<RevenueEditorWindowController> &shared = sharedEditor();
    if (!shared)
        shared = new RevenueEditorWindowController();
    return shared;
}

void RevenueEditorWindowController::releaseSharedWindowController()
{
    delete sharedEditor().data();
}

RevenueEditorWindowController::RevenueEditorWindowController()
    : FloatingEditorWindow(Shape::Rounded)
{
    QHBoxLayout *layout = makeFieldRow(2);
    m_field = new QLineEdit(this);
    m_field->setFixedWidth(110);
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_field);
    addStepper(layout, [this](int delta) { stepperStep(delta); });
    connect(m_field, &QLineEdit::editingFinished, this, &RevenueEditorWindowController::commitEditing);
    setFixedSize(sizeHint());
}

RevenueEditorWindowController::~RevenueEditorWindowController() = default;

void RevenueEditorWindowController::presentForControl(QWidget *control, ManagedObject *object,
    const QString &revenueKeyPath, const QString &localKeyPath, const QPointF &offset, const QString &localeIdentifier)
{
    // Cuts the tie to the former object first, or its changes would go on refreshing the field.
    unbind();
    if (!object)
        return;
    m_object = object;
    m_keyPath = revenueKeyPath;
    // The currency is read once per presentation, and the format must exist before refresh can
    // fill the field.
    m_format = std::make_unique<RevenueAmountFormat>(object->value(localKeyPath).toString(), localeIdentifier);
    connect(object, &ManagedObject::valueChanged, this, [this](const QString &key) {
        if (key == m_keyPath)
            refresh();
    });
    refresh();
    presentAt(control, offset);
    m_field->setFocus(Qt::PopupFocusReason);
    m_field->selectAll();
}

void RevenueEditorWindowController::refresh()
{
    if (!m_object || !m_format)
        return;
    m_refreshing = true;
    m_field->setText(m_format->format(m_object->value(m_keyPath).toDouble()));
    // Marks the text as shown rather than typed, so commitEditing leaves it alone.
    m_field->setModified(false);
    m_refreshing = false;
}

void RevenueEditorWindowController::commitEditing()
{
    if (!m_object || !m_format || m_refreshing || !m_field->isModified())
        return;
    // Cleared before writing, so that a further editingFinished during the write or the notice
    // does not commit the same text again.
    m_field->setModified(false);
    // Copied before the write, because valueChanged can refresh the field and replace what was
    // typed.
    const QString typed = m_field->text().trimmed();
    const std::optional<double> amount = m_format->parse(typed);
    QString reason;
    if (amount && AmountLimits::isAmount(*amount))
        InspectorBinding::writeValue(m_object, m_keyPath, float(*amount));
    else if (!typed.isEmpty())
        reason = tr("%1 is no amount from %2 to %3.")
                     .arg(typed, m_format->format(0), m_format->format(AmountLimits::MaximumAmount));
    // Shows the stored value again, which formats an accepted amount and takes back a refused or
    // empty one.
    refresh();
    // removeWindow clears the presented state before it commits, so a refusal while closing is
    // shown at the control instead of the vanishing field.
    if (!reason.isEmpty())
        FieldNotice::show(isPresented() ? static_cast<QWidget *>(m_field) : control(), reason);
}

void RevenueEditorWindowController::stepperStep(int delta)
{
    if (!m_object)
        return;
    // Typed text is stored first so that the step starts from it: 12 typed over 5 and one step up
    // give 13.
    commitEditing();
    const double next = std::clamp(m_object->value(m_keyPath).toDouble() + delta, 0.0, AmountLimits::MaximumAmount);
    InspectorBinding::writeValue(m_object, m_keyPath, float(next));
    refresh();
}

void RevenueEditorWindowController::unbind()
{
    if (m_object)
        disconnect(m_object, nullptr, this, nullptr);
    // With no object bound, refresh, commitEditing and stepperStep all return at once.
    m_object = nullptr;
}

ManagedObject *RevenueEditorWindowController::represendetObject() const
{
    return m_object.data();
}
