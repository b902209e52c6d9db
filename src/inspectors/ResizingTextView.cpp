/*
 * Edits plain text in a box whose fixed height follows the number of wrapped lines. Text changes,
 * layout changes and new widths all lead to measure(), which sets the height and emits
 * heightWanted only if the result differs from the last one. setText raises a flag that keeps
 * textEdited silent for changes from code, while textLengthChanged is emitted for both kinds. Tab
 * and plain Return are caught before the base class sees them.
 */
#include "inspectors/ResizingTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

ResizingTextView::ResizingTextView(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Lets Tab arrive in keyPressEvent, which reports it as tabPressed.
    setTabChangesFocus(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    document()->setDocumentMargin(2);
    // A thin dark handle on a clear track: the style's own bar draws a light handle in a darker
    // groove, which reads as a handle at the other end of the bar.
    verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 9px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: rgba(0, 0, 0, 0.35); border-radius: 3px;"
                       " min-height: 20px; margin: 1px 2px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingFromCode)
            Q_EMIT textEdited();
        Q_EMIT textLengthChanged(int(toPlainText().size()));
        measure();
    });
    connect(
        document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { measure(); });
    // m_oldHeight is still 0 after this, so the first measure() emits heightWanted even if the
    // height is the one set here.
    setFixedHeight(wantedHeight());
}

void ResizingTextView::setText(const QString &text)
{
    // Setting the same text again would reset the cursor and the undo history.
    if (text == toPlainText())
        return;
    m_settingFromCode = true;
    setPlainText(text);
    moveCursor(QTextCursor::End);
    m_settingFromCode = false;
}

int ResizingTextView::wantedHeight() const
{
    const QFontMetrics metrics(font());
    const int lines = std::max(1, document()->lineCount());
    int visualLines = 0;
    // A paragraph wrapped over three lines counts as three, and one that has not been laid out yet
    // counts as one.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        visualLines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    // With a line spacing of 15 and a margin of 2, three lines want 3 * 15 + 4 + 4 = 53. At 20
    // lines the sum is 308 and the cap of 300 takes over.
    const int height = std::max(lines, visualLines) * metrics.lineSpacing() + 2 * int(document()->documentMargin()) + 4;
    return std::min(height, MaximumHeight);
}

void ResizingTextView::measure()
{
    const int height = wantedHeight();
    if (height == m_oldHeight)
        return;
    // Stored before setFixedHeight, so that a call coming back from the resize finds the height
    // unchanged and ends there.
    m_oldHeight = height;
    setFixedHeight(height);
    Q_EMIT heightWanted(height);
}

void ResizingTextView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the text anew, into more or fewer lines; the cursor stays in sight.
    if (event->size().width() != event->oldSize().width()) {
        measure();
        ensureCursorVisible();
    }
}

void ResizingTextView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        event->accept();
        Q_EMIT tabPressed();
        if (event->key() == Qt::Key_Backtab)
            focusPreviousChild();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return with Shift goes on to the base class, which breaks the line; without Shift the
        // key is accepted and dropped.
        if (!(event->modifiers() & Qt::ShiftModifier)) {
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QPlainTextEdit::keyPressEvent(event);
}
