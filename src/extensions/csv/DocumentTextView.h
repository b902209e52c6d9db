#pragma once

#include "extensions/csv/DocumentText.h"

#include <QAbstractScrollArea>
#include <QHash>

#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QPagedPaintDevice;
class QTextLayout;

// The text view of a document window: shows and edits a DocumentText of any size the document
// bounds admit, laying out only the lines in view and, of a long line, only the part in view, so
// that no key or scroll waits on the whole text. Plain text without wrapping: a caret, selection
// by keys and mouse, the clipboard, undo and redo, printing.
class DocumentTextView : public QAbstractScrollArea {
    Q_OBJECT

public:
    using Position = DocumentText::Position;

    explicit DocumentTextView(QWidget *parent = nullptr);
    ~DocumentTextView() override;

    // Shows `text` from its start, with nothing to undo.
    void setDocumentText(DocumentText text);
    const DocumentText &documentText() const { return m_text; }
    QString toPlainText() const { return m_text.toPlainText(); }

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    Position cursorPosition() const { return m_cursor; }
    // Moves the caret, keeping the selection's other end when `select` is on, and shows it.
    enum class Move { Caret, Select };
    void setCursorPosition(Position position, Move move = Move::Caret);
    bool hasSelection() const { return m_anchor != m_cursor; }
    QString selectedText() const;

    // An edit as typed: replaces the selection, can be undone.
    void insertText(const QString &text);
    void undo();
    void redo();
    void selectAll();
    void copy() const;
    void cut();
    void paste();
    void print(QPagedPaintDevice *printer) const;
    // The width the longest line takes with its padding and the caret after it, in pixels.
    int textWidth() const;
    // The menu a right click opens: the edits of an editor's Edit menu, each enabled when it can
    // act. The caller owns it.
    QMenu *createContextMenu(QWidget *parent);

Q_SIGNALS:
    // After every change of the text.
    void textChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool event(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Tab is typed into the text (a field separator in these files) rather than moving on to
    // the next control, unless the view is read only.
    bool focusNextPrevChild(bool next) override;

private:
    // The part of a line that is laid out: all of a short line, of a long one the columns in view.
    struct Slice {
        qsizetype from = 0;
        qsizetype to = 0;
        qreal x = 0;
        std::shared_ptr<QTextLayout> layout;
    };
    // One step to undo: at `at`, `removed` was taken out and `inserted` put in, ending at `end`.
    struct Edit {
        Position at;
        QString removed;
        QString inserted;
        Position end;
        Position caretBefore;
    };

    Slice slice(qsizetype line) const;
    qreal xOf(Position position) const;
    Position positionAt(const QPoint &point) const;
    enum class Typing { No, Yes };
    void replaceSelection(const QString &text, Typing typing);
    enum class Direction { Undo, Redo };
    void apply(const Edit &edit, Direction direction);
    static Position endOf(Position at, QStringView text);
    void textEdited();
    void updateScrollBars();
    void ensureCursorVisible();
    void updateMetrics();
    int visibleLines() const;
    Position wordLeft(Position from) const;
    Position wordRight(Position from) const;
    // The caret's place after a movement key, and whether it selects; nothing for other keys.
    std::optional<std::pair<Position, Move>> movement(QKeyEvent *event) const;
    static bool isEditingShortcut(QKeyEvent *event);

    DocumentText m_text;
    Position m_cursor;
    Position m_anchor;
    // The column Up and Down keep to across shorter lines.
    qsizetype m_goalColumn = 0;
    bool m_readOnly = false;
    qreal m_cellWidth = 8;
    int m_lineHeight = 16;
    int m_ascent = 12;
    std::vector<Edit> m_undo;
    std::vector<Edit> m_redo;
    // Whether the last undo step is typing that the next key may extend.
    bool m_typing = false;
    mutable QHash<qsizetype, Slice> m_slices;
};
