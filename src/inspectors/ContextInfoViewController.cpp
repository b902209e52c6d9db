/*
 * Shows a context's title beside a button that clears its favorite flag. setContext ties the
 * section to one context, and refresh then follows that context's valueChanged signal. The display
 * mode only switches the drawn background, while the click on the button runs archiveAction, whose
 * later steps depend on the place given at construction.
 */
#include "inspectors/ContextInfoViewController.h"

#include "inspectors/InfoPopoverContainer.h"
#include "model/AdditionContextMO.h"
#include "platform/NotificationCenter.h"
#include "store/ModelNotifications.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

ContextInfoViewController::ContextInfoViewController(Place place, InfoPopoverContainer *container, QWidget *parent)
    : InfoSection(container, parent)
    , m_place(place)
{
    setFocusPolicy(Qt::ClickFocus);
    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 10, 0);
    auto caption = new QLabel(tr("Context"), this);
    setDimmedText(caption);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_archive = new QPushButton(tr("Archive"), this);
    m_archive->setFocusPolicy(Qt::NoFocus);
    m_archive->setToolTip(tr("No longer offer this context in the list"));
    layout->addWidget(caption);
    layout->addWidget(m_title, 1);
    layout->addWidget(m_archive);
    connect(m_archive, &QPushButton::clicked, this, &ContextInfoViewController::archiveAction);
    setBackgroundMode(BackgroundMode::TopLine);
}

void ContextInfoViewController::setContext(AdditionContextMO *context)
{
    // Without this, changes of the previous context would go on refreshing the section.
    if (m_context)
        disconnect(m_context, nullptr, this, nullptr);
    m_context = context;
    // The connection has this section as its receiver, so it ends when either object is destroyed.
    if (context)
        connect(context, &ManagedObject::valueChanged, this, [this] { refresh(); });
    refresh();
}

void ContextInfoViewController::refresh()
{
    m_title->setText(m_context ? m_context->title() : QString());
    // The pointer turns null when the context is deleted; the title is then empty and the button
    // disabled at the next refresh. A context that is not a favorite has nothing left to archive.
    m_archive->setEnabled(m_context && m_context->favorite());
}

void ContextInfoViewController::setDisplayMode(DisplayMode mode)
{
    if (mode == displayMode())
        return;
    // Only the drawn background changes; the stored mode stays TopLine from the constructor.
    if (mode == DisplayMode::Details)
        setDrawnBackgroundMode(BackgroundMode::SelectedGradient);
    else if (mode == DisplayMode::Short)
        setDrawnBackgroundMode(BackgroundMode::TopLine);
    // The base class stores the mode, which the comparison above needs on the next call.
    InfoSection::setDisplayMode(mode);
}

void ContextInfoViewController::displayShort()
{
    setDisplayMode(DisplayMode::Short);
}

void ContextInfoViewController::displayDetails()
{
    setFocus(Qt::OtherFocusReason);
    setDisplayMode(DisplayMode::Details);
}

bool ContextInfoViewController::insensitiveForPoint(const QPoint &globalPoint) const
{
    return pointIsOnControl(globalPoint, m_archive);
}

void ContextInfoViewController::archiveAction()
{
    if (m_context)
        m_context->setFavorite(false);
    // In a work-time inspector the action ends here, with the popover still open.
    if (m_place != Place::ContextInspector)
        return;
    // Posted before closing, so the notification is sent while this section and its popover are
    // still in place.
    NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, this);
    if (InfoPopoverContainer *container = parentViewController())
        container->close();
}
