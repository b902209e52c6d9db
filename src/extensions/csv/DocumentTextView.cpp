/*
 * Shows a DocumentText in a scrolling viewport and edits it by keys, mouse, clipboard and input
 * method. Edits go through replaceSelection, which records a step for undo, or through apply,
 * which plays a step back or forth; both end in textEdited. Painting and hit testing share slice,
 * a cache of laid-out lines by line number, which must be emptied when text, font, viewport width
 * or horizontal scroll changes. The selection lies between m_anchor and m_cursor; m_goalColumn is
 * the column vertical moves aim for, and m_typing tells whether the next key may join the last
 * undo step.
 */
#include "extensions/csv/DocumentTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace {
constexpr int Padding = 4;
// Lines up to this long are laid out whole; of a longer one only the columns in view, and these
// many on either side.
constexpr qsizetype WholeLineCharacters = 1024;
constexpr qsizetype SliceMarginCharacters = 64;
constexpr int TabColumns = 8;

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}
} // namespace

DocumentTextView::DocumentTextView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    updateMetrics();
    updateScrollBars();
}

DocumentTextView::~DocumentTextView() = default;

// Undo and redo steps hold positions in the old text, and the slices its lines, so they go with
// it. textChanged is not emitted, as this does not pass through textEdited.
void DocumentTextView::setDocumentText(DocumentText text)
{
    m_text = std::move(text);
    m_cursor = m_anchor = {};
    m_goalColumn = 0;
    m_undo.clear();
    m_redo.clear();
    m_typing = false;
    m_slices.clear();
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void DocumentTextView::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
}

// The lower bounds of 1 keep the divisions by cell width and line height valid. Slices laid out in
// the old font are dropped.
void DocumentTextView::updateMetrics()
{
    const QFontMetricsF metrics(font());
    m_cellWidth = std::max<qreal>(1, metrics.horizontalAdvance(u'M'));
    m_lineHeight = std::max(1, int(std::ceil(metrics.lineSpacing())));
    m_ascent = int(std::ceil(metrics.ascent()));
    m_slices.clear();
}

int DocumentTextView::visibleLines() const
{
    return std::max(1, viewport()->height() / m_lineHeight);
}

// The vertical bar counts lines and the horizontal one pixels: 100 lines with 30 in view give a
// vertical range of 0 to 70, and its value is the first line shown. Needed after a change of line
// count, longest line, font or size.
void DocumentTextView::updateScrollBars()
{
    const qsizetype lines = m_text.lineCount();
    verticalScrollBar()->setRange(0, int(std::clamp<qsizetype>(lines - visibleLines(), 0, INT_MAX)));
    verticalScrollBar()->setPageStep(visibleLines());
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, int(std::clamp<qreal>(textWidth() - viewport()->width(), 0, INT_MAX / 2)));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(int(std::ceil(m_cellWidth * 4)));
}

int DocumentTextView::textWidth() const
{
    const qreal width = 2 * Padding + (qreal(m_text.longestLine()) + 1) * m_cellWidth;
    return int(std::ceil(std::min<qreal>(width, INT_MAX / 2)));
}

