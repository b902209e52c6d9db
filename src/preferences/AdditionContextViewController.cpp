/*
 * Shows one editable row per context record and writes edits straight back to the record. An edit
 * goes from a field's signal to a setter, which changes the record and calls saveEdit(); that
 * saves the store and posts the model notification the pane itself observes. refreshView() then
 * matches the records against the rows on show, reusing, adding and dropping rows. The rows hold
 * guarded pointers to their records, and a field's modified flag decides whether a refresh may
 * overwrite its text.
 */
#include "preferences/AdditionContextViewController.h"

#include "additions/context/AdditionTypeContext.h"
#include "model/AdditionContextMO.h"
#include "platform/NotificationCenter.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "preferences/PreferencesLog.h"
#include "store/CoreDataController.h"
#include "store/ModelNotifications.h"

#include <QCheckBox>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <algorithm>

AdditionContextViewController::AdditionContextViewController(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"AdditionContextViewController"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    QScrollArea *scroll = m_scroll;

    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(8, 4, 8, 4);
    m_rowsLayout->setSpacing(2);
    // This stretch stays last for good: refreshView() inserts its rows at indexes counted from 0,
    // which puts them in front of it.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_rows);
    layout->addWidget(scroll);
    // As wide as a row of it, whether or not there are rows, with room for the scroll bar.
    const RowViews sample = makeRow(nullptr);
    const QMargins margins = m_rowsLayout->contentsMargins();
    m_scroll->setMinimumWidth(sample.row->minimumSizeHint().width() + margins.left() + margins.right()
        + m_scroll->verticalScrollBar()->sizeHint().width());
    // The sample was only parented to m_rows and never added to its layout or to m_rowViews, so it
    // can be deleted at once.
    delete sample.row;
    m_addButton = new QPushButton(tr("Add Context"), this);
    connect(m_addButton, &QPushButton::clicked, this, [this] { addContext(); });
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 4);
    buttons->addWidget(m_addButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    NotificationCenter::defaultCenter()->addObserver(
        this, ModelNotifications::ModelChangedNotification, nullptr, [this](const auto &) { refreshView(); });
}

ManagedObjectContext *AdditionContextViewController::managedObjectContext() const
{
    CoreDataController *store = CoreDataController::sharedCoreDataController();
    return store ? store->mainQueueContext() : nullptr;
}

// Setting null is allowed and empties the list, because refreshView() then works with no records.
// Setting the source already shown does nothing.
void AdditionContextViewController::setAdditionType(AdditionTypeContext *source)
{
    if (source == m_additionType)
        return;
    m_additionType = source;
    refreshView();
}

void AdditionContextViewController::archiveAction()
{
    if (m_additionType)
        m_additionType->archiveAdditionType();
}

QList<AdditionContextMO *> AdditionContextViewController::contentArray() const
{
    QList<AdditionContextMO *> contexts;
    // A guarded pointer turns null when its record is destroyed, so the result can be shorter than
    // the number of rows on show.
    for (const QPointer<AdditionContextMO> &context : m_contentArray) {
        if (context)
            contexts.append(context);
    }
    return contexts;
}

// The common end of every edit. The notification is posted even when the save fails, after a
// warning in the log; without a store context nothing is saved or posted.
void AdditionContextViewController::saveEdit()
{
    ManagedObjectContext *context = managedObjectContext();
    if (!context)
        return;
    if (auto saved = context->save(); !saved)
        qCWarning(lcPreferences) << "a context edit could not be saved:" << saved.error().description;
    NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, m_additionType);
}

// Returns null when there is no store context or the record cannot be inserted. The new row is not
// built here: it comes with the refresh that follows the notification from saveEdit().
AdditionContextMO *AdditionContextViewController::addContext()
{
    ManagedObjectContext *context = managedObjectContext();
    auto *record = context ? context->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName) : nullptr;
    if (!record)
        return nullptr;
    record->setTitle(tr("New Context"));
    record->setFavorite(true);
    saveEdit();
    return record;
}

void AdditionContextViewController::setContextTitle(AdditionContextMO *context, const QString &title)
{
    // Return pressed in an unchanged field also ends editing, and the comparison keeps that from
    // causing a save and a refresh. The null check covers a row whose record has been destroyed,
    // as the row's guarded pointer then passes null.
    if (!context || context->title() == title)
        return;
    context->setTitle(title);
    saveEdit();
}

void AdditionContextViewController::setContextNote(AdditionContextMO *context, const QString &note)
{
    if (!context || context->note() == note)
        return;
    context->setNote(note);
    saveEdit();
}

void AdditionContextViewController::setContextFavorite(AdditionContextMO *context, bool favorite)
{
    if (!context || context->favorite() == favorite)
        return;
    context->setFavorite(favorite);
    saveEdit();
}

void AdditionContextViewController::archiveContext(AdditionContextMO *context)
{
    // An already archived context is left alone, so a repeated click causes no second save.
    if (!context || context->defunct())
        return;
    context->setDefunct(true);
    saveEdit();
}

