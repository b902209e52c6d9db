/*
 * Binds a plain text editor to the notes of the page's timeline: an edit is written straight
 * through, and preparing the pane loads the stored text back.
 */
#include "timelines/TimelineNoteViewController.h"

#include "model/TimelineMO.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TimelineNoteViewController::TimelineNoteViewController(QWidget *parent)
    : TimelinePane(parent)
{
    setObjectName(QStringLiteral("timelineNoteViewController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 6);
    m_textView = new QPlainTextEdit(this);
    m_textView->setObjectName(QStringLiteral("noteTextView"));
    m_textView->setPlaceholderText(tr("Notes"));
    layout->addWidget(m_textView);
    connect(m_textView, &QPlainTextEdit::textChanged, this, [this] {
        if (timeline())
            timeline()->setNotes(m_textView->toPlainText());
    });
}

void TimelineNoteViewController::prepaireForDisplay()
{
    if (timeline()) {
        // Without the blocker, loading would raise textChanged and write the notes back as if they
        // had been edited.
        const QSignalBlocker blocker(m_textView);
        m_textView->setPlainText(timeline()->notes());
    }
    m_textView->setFocus();
}