// Lays out a line, or the part of a long one near the view, and keeps it under its line number. It
// is returned by value with a shared layout, so a caller's slice stays usable when a later call
// empties the cache.
DocumentTextView::Slice DocumentTextView::slice(qsizetype line) const
{
    if (const auto cached = m_slices.constFind(line); cached != m_slices.cend())
        return *cached;
    const QStringView text = m_text.line(line);
    Slice slice;
    slice.to = text.size();
    if (text.size() > WholeLineCharacters) {
        // With cells of 8 pixels, a viewport of 800 and a scroll of 4000, `first` is 500 and
        // `shown` 101, so columns 436 to 665 are laid out and slice.x becomes 4 + 436 * 8 = 3492.
        const qsizetype shown = qsizetype(viewport()->width() / m_cellWidth) + 1;
        const qsizetype first = qsizetype((horizontalScrollBar()->value()) / m_cellWidth);
        slice.from = std::clamp<qsizetype>(first - SliceMarginCharacters, 0, text.size());
        slice.to = std::clamp<qsizetype>(first + shown + SliceMarginCharacters, slice.from, text.size());
        // Never between the two halves of a character.
        if (slice.from > 0 && text[slice.from].isLowSurrogate())
            --slice.from;
        if (slice.to < text.size() && text[slice.to].isLowSurrogate())
            ++slice.to;
    }
    slice.x = Padding + qreal(slice.from) * m_cellWidth;
    slice.layout = std::make_shared<QTextLayout>(text.sliced(slice.from, slice.to - slice.from).toString(), font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(TabColumns * m_cellWidth);
    slice.layout->setTextOption(option);
    slice.layout->setCacheEnabled(true);
    slice.layout->beginLayout();
    QTextLine laid = slice.layout->createLine();
    if (laid.isValid())
        laid.setPosition({ 0, 0 });
    slice.layout->endLayout();
    // Only the lines in view, and a few more, are kept.
    if (m_slices.size() > 4 * visibleLines() + 16)
        m_slices.clear();
    m_slices.insert(line, slice);
    return slice;
}

// Answers x in the content, before the horizontal scroll is taken off. A column outside the slice
// is placed by cell width alone, which gives a place to scroll to without laying out the whole
// line.
qreal DocumentTextView::xOf(Position position) const
{
    const Slice s = slice(position.line);
    if (position.column < s.from || position.column > s.to || s.layout->lineCount() == 0)
        return Padding + qreal(position.column) * m_cellWidth;
    return s.x + s.layout->lineAt(0).cursorToX(int(position.column - s.from));
}

DocumentTextView::Position DocumentTextView::positionAt(const QPoint &point) const
{
    const qsizetype first = verticalScrollBar()->value();
    // Integer division rounds towards zero, so points above the viewport are handled apart: with
    // rows of 20 pixels, y = -5 gives row -1 where plain division would give 0. A drag above the
    // top thus reaches earlier lines.
    const int row = point.y() >= 0 ? point.y() / m_lineHeight : -1 - (-point.y() / m_lineHeight);
    const qsizetype line = std::clamp<qsizetype>(first + row, 0, m_text.lineCount() - 1);
    const qreal x = point.x() + horizontalScrollBar()->value();
    const Slice s = slice(line);
    qsizetype column = 0;
    // Beside the slice but still within the line, the column is estimated from the cell width, as
    // in xOf; inside the slice, or past the true end of the line, the layout finds the nearest
    // place.
    if (s.layout->lineCount() == 0 || (x < s.x && s.from > 0)
        || (x > s.x + s.layout->lineAt(0).naturalTextWidth() && s.to < m_text.lineLength(line)))
        column = qsizetype(std::round((x - Padding) / m_cellWidth));
    else
        column = s.from + s.layout->lineAt(0).xToCursor(x - s.x);
    return m_text.clamped({ line, column });
}

void DocumentTextView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    painter.setFont(font());
    painter.setPen(palette().text().color());
    const qsizetype first = verticalScrollBar()->value();
    const int scrollX = horizontalScrollBar()->value();
    const Position from = std::min(m_anchor, m_cursor);
    const Position to = std::max(m_anchor, m_cursor);
    QTextCharFormat selected;
    selected.setBackground(palette().highlight());
    selected.setForeground(palette().highlightedText());
    const int rows = viewport()->height() / m_lineHeight + 1;
    for (int row = 0; row < rows; ++row) {
        const qsizetype line = first + row;
        if (line >= m_text.lineCount())
            break;
        const Slice s = slice(line);
        const QPointF origin(s.x - scrollX, row * m_lineHeight);
        QList<QTextLayout::FormatRange> selections;
        if (hasSelection() && line >= from.line && line <= to.line) {
            // The layout wants ranges counted from the slice's start, so both ends are limited to
            // the slice and then shifted by s.from. Columns 400 to 500 selected in a slice from
            // 436 to 665 become start 0, length 64.
            const qsizetype start = std::clamp(line == from.line ? from.column : 0, s.from, s.to);
            const qsizetype end = std::clamp(line == to.line ? to.column : m_text.lineLength(line), s.from, s.to);
            if (end > start)
                selections.append({ int(start - s.from), int(end - start), selected });
            // The line's end is selected too.
            if (line < to.line) {
                const qreal endX = xOf({ line, m_text.lineLength(line) }) - scrollX;
                painter.fillRect(QRectF(endX, row * m_lineHeight, m_cellWidth, m_lineHeight), palette().highlight());
            }
        }
        s.layout->draw(&painter, origin, selections);
        if (line == m_cursor.line && hasFocus() && !m_readOnly) {
            const qreal x = xOf(m_cursor) - scrollX;
            painter.fillRect(QRectF(x, row * m_lineHeight, 1, m_lineHeight), palette().text());
        }
    }
}

void DocumentTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_slices.clear();
    updateScrollBars();
}

// Repaints the viewport rather than moving its pixels. A vertical scroll keeps the slices, as they
// are stored by line number and not by row.
void DocumentTextView::scrollContentsBy(int dx, int)
{
    // A long line's part in view moves with the horizontal scroll.
    if (dx != 0)
        m_slices.clear();
    viewport()->update();
}

// Scrolls no further than needed up or down, but sideways leaves room: the caret lands at a
// quarter of the width when it was left of the view, and at three quarters when right of it. At x
// = 1000 with a width of 800 and no scroll, the new value is 400.
void DocumentTextView::ensureCursorVisible()
{
    QScrollBar *vertical = verticalScrollBar();
    const int rows = visibleLines();
    if (m_cursor.line < vertical->value())
        vertical->setValue(int(m_cursor.line));
    else if (m_cursor.line >= vertical->value() + rows)
        vertical->setValue(int(m_cursor.line - rows + 1));
    QScrollBar *horizontal = horizontalScrollBar();
    const qreal x = xOf(m_cursor);
    const int width = viewport()->width();
    if (x < horizontal->value() + Padding)
        horizontal->setValue(int(std::max<qreal>(0, x - width / 4.0)));
    else if (x > horizontal->value() + width - 2 * m_cellWidth)
        horizontal->setValue(int(x - width * 3 / 4.0));
}

// Move::Select leaves m_anchor where it is, so the selection grows or shrinks. Ending m_typing
// makes the next key start a new undo step. m_goalColumn is left to the caller, since vertical
// moves must keep it.
void DocumentTextView::setCursorPosition(Position position, Move move)
{
    m_cursor = m_text.clamped(position);
    if (move == Move::Caret)
        m_anchor = m_cursor;
    m_typing = false;
    ensureCursorVisible();
    viewport()->update();
}

QString DocumentTextView::selectedText() const
{
    return hasSelection() ? m_text.text(m_anchor, m_cursor) : QString();
}

// Where `text` ends when put in at `at`. It counts line feeds only, so the text must have come out
// of DocumentText, where other line ends are already converted.
DocumentTextView::Position DocumentTextView::endOf(Position at, QStringView text)
{
    const qsizetype lines = text.count(u'\n');
    if (lines == 0)
        return { at.line, at.column + text.size() };
    return { at.line + lines, text.size() - text.lastIndexOf(u'\n') - 1 };
}

// Typing, deleting, cutting and pasting all come here: the selection is removed, `text` goes in
// its place and both are recorded. With nothing selected and nothing to insert it leaves at once,
// so no empty step is made and textChanged is not emitted.
void DocumentTextView::replaceSelection(const QString &text, Typing typing)
{
    if (m_readOnly)
        return;
    const Position from = std::min(m_anchor, m_cursor);
    const Position to = std::max(m_anchor, m_cursor);
    if (from == to && text.isEmpty())
        return;
    const Position caretBefore = m_cursor;
    const QString removed = from == to ? QString() : m_text.text(from, to);
    m_text.remove(from, to);
    const Position end = m_text.insert(from, text);
    // Read back rather than taken from `text`, because insert turns other line ends into line
    // feeds: "a\r\nb" is recorded as "a\nb", which the check for a line end below relies on.
    const QString inserted = m_text.text(from, end);
    m_redo.clear();
    // Keys typed one after another are one step to undo, up to a line end.
    if (typing == Typing::Yes && m_typing && !m_undo.empty() && removed.isEmpty() && m_undo.back().end == from
        && !m_undo.back().inserted.endsWith(u'\n')) {
        // The step keeps its first `removed` and caret, so undoing letters typed over a selection
        // brings the selected text back too. After "a", "b", Enter and "c", the first three are
        // one step and "c" starts another.
        m_undo.back().inserted += inserted;
        m_undo.back().end = end;
    } else {
        m_undo.push_back({ from, removed, inserted, end, caretBefore });
    }
    m_typing = typing == Typing::Yes;
    m_cursor = m_anchor = end;
    m_goalColumn = end.column;
    textEdited();
}

