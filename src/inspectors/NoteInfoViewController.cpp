/*
 * Lets the user edit a note in a text view, with the placeholder laid over it as a child label.
 * The text view reports through signals: its length drives the placeholder, Tab is offered to the
 * container, and a wanted height is passed on as heightChanged. The display mode selects the
 * background, which also depends on whether the note ends its column.
 */
#include "inspectors/NoteInfoViewController.h"

#include "inspectors/InfoPopoverContainer.h"
#include "inspectors/ResizingTextView.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

NoteInfoViewController::NoteInfoViewController(InfoPopoverContainer *container, QWidget *parent)
    : InfoSection(container, parent)
{
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    m_textView = new ResizingTextView(this);
    QFont font = m_textView->font();
    font.setPixelSize(12);
    m_textView->setFont(font);
    layout->addWidget(m_textView);
    m_placeholder = new QLabel(tr("Add Note"), m_textView);
    // The label lies on top of the text view, so clicks have to pass through it to reach the
    // editor.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = m_placeholder->palette();
    palette.setColor(QPalette::WindowText, QColor(160, 160, 160));
    m_placeholder->setPalette(palette);
    m_placeholder->setFont(font);
    m_placeholder->move(4, 2);
    m_placeholder->adjustSize();
    connect(m_textView, &ResizingTextView::textLengthChanged, this, &NoteInfoViewController::textLengthChange);
    connect(m_textView, &ResizingTextView::tabPressed, this, &NoteInfoViewController::handleTab);
    connect(m_textView, &ResizingTextView::heightWanted, this, [this] { Q_EMIT heightChanged(); });
    // Focus given to the section lands in the text view.
    setFocusProxy(m_textView);
    InfoSection::setDisplayMode(DisplayMode::Unset);
    // Needs the text view and the placeholder to exist already, since the short look reads the
    // text length and shows or hides the label.
    setDisplayMode(DisplayMode::Short);
}

void NoteInfoViewController::setBottomMode(bool bottom)
{
    if (m_bottomMode == bottom)
        return;
    m_bottomMode = bottom;
    setBackgroundMode(bottom ? BackgroundMode::TopLine : BackgroundMode::BothLines);
}

bool NoteInfoViewController::placeholderShown() const
{
    // isHidden asks for the label's own flag, so the answer also holds while the section is not on
    // screen, when isVisible would be false.
    return !m_placeholder->isHidden();
}

void NoteInfoViewController::setDisplayMode(DisplayMode mode)
{
    // The look is applied on every call, also for the mode already shown.
    if (mode == DisplayMode::Details) {
        setBackgroundMode(m_bottomMode ? BackgroundMode::SelectedGradient : BackgroundMode::Selected);
        m_placeholder->hide();
    } else if (mode == DisplayMode::Short) {
        setBackgroundMode(m_bottomMode ? BackgroundMode::TopLine : BackgroundMode::BothLines);
        textLengthChange(int(m_textView->toPlainText().size()));
    }
    InfoSection::setDisplayMode(mode);
}

void NoteInfoViewController::textLengthChange(int length)
{
    // Deleting the last character while editing does not bring the placeholder back under the
    // cursor. A text that is not empty hides it in every mode.
    if (displayMode() == DisplayMode::Details && length == 0)
        return;
    m_placeholder->setVisible(length == 0);
}

void NoteInfoViewController::handleTab()
{
    InfoPopoverContainer *container = parentViewController();
    // The container is asked first; moveFocusToNext is called only when there is no container or
    // it answers false.
    if (container && container->prepairNextViewControllerForController(this))
        return;
    m_textView->moveFocusToNext();
}

void NoteInfoViewController::displayDetails()
{
    m_textView->setFocus(Qt::OtherFocusReason);
    setDisplayMode(DisplayMode::Details);
}

void NoteInfoViewController::displayShort()
{
    setDisplayMode(DisplayMode::Short);
}