void AdditionContextViewController::refreshView()
{
    const QList<AdditionContextMO *> records
        = m_additionType ? m_additionType->settingsDisplayArray() : QList<AdditionContextMO *>();
    // A context that stays keeps its row, so that its fields keep focus and typed text.
    QList<RowViews> next;
    for (AdditionContextMO *record : records) {
        // Each match is moved out of m_rowViews, so what remains after the loop is exactly the
        // rows whose context is no longer listed, including those whose guarded pointer has become
        // null.
        auto kept = std::find_if(
            m_rowViews.begin(), m_rowViews.end(), [record](const RowViews &row) { return row.context == record; });
        if (kept != m_rowViews.end()) {
            next.append(*kept);
            m_rowViews.erase(kept);
        } else {
            next.append(makeRow(record));
        }
        showValues(next.last());
    }
    for (const RowViews &gone : std::as_const(m_rowViews)) {
        m_rowsLayout->removeWidget(gone.row);
        // Deletion is deferred because this refresh may have been started by the archive button
        // inside the row.
        gone.row->deleteLater();
    }
    m_rowViews = next;
    m_contentArray.clear();
    for (const RowViews &row : std::as_const(m_rowViews)) {
        // The rows are taken out and put back in the new order. removeWidget() only detaches a
        // widget from the layout and does not delete or hide it, so a field keeps its state while
        // its row moves.
        m_rowsLayout->removeWidget(row.row);
        m_contentArray.append(row.context);
    }
    for (qsizetype i = 0; i < m_rowViews.size(); ++i)
        m_rowsLayout->insertWidget(int(i), m_rowViews.at(i).row);
    // As tall as the rows, up to a few of them (the window takes the pane's size when shown).
    const int rows = int(m_contentArray.size());
    // With RowHeight 24 and MinimumHeight 128, no rows give 8, raised to 24; three rows give 26 *
    // 3 + 8 = 86; five give 138, cut to 128, and the rest is reached by scrolling.
    m_scroll->setMinimumHeight(std::clamp((RowHeight + 2) * rows + 8, RowHeight, MinimumHeight));
    qCDebug(lcPreferences) << "contexts pane shows" << rows << "rows";
}

AdditionContextViewController::RowViews AdditionContextViewController::makeRow(AdditionContextMO *record)
{
    RowViews views;
    views.context = record;
    // The handlers below outlive this call and may run after the record is destroyed, so they
    // capture the guarded pointer and not the raw one.
    QPointer<AdditionContextMO> guarded(record);
    views.row = new QWidget(m_rows);
    views.row->setMinimumHeight(RowHeight);
    auto *layout = new QHBoxLayout(views.row);
    layout->setContentsMargins(0, 0, 0, 0);
    views.favorite = new QCheckBox(views.row);
    views.favorite->setToolTip(tr("Offer in the search list"));
    views.title = new QLineEdit(views.row);
    views.title->setPlaceholderText(tr("Title"));
    views.title->setMinimumWidth(fieldWidth(views.title, TitleColumns));
    views.note = new QLineEdit(views.row);
    views.note->setPlaceholderText(tr("Note"));
    views.note->setMinimumWidth(fieldWidth(views.note, NoteColumns));
    auto *archive = new QPushButton(tr("Archive"), views.row);
    layout->addWidget(views.favorite);
    layout->addWidget(views.title, 2);
    layout->addWidget(views.note, 3);
    layout->addWidget(archive);
    // clicked() is used because setChecked() in showValues() does not emit it, so a refresh cannot
    // trigger another save.
    connect(views.favorite, &QCheckBox::clicked, this,
        [this, guarded](bool checked) { setContextFavorite(guarded, checked); });
    QLineEdit *title = views.title;
    connect(title, &QLineEdit::editingFinished, this, [this, guarded, title] {
        // Cleared before the setter runs, since the refresh that follows the save skips modified
        // fields. It is cleared for unchanged text too, or the field would go on ignoring later
        // changes of the record.
        title->setModified(false);
        showBeginning(title);
        setContextTitle(guarded, title->text());
    });
    QLineEdit *note = views.note;
    connect(note, &QLineEdit::editingFinished, this, [this, guarded, note] {
        note->setModified(false);
        showBeginning(note);
        setContextNote(guarded, note->text());
    });
    connect(archive, &QPushButton::clicked, this, [this, guarded] { archiveContext(guarded); });
    return views;
}

// The text width is the average character width times the columns, and the style then adds its
// frame. At 7 pixels a character, 24 columns ask for 168 pixels plus the frame.
int AdditionContextViewController::fieldWidth(const QLineEdit *field, int columns)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
    const QSize text(field->fontMetrics().averageCharWidth() * columns, field->fontMetrics().height());
    return field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, field).width();
}

void AdditionContextViewController::showBeginning(QLineEdit *field)
{
    // A field shows the text around its cursor, so one left at the end of a long text would go on
    // showing its end.
    if (!field->hasFocus())
        field->setCursorPosition(0);
}

void AdditionContextViewController::showValues(const RowViews &views)
{
    if (!views.context)
        return;
    views.favorite->setChecked(views.context->favorite());
    // A field holding typed text that is not saved yet keeps it.
    auto show = [](QLineEdit *field, const QString &value) {
        // Equal text is not set again, because setText() would move the cursor to the end and drop
        // the undo history of a field in use.
        if (!field->isModified() && field->text() != value) {
            field->setText(value);
            // Set, the text ends at the cursor; one longer than the field would show its end.
            if (field->fontMetrics().horizontalAdvance(value) > field->minimumWidth())
                showBeginning(field);
        }
    };
    show(views.title, views.context->title());
    show(views.note, views.context->note());
}
