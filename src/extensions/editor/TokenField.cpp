/*
 * Edits a mix of text and tokens in a QTextEdit whose document is the store. A token is one object
 * replacement character whose format carries its dictionary; TokenTextObject measures and paints
 * it from that format, and tokenArrayBetween() turns the document back into an array. Edits reach
 * listeners through handleContentsChanged(), which setTokenArray() silences while it loads.
 * Typing, erasing and pasting emit editingBegan() before they change the document. A palette field
 * takes no edits and turns a press and move into a drag of copies.
 */
#include "extensions/editor/TokenField.h"

#include "extensions/editor/EditorLog.h"
#include "extensions/editor/TokenFieldEditing.h"
#include "extensions/tokens/TokenPasteboard.h"
#include "extensions/tokens/TokenVocabulary.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextObjectInterface>

namespace {

// The same object type has to be used to register the painter, to insert a token and to recognise
// one when reading. The properties after it hold the token, the field's role and whether an arrow
// is drawn.
constexpr int TokenObjectType = QTextFormat::UserObject + 17;
constexpr int TokenProperty = QTextFormat::UserProperty + 1;
constexpr int RoleProperty = QTextFormat::UserProperty + 2;
constexpr int MenuProperty = QTextFormat::UserProperty + 3;
constexpr qreal HorizontalPadding = 7;
constexpr qreal ArrowWidth = 10;

// Draws one token as a rounded label in the line of text.
class TokenTextObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    static QString text(const QTextFormat &format)
    {
        const TokenDictionary token = format.property(TokenProperty).toMap();
        return TokenField::displayStringForToken(token, TokenField::Role(format.intProperty(RoleProperty)));
    }

    // The width is the text, the padding on both sides, the arrow if there is one, and 2 for the
    // margin drawObject() takes off around the body. Text 40 wide with a menu gives 40 + 14 + 10 +
    // 2 = 66, and drawing leaves 66 - 2 - 7 - 17 = 40 for it. Change both methods together, or the
    // text no longer fits its label.
    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override
    {
        const QFontMetricsF metrics(format.toCharFormat().font());
        const qreal arrow = format.boolProperty(MenuProperty) ? ArrowWidth : 0;
        return { metrics.horizontalAdvance(text(format)) + 2 * HorizontalPadding + arrow + 2, metrics.height() + 3 };
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF body = rect.adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(body, body.height() / 2, body.height() / 2);
        painter->fillPath(path, QColor(0xde, 0xe7, 0xf8));
        painter->setPen(QPen(QColor(0xa3, 0xbb, 0xe6), 1));
        painter->drawPath(path);
        painter->setPen(QColor(0x20, 0x30, 0x50));
        painter->setFont(format.toCharFormat().font());
        const bool menu = format.boolProperty(MenuProperty);
        QRectF textRect = body.adjusted(HorizontalPadding, 0, -HorizontalPadding - (menu ? ArrowWidth : 0), 0);
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text(format));
        if (menu) {
            const QPointF centre(body.right() - HorizontalPadding - ArrowWidth / 2 + 2, body.center().y() + 1);
            QPainterPath arrow;
            arrow.moveTo(centre + QPointF(-3, -2));
            arrow.lineTo(centre + QPointF(3, -2));
            arrow.lineTo(centre + QPointF(0, 2));
            arrow.closeSubpath();
            painter->fillPath(arrow, QColor(0x40, 0x55, 0x80));
        }
        painter->restore();
    }
};

} // namespace