void DocumentTextView::insertText(const QString &text)
{
    replaceSelection(text, Typing::Yes);
}

// Plays a step without recording one. Its positions fit only the text it was made on or left
// behind, so steps must be played in stack order. If "xy" at column 3 became "abc", undo removes
// columns 3 to 6 and puts "xy" back; redo removes 3 to 5, found by endOf, since a step stores only
// the end of its inserted text.
void DocumentTextView::apply(const Edit &edit, Direction direction)
{
    if (direction == Direction::Undo) {
        m_text.remove(edit.at, edit.end);
        m_text.insert(edit.at, edit.removed);
        m_cursor = m_anchor = m_text.clamped(edit.caretBefore);
    } else {
        m_text.remove(edit.at, endOf(edit.at, edit.removed));
        m_text.insert(edit.at, edit.inserted);
        m_cursor = m_anchor = edit.end;
    }
    m_goalColumn = m_cursor.column;
    m_typing = false;
    textEdited();
}

void DocumentTextView::undo()
{
    if (m_readOnly || m_undo.empty())
        return;
    Edit edit = std::move(m_undo.back());
    m_undo.pop_back();
    apply(edit, Direction::Undo);
    m_redo.push_back(std::move(edit));
}

void DocumentTextView::redo()
{
    if (m_readOnly || m_redo.empty())
        return;
    Edit edit = std::move(m_redo.back());
    m_redo.pop_back();
    apply(edit, Direction::Redo);
    m_undo.push_back(std::move(edit));
}

// The order matters: old slices go first because ensureCursorVisible lays out the caret's line,
// and the ranges come before it because a scroll bar limits its value to its range. The signal is
// last, so that listeners find caret and scroll settled.
void DocumentTextView::textEdited()
{
    m_slices.clear();
    updateScrollBars();
    ensureCursorVisible();
    viewport()->update();
    Q_EMIT textChanged();
}

void DocumentTextView::selectAll()
{
    m_anchor = { 0, 0 };
    m_cursor = m_text.end();
    m_typing = false;
    viewport()->update();
}

void DocumentTextView::copy() const
{
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

void DocumentTextView::cut()
{
    if (m_readOnly || !hasSelection())
        return;
    copy();
    replaceSelection(QString(), Typing::No);
}

void DocumentTextView::paste()
{
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty())
        replaceSelection(text, Typing::No);
}

QMenu *DocumentTextView::createContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    auto add = [this, menu](const QString &title, QKeySequence::StandardKey key, bool enabled, auto act) {
        QAction *action = menu->addAction(title, this, act);
        action->setShortcut(key);
        action->setEnabled(enabled);
    };
    const bool editable = !m_readOnly;
    add(tr("Undo"), QKeySequence::Undo, editable && !m_undo.empty(), [this] { undo(); });
    add(tr("Redo"), QKeySequence::Redo, editable && !m_redo.empty(), [this] { redo(); });
    menu->addSeparator();
    add(tr("Cut"), QKeySequence::Cut, editable && hasSelection(), [this] { cut(); });
    add(tr("Copy"), QKeySequence::Copy, hasSelection(), [this] { copy(); });
    add(tr("Paste"), QKeySequence::Paste, editable && !QApplication::clipboard()->text().isEmpty(),
        [this] { paste(); });
    add(tr("Delete"), QKeySequence::Delete, editable && hasSelection(),
        [this] { replaceSelection(QString(), Typing::No); });
    menu->addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, true, [this] { selectAll(); });
    return menu;
}

