/*
 * Wraps a resizing text view as the title section: its wish for another height is passed on as
 * heightChanged, and expanding the section puts the keyboard focus in the text.
 */
#include "inspectors/TitleInfoViewController.h"

#include "inspectors/ResizingTextView.h"

#include <QVBoxLayout>

TitleInfoViewController::TitleInfoViewController(InfoPopoverContainer *container, QWidget *parent)
    : InfoSection(container, parent)
{
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    m_textView = new ResizingTextView(this);
    layout->addWidget(m_textView);
    // Needs m_textView, so it comes after the view is created.
    setTitleFont(TitleFont::Regular);
    connect(m_textView, &ResizingTextView::tabPressed, m_textView, &ResizingTextView::moveFocusToNext);
    connect(m_textView, &ResizingTextView::heightWanted, this, [this] { Q_EMIT heightChanged(); });
    // Focus given to the section lands in the text.
    setFocusProxy(m_textView);
}

void TitleInfoViewController::setTitleFont(TitleFont font)
{
    QFont titleFont(QStringLiteral("DejaVu Sans"));
    // A size in pixels does not change with the screen's font resolution, as one in points would.
    titleFont.setPixelSize(16);
    titleFont.setWeight(font == TitleFont::Light ? QFont::Light : QFont::Normal);
    m_textView->setFont(titleFont);
}

void TitleInfoViewController::setPlaceholderText(const QString &text)
{
    m_textView->setPlaceholderText(text);
}

void TitleInfoViewController::displayDetails()
{
    m_textView->setFocus(Qt::OtherFocusReason);
    setDisplayMode(DisplayMode::Details);
}

void TitleInfoViewController::displayShort()
{
    setDisplayMode(DisplayMode::Short);
}
