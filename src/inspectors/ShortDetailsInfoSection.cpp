/*
 * Gives a section two views, a one-line row and a grid, and lets the display mode decide which of
 * them is visible. A subclass fills the labels and the grid, and names its editor windows through
 * editors(). displayShort and displayDetails switch the mode and animate the height; collapsing
 * also closes the editors that are open.
 */
#include "inspectors/ShortDetailsInfoSection.h"

#include "inspectors/editors/FloatingEditorWindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ShortDetailsInfoSection::ShortDetailsInfoSection(InfoPopoverContainer *container, QWidget *parent)
    : WorkTimeInfoSection(container, parent)
{
    setFocusPolicy(Qt::ClickFocus);
    m_shortView = new QWidget(this);
    auto shortLayout = new QHBoxLayout(m_shortView);
    shortLayout->setContentsMargins(14, 0, 14, 0);
    m_shortLeading = new QLabel(m_shortView);
    m_shortTrailing = new QLabel(m_shortView);
    shortLayout->addWidget(m_shortLeading, 1);
    shortLayout->addWidget(m_shortTrailing);

    m_detailsView = new QWidget(this);
    m_detailsGrid = new QGridLayout(m_detailsView);
    m_detailsGrid->setContentsMargins(14, 6, 14, 6);
    m_detailsGrid->setVerticalSpacing(2);

    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shortView);
    layout->addWidget(m_detailsView);
    setFixedSectionHeight(FirstHeight);
    // Without the detour over Unset, a section whose mode was already Short would return early
    // from setDisplayMode and leave both views showing.
    InfoSection::setDisplayMode(DisplayMode::Unset);
    // Within the constructor this runs the version of this class, not a subclass's override, so it
    // touches only the widgets made above.
    setDisplayMode(DisplayMode::Short);
}

void ShortDetailsInfoSection::setDisplayMode(DisplayMode mode)
{
    if (mode == displayMode())
        return;
    m_shortView->setVisible(mode == DisplayMode::Short);
    m_detailsView->setVisible(mode == DisplayMode::Details);
    WorkTimeInfoSection::setDisplayMode(mode);
}

void ShortDetailsInfoSection::displayShort()
{
    setDisplayMode(DisplayMode::Short);
    for (FloatingEditorWindow *editor : editors())
        closeEditorIfOpen(editor);
    animateHeight(ShortHeight);
}

void ShortDetailsInfoSection::displayDetails()
{
    setFocus(Qt::OtherFocusReason);
    setDisplayMode(DisplayMode::Details);
    animateHeight(DetailsHeight);
}

void ShortDetailsInfoSection::commitEditing()
{
    // An editor still open when the inspector closes stores what was typed into it first;
    // removing one that is not presented does nothing.
    for (FloatingEditorWindow *editor : editors())
        editor->removeWindow();
}

// Answers true only if the window was visible and has been asked to close, which lets one button
// both open and close an editor. The pointer must not be null.
bool ShortDetailsInfoSection::closeEditorIfOpen(FloatingEditorWindow *editor)
{
    if (!editor->isVisible())
        return false;
    editor->close();
    return true;
}
