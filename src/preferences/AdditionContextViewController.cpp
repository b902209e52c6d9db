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
    scroll->setWidget(m_rows);
    layout->addWidget(scroll);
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
    for (const QPointer<AdditionContextMO> &context : m_contentArray) {
        if (context)
            contexts.append(context);
    }
    return contexts;
}

void AdditionContextViewController::saveEdit()
{
    ManagedObjectContext *context = managedObjectContext();
    if (!context)
        return;
    if (auto saved = context->save(); !saved)
        qCWarning(lcPreferences) << "a context edit could not be saved:" << saved.error().description;
    NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, m_additionType);
}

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
    if (!context || context->defunct())
        return;
    context->setDefunct(true);
    saveEdit();
}

void AdditionContextViewController::refreshView()
{
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_contentArray.clear();
    if (!m_additionType)
        return;
    for (AdditionContextMO *record : m_additionType->settingsDisplayArray()) {
        m_contentArray.append(record);
        QPointer<AdditionContextMO> guarded(record);
        auto *row = new QWidget(m_rows);
        row->setMinimumHeight(RowHeight);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *favorite = new QCheckBox(row);
        favorite->setToolTip(tr("Offer in the search list"));
        favorite->setChecked(record->favorite());
        auto *title = new QLineEdit(record->title(), row);
        title->setPlaceholderText(tr("Title"));
        auto *note = new QLineEdit(record->note(), row);
        note->setPlaceholderText(tr("Note"));
        auto *archive = new QPushButton(tr("Archive"), row);
        layout->addWidget(favorite);
        layout->addWidget(title, 2);
        layout->addWidget(note, 3);
        layout->addWidget(archive);
        connect(favorite, &QCheckBox::clicked, this,
            [this, guarded](bool checked) { setContextFavorite(guarded, checked); });
        connect(title, &QLineEdit::editingFinished, this,
            [this, guarded, title] { setContextTitle(guarded, title->text()); });
        connect(
            note, &QLineEdit::editingFinished, this, [this, guarded, note] { setContextNote(guarded, note->text()); });
        connect(archive, &QPushButton::clicked, this, [this, guarded] { archiveContext(guarded); });
        m_rowsLayout->addWidget(row);
    }
    m_rowsLayout->addStretch(1);
    // As tall as the rows, up to a few of them (the window takes the pane's size when shown).
    const int rows = int(m_contentArray.size());
    m_scroll->setMinimumHeight(std::clamp((RowHeight + 2) * rows + 8, RowHeight, MinimumHeight));
}