TokenField::TokenField(Role role, QWidget *parent)
    : QTextEdit(parent)
    , m_role(role)
{
    document()->documentLayout()->registerHandler(TokenObjectType, new TokenTextObject(this));
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFrameShape(QFrame::NoFrame);
    setObjectName(QStringLiteral("tokenField"));
    setStyleSheet(QStringLiteral("#tokenField { background: white; border: 1px solid #c8c8c8; border-radius: 4px; }"));
    document()->setDocumentMargin(3);
    if (role == Role::Palette) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::NoTextInteraction);
        setStyleSheet(QStringLiteral("#tokenField { background: transparent; border: none; }"));
        viewport()->setCursor(Qt::OpenHandCursor);
        setFocusPolicy(Qt::NoFocus);
    } else {
        // The sample date is worked out at each paste, not here, so a field left open past
        // midnight names date tokens with the new day. setPasteFilter() replaces this default.
        m_pasteFilter = [](const TokenArray &tokens) {
            return TokenFieldEditing::pastedTokens(tokens, TokenFieldEditing::sampleDate());
        };
    }
    connect(document(), &QTextDocument::contentsChanged, this, &TokenField::handleContentsChanged);
}

TokenField::~TokenField() = default;

QString TokenField::displayString(const TokenDictionary &token) const
{
    return displayStringForToken(token, m_role);
}

QString TokenField::displayStringForToken(const TokenDictionary &token, Role role)
{
    const QString &key = role == Role::Palette ? TokenKeys::ShortName : TokenKeys::Name;
    QString text = token.value(key).toString();
    // A token written by hand into a file may carry no name: its palette entry's is shown.
    if (text.isEmpty())
        text = TokenVocabulary::tokenDictForPlaceholder(token.value(TokenKeys::Placeholder).toString())
                   .value(key)
                   .toString();
    return text.isEmpty() ? token.value(TokenKeys::Placeholder).toString() : text;
}

// The arrow flag is fixed at insertion, so setHasMenu() has to come before the content: tokens
// already in the document keep the flag they got. The font goes into the format because the text
// object measures and draws with it.
void TokenField::insertToken(QTextCursor &cursor, const TokenDictionary &token)
{
    QTextCharFormat format;
    format.setObjectType(TokenObjectType);
    format.setProperty(TokenProperty, token);
    format.setProperty(RoleProperty, int(m_role));
    format.setProperty(MenuProperty, m_role == Role::Editor && hasMenu(token));
    format.setFont(font());
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    cursor.setCharFormat(QTextCharFormat());
}

void TokenField::setTokenArray(const TokenArray &tokens)
{
    m_settingContent = true;
    const QSignalBlocker blocker(document());
    document()->clear();
    QTextCursor cursor(document());
    for (const QVariant &element : tokens) {
        if (element.typeId() == QMetaType::QString)
            cursor.insertText(element.toString(), QTextCharFormat());
        else if (TokenFieldEditing::isToken(element))
            insertToken(cursor, element.toMap());
        // The space sets palette labels apart and gives the line a place to wrap. It is document
        // text, so tokenArray() returns it too: two tokens come back as token, space, token,
        // space.
        if (m_role == Role::Palette)
            cursor.insertText(QStringLiteral(" "), QTextCharFormat());
    }
    m_settingContent = false;
    viewport()->update();
}

// Reads from `from` up to but not including `to`. Text gathers in one string until a token or the
// end flushes it, so neighbouring strings merge and empty ones are left out; an array read back
// can have fewer elements than the one set.
TokenArray TokenField::tokenArrayBetween(int from, int to) const
{
    TokenArray tokens;
    QString text;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // The break before a block counts when the range reaches across it. With ab and cd on two
        // lines the blocks start at 0 and 3: the range 1 to 3 gives b and a line break, while 3 to
        // 5 gives cd alone.
        if (block != document()->begin() && block.position() > from && block.position() <= to)
            text += u'\n';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = std::max(fragment.position(), from);
            const int end = std::min(fragment.position() + fragment.length(), to);
            if (start >= end)
                continue;
            const QString part = fragment.text().mid(start - fragment.position(), end - start);
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() == TokenObjectType) {
                // Neighbouring characters of equal format share a fragment, so one fragment can
                // hold the same token several times, or a token and typed text.
                for (QChar character : part) {
                    // Text typed next to a token takes on its format; it is still text.
                    if (character != QChar::ObjectReplacementCharacter) {
                        text += character;
                        continue;
                    }
                    if (!text.isEmpty())
                        tokens.append(std::exchange(text, QString()));
                    tokens.append(format.property(TokenProperty).toMap());
                }
            } else {
                QString plain = part;
                plain.remove(QChar::ObjectReplacementCharacter);
                text += plain;
            }
        }
    }
    if (!text.isEmpty())
        tokens.append(text);
    return tokens;
}

