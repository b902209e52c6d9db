/*
 * Builds the inspector's column once, in the constructor, by the kind of item, and wires its text
 * fields to that item. A context's title and note are bound to the record; for other items the
 * texts are copied in, and each edit goes back through a fresh AdditionDetail over m_item. That
 * pointer turns null when the item is destroyed or inspectionEnded() runs, and edits after that
 * are refused.
 */
#include "inspectors/AdditionInfoViewController.h"

#include "inspectors/AdditionActionInfoViewController.h"
#include "inspectors/CalendarInfoViewController.h"
#include "inspectors/ContextInfoViewController.h"
#include "inspectors/InspectorBinding.h"
#include "inspectors/LocationInfoViewController.h"
#include "inspectors/NoteInfoViewController.h"
#include "inspectors/PriorityInfoViewController.h"
#include "inspectors/ResizingTextView.h"
#include "inspectors/TitleInfoViewController.h"
#include "model/AdditionContextMO.h"

namespace {
constexpr int FixedRowHeight = 30;
}

AdditionInfoViewController::AdditionInfoViewController(Kind kind, QObject *item, QWidget *parent)
    : InfoPopoverContainer(parent)
    , m_kind(kind)
    , m_item(item)
{
    setObjectName(QStringLiteral("AdditionInfoViewController"));
    if (kind == Kind::Location) {
        m_location = new LocationInfoViewController(this, this);
        m_location->setLocationItem(item);
        addSection(m_location, Selectable::Yes);
        // A place has this one section, so the action, title and note pointers stay null for it.
        return;
    }
    if (kind == Kind::Context) {
        m_context = new ContextInfoViewController(ContextInfoViewController::Place::ContextInspector, this, this);
        m_context->setContext(qobject_cast<AdditionContextMO *>(item));
        m_context->setFixedSectionHeight(FixedRowHeight);
        addSection(m_context, Selectable::Yes);
    } else {
        m_action = new AdditionActionInfoViewController(kind, this, this);
        m_action->setFixedSectionHeight(FixedRowHeight);
        m_action->refresh();
        addSection(m_action, Selectable::Yes);
    }
    m_title = new TitleInfoViewController(this, this);
    m_note = new NoteInfoViewController(this, this);
    // For a context or a to-do the note is the last section; reminders and events get more rows
    // below it.
    m_note->setBottomMode(kind == Kind::Context || kind == Kind::Things);
    addSection(m_title, Selectable::Yes);
    addSection(m_note, Selectable::Yes);

    if (auto *context = qobject_cast<AdditionContextMO *>(item)) {
        InspectorBinding::bind(m_title->resizingTextView(), "text", context, ModelKeys::title);
        InspectorBinding::bind(m_note->resizingTextView(), "text", context, ModelKeys::note);
    } else {
        const AdditionDetail detail(item);
        ResizingTextView *title = m_title->resizingTextView();
        ResizingTextView *note = m_note->resizingTextView();
        title->setText(detail.title());
        note->setText(detail.notes());
        m_note->displayShort();
        // Decided once, as the inspector opens; setTitle() and setNotes() test again at each edit.
        const bool editable = detail.isLive();
        title->setReadOnly(!editable);
        note->setReadOnly(!editable);
        // The header above shows the title as typed.
        connect(title, &ResizingTextView::textEdited, this, [this, title] {
            // The connection is made after the texts were first set, so filling the fields does
            // not come back here as an edit. The header is refreshed only when the item took the
            // title.
            if (AdditionDetail(m_item).setTitle(title->text()) && m_action)
                m_action->refresh();
        });
        connect(
            note, &ResizingTextView::textEdited, this, [this, note] { AdditionDetail(m_item).setNotes(note->text()); });
    }
    if (kind == Kind::Reminder) {
        m_priority = new PriorityInfoViewController(this, this);
        m_priority->setItem(item);
        m_priority->setBackgroundMode(InfoSection::BackgroundMode::BottomLine);
        m_priority->setFixedSectionHeight(FixedRowHeight);
        addSection(m_priority, Selectable::Yes);
    }
    if (kind == Kind::Reminder || kind == Kind::Event) {
        m_calendar = new CalendarInfoViewController(this, this);
        m_calendar->setItem(item);
        m_calendar->setFixedSectionHeight(FixedRowHeight);
        addSection(m_calendar, Selectable::Yes);
    }
}

AdditionInfoViewController::~AdditionInfoViewController() = default;

QObject *AdditionInfoViewController::inspectedItemFor(AdditionDetail::Kind kind) const
{
    return kind == m_kind ? m_item.data() : nullptr;
}

void AdditionInfoViewController::setItemValid(AdditionDetail::Kind kind, bool valid)
{
    // Validity reported for a to-do is ignored, so validItem() stays true for one.
    if (kind == m_kind && kind != Kind::Things)
        m_valid = valid;
}

void AdditionInfoViewController::inspectionEnded()
{
    // Only lets go of the item, which this class does not own; inspectedItemFor() answers null
    // from here on.
    m_item = nullptr;
}
