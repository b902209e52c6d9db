/*
 * Stacks sections in a column, expands the one that is clicked and keeps the surrounding window
 * fitted to them. Between didShow and popoverDidClose an application-wide event filter passes
 * presses in this window to handleMousePress, which finds the section and hands it to
 * handleSectionClick and makeCurrent. Height changes of the sections lead to fitWindow. Closing
 * happens once: m_closed blocks a second run and also a later didShow.
 */
#include "inspectors/InfoPopoverContainer.h"

#include "inspectors/InfoSection.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

InfoPopoverContainer::InfoPopoverContainer(QWidget *parent)
    : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 4, 0, 4);
    m_column->setSpacing(0);
    // The layout keeps the container at its size hint, so a section's new fixed height carries
    // through to the container.
    m_column->setSizeConstraint(QLayout::SetFixedSize);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setMinimumWidth(300);
}

InfoPopoverContainer::~InfoPopoverContainer()
{
    removeFilter();
}

// The index is applied to the column and to m_sections separately, and each appends when it is out
// of range there. With three widgets in the column but one selectable section, index 2 inserts
// into the column and appends to m_sections.
void InfoPopoverContainer::addSection(InfoSection *section, Selectable selectable, int index)
{
    section->setMinimumWidth(300);
    if (index < 0 || index > m_column->count())
        m_column->addWidget(section);
    else
        m_column->insertWidget(index, section);
    section->show();
    if (selectable == Selectable::Yes) {
        if (index < 0 || index > m_sections.size())
            m_sections.append(section);
        else
            m_sections.insert(index, section);
    }
    // A section that was taken out with removeSectionView is still listed here, so adding it again
    // does not connect heightChanged twice.
    if (!m_allSections.contains(section)) {
        m_allSections.append(section);
        connect(section, &InfoSection::heightChanged, this, &InfoPopoverContainer::fitWindow);
    }
    fitWindow();
}

void InfoPopoverContainer::removeSectionView(InfoSection *section)
{
    // This only takes the widget out of the layout. It stays in m_allSections, so its typing is
    // still committed on closing, and hiding it keeps handleMousePress from hitting it.
    m_column->removeWidget(section);
    section->hide();
    fitWindow();
}

void InfoPopoverContainer::didShow()
{
    if (m_filterInstalled || m_closed)
        return;
    qApp->installEventFilter(this);
    m_filterInstalled = true;
}

void InfoPopoverContainer::removeFilter()
{
    if (!m_filterInstalled)
        return;
    qApp->removeEventFilter(this);
    m_filterInstalled = false;
}

void InfoPopoverContainer::popoverDidClose()
{
    if (m_closed)
        return;
    // Set before the steps below, so a call that comes back here while they run returns at once.
    m_closed = true;
    removeFilter();
    // The list holds guarded pointers because a section may have been deleted before the popover
    // closes.
    for (const QPointer<InfoSection> &section : std::as_const(m_allSections)) {
        if (section)
            section->commitEditing();
    }
    inspectionEnded();
    m_sections.clear();
    Q_EMIT closed();
}

void InfoPopoverContainer::close()
{
    // A visible popover window is closed itself; without one, or once it is hidden, the closing
    // steps run directly.
    QWidget *popover = window();
    if (popover && popover != this && popover->isVisible())
        popover->close();
    else
        popoverDidClose();
}

void InfoPopoverContainer::resumePopoverAnimation()
{
    if (m_animationPauses > 0)
        --m_animationPauses;
}

bool InfoPopoverContainer::prepairNextViewControllerForController(InfoSection *)
{
    return false;
}

void InfoPopoverContainer::makeCurrent(InfoSection *section)
{
    // The old section is shortened before the new one expands, so two are not left expanded.
    if (m_current && m_current != section)
        m_current->displayShort();
    section->displayDetails();
    m_current = section;
}

bool InfoPopoverContainer::handleSectionClick(InfoSection *section, const QPoint &)
{
    if (section != m_current)
        makeCurrent(section);
    return false;
}

bool InfoPopoverContainer::handleMousePress(const QPoint &globalPoint)
{
    // Section geometry is relative to this container, so the global point has to be mapped first.
    const QPoint local = mapFromGlobal(globalPoint);
    for (InfoSection *section : std::as_const(m_sections)) {
        if (section->isVisible() && section->geometry().contains(local)) {
            if (section == m_current)
                return false;
            return handleSectionClick(section, globalPoint);
        }
    }
    return false;
}

bool InfoPopoverContainer::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // Address and timestamp are compared together, since a later event can reuse an address.
        // The stored pointer is only compared, not dereferenced.
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The application filter sees a press again for each parent it propagates to.
        if (event == m_lastPress && mouse->timestamp() == m_lastPressTime)
            return false;
        m_lastPress = event;
        m_lastPressTime = mouse->timestamp();
        if (widget->window() != window() || window() == nullptr)
            return false;
        // The first press of a double-click has already been handled as a click.
        if (type == QEvent::MouseButtonDblClick)
            return false;
        return handleMousePress(mouse->globalPosition().toPoint());
    }
    return QWidget::eventFilter(watched, event);
}

void InfoPopoverContainer::fitWindow()
{
    adjustSize();
    QWidget *popover = window();
    if (!popover || popover == this)
        return;
    // Taken before the resize, because the right edge it holds is the one to keep.
    const QRect before = popover->geometry();
    popover->adjustSize();
    // A popover that opened to the left of its window grows to the left, so it never covers it.
    const QWidget *owner = popover->parentWidget() ? popover->parentWidget()->window() : nullptr;
    // With the owner's left edge at 500 and a popover at x 190, 300 wide, right() is 489 and the
    // edge to keep 490. Growing to 340 moves it to x 150, so it still ends at 490. An edge past
    // 500 is pulled back to 500.
    if (owner && before.center().x() < owner->geometry().left())
        popover->move(std::min(before.right() + 1, owner->geometry().left()) - popover->width(), popover->y());
}

InfoSection *InfoPopoverContainer::currentViewController() const
{
    return m_current.data();
}