TokenArray TokenField::tokenArray() const
{
    return tokenArrayBetween(0, document()->characterCount());
}

void TokenField::handleContentsChanged()
{
    if (m_settingContent || m_role == Role::Palette)
        return;
    Q_EMIT tokenArrayEdited(tokenArray());
}

TokenDictionary TokenField::tokenAt(const QPoint &position) const
{
    // hitTest() works in document coordinates, so the scroll offsets are added. The box test
    // further down uses cursorRect(), which is in viewport coordinates like `position`.
    const QPointF documentPoint = position + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int hit = document()->documentLayout()->hitTest(documentPoint, Qt::ExactHit);
    if (hit < 0)
        return {};
    // The hit is a cursor position, which on a label's right half can be the one after it. For a
    // token at 4 the hit is 4 or 5, and trying hit and then hit - 1 finds it either way.
    for (int candidate : { hit, hit - 1 }) {
        if (candidate < 0)
            continue;
        QTextCursor cursor(document());
        cursor.setPosition(candidate);
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        if (cursor.selectedText() != QString(QChar::ObjectReplacementCharacter))
            continue;
        // QTextCursor::charFormat() gives the format of the character before the cursor, so the
        // cursor is set behind the token to read it.
        QTextCursor after(document());
        after.setPosition(candidate + 1);
        const QTextCharFormat format = after.charFormat();
        if (format.objectType() != TokenObjectType)
            continue;
        // The hit must lie inside the drawn label, not only in the same line.
        QTextCursor before(document());
        before.setPosition(candidate);
        const QRectF box = cursorRect(before).united(cursorRect(after));
        if (position.x() >= box.left() - 1 && position.x() <= box.right() + 1)
            return format.property(TokenProperty).toMap();
    }
    return {};
}

QMimeData *TokenField::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    TokenArray tokens = tokenArrayBetween(cursor.selectionStart(), cursor.selectionEnd());
    if (m_role == Role::Palette)
        tokens = TokenFieldEditing::paletteCopies(tokens);
    auto *data = new QMimeData;
    TokenPasteboard::writeTokenArray(tokens, data);
    QString plain;
    // Tokens go into the plain copy by the name they show, since the object character would mean
    // nothing to other programs.
    for (const QVariant &element : tokens)
        plain += TokenFieldEditing::isToken(element) ? displayString(element.toMap()) : element.toString();
    data->setText(plain);
    return data;
}

bool TokenField::canInsertFromMimeData(const QMimeData *source) const
{
    if (m_role == Role::Palette)
        return false;
    return source->hasFormat(TokenPasteboard::MimeType) || source->hasText();
}