void DocumentTextView::contextMenuEvent(QContextMenuEvent *event)
{
    // popup returns while the menu is still open, so the menu lives on the heap and deletes itself
    // on closing. Its enabled states are those of this moment, hence a new one each time.
    QMenu *menu = createContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Answering false makes Qt pass Tab on to keyPressEvent, which inserts it; in a read-only view Tab
// moves the focus as usual.
bool DocumentTextView::focusNextPrevChild(bool next)
{
    if (!m_readOnly)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// Passes over what is not a word, then over the word: in "foo, bar" column 8 leads to 5, and 5 to
// 0. At the start of a line it goes to the end of the one before; at the start of the text it
// stays.
DocumentTextView::Position DocumentTextView::wordLeft(Position from) const
{
    if (from.column == 0)
        return from.line > 0 ? Position { from.line - 1, m_text.lineLength(from.line - 1) } : from;
    const QStringView text = m_text.line(from.line);
    qsizetype column = from.column;
    while (column > 0 && !isWordCharacter(text[column - 1]))
        --column;
    while (column > 0 && isWordCharacter(text[column - 1]))
        --column;
    return { from.line, column };
}

// Stops behind a word rather than before the next: in "foo, bar" column 0 leads to 3, and 3 to 8.
DocumentTextView::Position DocumentTextView::wordRight(Position from) const
{
    const QStringView text = m_text.line(from.line);
    if (from.column >= text.size())
        return from.line + 1 < m_text.lineCount() ? Position { from.line + 1, 0 } : from;
    qsizetype column = from.column;
    while (column < text.size() && !isWordCharacter(text[column]))
        ++column;
    while (column < text.size() && isWordCharacter(text[column]))
        ++column;
    return { from.line, column };
}

// Works out where a key leads without moving anything; nullopt means the key is no movement.
// Targets are reckoned from m_cursor, the end of a selection that moves.
std::optional<std::pair<DocumentTextView::Position, DocumentTextView::Move>> DocumentTextView::movement(
    QKeyEvent *event) const
{
    const Position at = m_cursor;
    const QStringView line = m_text.line(at.line);
    const qsizetype page = visibleLines();
    auto next = [&] {
        if (at.column < line.size())
            return Position { at.line, at.column + (line[at.column].isHighSurrogate() ? 2 : 1) };
        return at.line + 1 < m_text.lineCount() ? Position { at.line + 1, 0 } : at;
    };
    auto previous = [&] {
        if (at.column > 0)
            return Position { at.line, at.column - (at.column > 1 && line[at.column - 1].isLowSurrogate() ? 2 : 1) };
        return at.line > 0 ? Position { at.line - 1, m_text.lineLength(at.line - 1) } : at;
    };
    // Aims at the goal column, not the current one: with a goal of 40, a line of 10 characters
    // puts the caret at 10, and a line of 60 after it at 40 again.
    auto vertical = [&](qsizetype lines) { return m_text.clamped({ at.line + lines, m_goalColumn }); };
    struct Key {
        QKeySequence::StandardKey caret;
        QKeySequence::StandardKey select;
        std::function<Position()> target;
    };
    const Key keys[] = {
        { QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, next },
        { QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, previous },
        { QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, [&] { return wordRight(at); } },
        { QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, [&] { return wordLeft(at); } },
        { QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, [&] { return vertical(1); } },
        { QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, [&] { return vertical(-1); } },
        { QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, [&] { return vertical(page); } },
        { QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, [&] { return vertical(-page); } },
        { QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine,
            [&] {
                return Position { at.line, 0 };
            } },
        { QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine,
            [&] {
                return Position { at.line, line.size() };
            } },
        { QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, [] { return Position {}; } },
        { QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, [&] { return m_text.end(); } },
    };
    for (const Key &key : keys) {
        if (event->matches(key.caret))
            return std::pair { key.target(), Move::Caret };
        if (event->matches(key.select))
            return std::pair { key.target(), Move::Select };
    }
    return std::nullopt;
}

// Tells which keys the view claims before window shortcuts see them. Printable text is among them,
// as a shortcut on a single letter would otherwise take it away; with Control or Meta held, text
// does not count.
bool DocumentTextView::isEditingShortcut(QKeyEvent *event)
{
    static const QKeySequence::StandardKey keys[] = { QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
        QKeySequence::Undo, QKeySequence::Redo, QKeySequence::SelectAll, QKeySequence::Delete, QKeySequence::Backspace,
        QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord, QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord, QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
        QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord, QKeySequence::SelectStartOfDocument,
        QKeySequence::SelectEndOfDocument, QKeySequence::MoveToStartOfLine, QKeySequence::MoveToEndOfLine };
    for (const QKeySequence::StandardKey key : keys) {
        if (event->matches(key))
            return true;
    }
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

bool DocumentTextView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && isEditingShortcut(static_cast<QKeyEvent *>(event))) {
        // These keys edit the text rather than run a window's shortcut.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::FontChange) {
        updateMetrics();
        updateScrollBars();
    }
    return QAbstractScrollArea::event(event);
}

void DocumentTextView::keyPressEvent(QKeyEvent *event)
{
    // Movement, selecting and copying come before the read-only check below, so they work in both
    // modes.
    if (const auto moved = movement(event)) {
        const bool vertical = event->matches(QKeySequence::MoveToNextLine)
            || event->matches(QKeySequence::MoveToPreviousLine) || event->matches(QKeySequence::SelectNextLine)
            || event->matches(QKeySequence::SelectPreviousLine) || event->matches(QKeySequence::MoveToNextPage)
            || event->matches(QKeySequence::MoveToPreviousPage) || event->matches(QKeySequence::SelectNextPage)
            || event->matches(QKeySequence::SelectPreviousPage);
        // Without a selection to keep, a caret move collapses it at the side it moves to.
        setCursorPosition(moved->first, moved->second);
        if (!vertical)
            m_goalColumn = m_cursor.column;
        return;
    }
    if (event->matches(QKeySequence::SelectAll))
        return selectAll();
    if (event->matches(QKeySequence::Copy))
        return copy();
    if (event->matches(QKeySequence::Cut))
        return cut();
    if (event->matches(QKeySequence::Paste))
        return paste();
    if (event->matches(QKeySequence::Undo))
        return undo();
    if (event->matches(QKeySequence::Redo))
        return redo();
    if (m_readOnly) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Deletes up to `target` by making it the anchor and replacing the selection so made with
    // nothing. m_cursor is not touched before that, so undo puts the caret back where it was. A
    // selection already there is deleted instead, and the target ignored.
    auto removeTo = [this](Position target) {
        if (!hasSelection())
            m_anchor = target;
        replaceSelection(QString(), Typing::No);
    };
    if (event->matches(QKeySequence::Backspace) || (event->key() == Qt::Key_Backspace && !event->modifiers())) {
        if (hasSelection())
            return replaceSelection(QString(), Typing::No);
        const Position at = m_cursor;
        const QStringView line = m_text.line(at.line);
        if (at.column > 0)
            return removeTo({ at.line, at.column - (at.column > 1 && line[at.column - 1].isLowSurrogate() ? 2 : 1) });
        // At the start of a line the range is the line end alone, so the two lines become one.
        if (at.line > 0)
            return removeTo({ at.line - 1, m_text.lineLength(at.line - 1) });
        return;
    }
    if (event->matches(QKeySequence::Delete)) {
        if (hasSelection())
            return replaceSelection(QString(), Typing::No);
        const Position at = m_cursor;
        const QStringView line = m_text.line(at.line);
        if (at.column < line.size())
            return removeTo({ at.line, at.column + (line[at.column].isHighSurrogate() ? 2 : 1) });
        if (at.line + 1 < m_text.lineCount())
            return removeTo({ at.line + 1, 0 });
        return;
    }
    if (event->matches(QKeySequence::DeleteStartOfWord))
        return removeTo(wordLeft(m_cursor));
    if (event->matches(QKeySequence::DeleteEndOfWord))
        return removeTo(wordRight(m_cursor));
    // Handled before the text below, since the text of these keys is a carriage return, which is
    // not printable.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return replaceSelection(QStringLiteral("\n"), Typing::Yes);
    const QString text = event->text();
    if (!text.isEmpty() && (text.at(0).isPrint() || text.at(0) == u'\t')
        && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        replaceSelection(text, Typing::Yes);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void DocumentTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    setCursorPosition(
        positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier ? Move::Select : Move::Caret);
    m_goalColumn = m_cursor.column;
}

void DocumentTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return QAbstractScrollArea::mouseMoveEvent(event);
    setCursorPosition(positionAt(event->position().toPoint()), Move::Select);
    m_goalColumn = m_cursor.column;
}

void DocumentTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    const Position at = positionAt(event->position().toPoint());
    const QStringView line = m_text.line(at.line);
    // Widens both ways over word characters, so a click at either edge of a word takes it too:
    // column 6 in "foo, bar" selects 5 to 8. Where neither neighbour is a word character the
    // selection is empty.
    qsizetype start = at.column;
    qsizetype end = at.column;
    while (start > 0 && isWordCharacter(line[start - 1]))
        --start;
    while (end < line.size() && isWordCharacter(line[end]))
        ++end;
    m_anchor = { at.line, start };
    m_cursor = { at.line, end };
    m_typing = false;
    viewport()->update();
}

void DocumentTextView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty())
        replaceSelection(event->commitString(), Typing::Yes);
    event->accept();
}

QVariant DocumentTextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImCursorRectangle: {
        const int row = int(m_cursor.line - verticalScrollBar()->value());
        const QRect caret(int(xOf(m_cursor)) - horizontalScrollBar()->value(), row * m_lineHeight, 1, m_lineHeight);
        return caret.translated(viewport()->pos());
    }
    case Qt::ImCursorPosition:
        return int(m_cursor.column);
    case Qt::ImSurroundingText:
        // The surrounding text is just the caret's line, so the column answered above is an offset
        // in it; the two must change together.
        return m_text.line(m_cursor.line).toString();
    case Qt::ImEnabled:
        return !m_readOnly;
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// Prints by cells, without slices: a line is cut every `columns` characters, so 200 characters at
// 90 to a row take three rows. Metrics are taken for the printer, whose pixels differ from the
// screen's.
void DocumentTextView::print(QPagedPaintDevice *printer) const
{
    QPainter painter(printer);
    if (!painter.isActive())
        return;
    QFont printed = font();
    printed.setPointSizeF(10);
    painter.setFont(printed);
    const QFontMetricsF metrics(printed, printer);
    // A printer's resolution is its logical one.
    const QRectF page = printer->pageLayout().paintRectPixels(printer->logicalDpiY());
    const qreal lineHeight = metrics.lineSpacing();
    const qsizetype columns = std::max<qsizetype>(1, qsizetype(page.width() / metrics.horizontalAdvance(u'M')));
    const int rows = std::max(1, int(page.height() / lineHeight));
    int row = 0;
    for (qsizetype line = 0; line < m_text.lineCount(); ++line) {
        const QStringView text = m_text.line(line);
        // A line wider than the page goes on over as many printed lines as it takes.
        for (qsizetype start = 0; start == 0 || start < text.size(); start += columns) {
            // The page is turned only when another row is to be drawn, so no blank page follows a
            // full last one. The `start == 0` in the loop gives an empty line its row.
            if (row == rows) {
                printer->newPage();
                row = 0;
            }
            painter.drawText(QRectF(0, row * lineHeight, page.width(), lineHeight),
                Qt::TextExpandTabs | Qt::TextSingleLine | Qt::AlignLeft,
                text.sliced(start, std::min(columns, text.size() - start)).toString());
            ++row;
        }
    }
}