void TokenField::insertTokenArray(const TokenArray &tokens)
{
    const TokenArray filtered = m_pasteFilter ? m_pasteFilter(tokens) : tokens;
    QTextCursor cursor = textCursor();
    // The edit block makes removing the selection and inserting the tokens one undo step and one
    // contentsChanged(), so tokenArrayEdited() does not report a half-done state.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    for (const QVariant &element : filtered) {
        if (element.typeId() == QMetaType::QString)
            cursor.insertText(element.toString(), QTextCharFormat());
        else if (TokenFieldEditing::isToken(element))
            insertToken(cursor, element.toMap());
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void TokenField::insertFromMimeData(const QMimeData *source)
{
    if (m_role == Role::Palette)
        return;
    Q_EMIT editingBegan();
    // The token format is tried first, since the plain text beside it would lose the tokens. The
    // text fallback is inserted with an empty format, so it does not take on that of a token
    // before the cursor.
    if (const std::optional<TokenArray> tokens = TokenPasteboard::readTokenArray(source)) {
        insertTokenArray(*tokens);
        return;
    }
    if (source->hasText()) {
        QTextCursor cursor = textCursor();
        cursor.insertText(source->text(), QTextCharFormat());
    }
}

void TokenField::mousePressEvent(QMouseEvent *event)
{
    // The token is looked up before QTextEdit handles the press and is kept for the move and
    // release handlers. A palette press stops here, so it neither places a cursor nor starts a
    // selection.
    m_pressedToken = event->button() == Qt::LeftButton ? tokenAt(event->position().toPoint()) : TokenDictionary();
    m_pressPosition = event->position().toPoint();
    if (m_role == Role::Palette)
        return;
    QTextEdit::mousePressEvent(event);
}

void TokenField::mouseMoveEvent(QMouseEvent *event)
{
    if (m_role == Role::Palette && !m_pressedToken.isEmpty() && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        auto *data = new QMimeData;
        const TokenArray copies = TokenFieldEditing::paletteCopies({ m_pressedToken });
        TokenPasteboard::writeTokenArray(copies, data);
        data->setText(m_pressedToken.value(TokenKeys::Name).toString());
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        // Cleared before exec(), which returns only when the drag is over, so a later move event
        // cannot start a second drag from the same press.
        m_pressedToken.clear();
        qCDebug(lcEditor) << "token drag started";
        const Qt::DropAction dropped = drag->exec(Qt::CopyAction);
        qCDebug(lcEditor) << "token drag ended" << (dropped == Qt::IgnoreAction ? "without a drop" : "with a drop");
        return;
    }
    if (m_role == Role::Palette)
        return;
    QTextEdit::mouseMoveEvent(event);
}

void TokenField::mouseReleaseEvent(QMouseEvent *event)
{
    // Taken and cleared in one step, so the press is over whichever way this method returns.
    // Movement short of the drag distance still counts as a click.
    const TokenDictionary pressed = std::exchange(m_pressedToken, TokenDictionary());
    if (m_role == Role::Palette)
        return;
    QTextEdit::mouseReleaseEvent(event);
    if (!pressed.isEmpty() && event->button() == Qt::LeftButton
        && (event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance()) {
        // Emitted after QTextEdit has finished with the release, so a slot that opens a popover or
        // replaces the content does not interrupt it.
        Q_EMIT tokenClicked(pressed, viewport()->mapToGlobal(event->position().toPoint() + QPoint(0, 12)));
    }
}

void TokenField::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
}

void TokenField::keyPressEvent(QKeyEvent *event)
{
    // Only a key that types a character edits here: copying, selecting and moving change
    // nothing (their text is a control character, or they carry a command modifier).
    const QString text = event->text();
    const bool types
        = !text.isEmpty() && text.front().isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    // The direct key test also takes in Backspace with modifiers, such as Ctrl+Backspace. These
    // keys are announced even when there is nothing to delete; a paste by key is announced by
    // insertFromMimeData() instead.
    const bool erases = event->matches(QKeySequence::Delete) || event->matches(QKeySequence::Backspace)
        || event->matches(QKeySequence::Cut) || event->key() == Qt::Key_Backspace;
    if (m_role == Role::Editor && (types || erases))
        Q_EMIT editingBegan();
    if (m_role == Role::Editor && types) {
        // The typed character replaces the selection and is plain text, never a token: the
        // format is reset only at the insertion point, where it changes no selected token.
        QTextCursor cursor = textCursor();
        if (cursor.hasSelection()) {
            cursor.removeSelectedText();
            setTextCursor(cursor);
        }
        if (currentCharFormat().objectType() == TokenObjectType)
            setCurrentCharFormat(QTextCharFormat());
    }
    QTextEdit::keyPressEvent(event);
}

QSize TokenField::sizeHint() const
{
    return { 260, fontMetrics().height() + 12 };
}

#include "TokenField.moc"
