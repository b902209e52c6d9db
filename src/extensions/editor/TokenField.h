#pragma once

#include "extensions/tokens/TokenKeys.h"

#include <QTextEdit>

#include <functional>

class QMimeData;

// A text field holding a token array: literal text as typed, tokens drawn as rounded labels
// that are one character each. Tokens come in by paste or drop only (no typed character makes
// one) and go out on the clipboard in the token-array format with a plain-text copy beside it.
// In the palette the field is read-only, shows each token's short name and drags copies out.
class TokenField : public QTextEdit {
    Q_OBJECT

public:
    enum class Role { Editor, Palette };

    explicit TokenField(Role role, QWidget *parent = nullptr);
    ~TokenField() override;

    Role role() const { return m_role; }

    // Replaces the content without telling tokenArrayEdited().
    void setTokenArray(const TokenArray &tokens);
    TokenArray tokenArray() const;

    // What a paste or drop inserts is first passed through this (new identities, names).
    void setPasteFilter(std::function<TokenArray(const TokenArray &)> filter) { m_pasteFilter = std::move(filter); }
    // Whether a token draws the arrow of a menu.
    void setHasMenu(std::function<bool(const TokenDictionary &)> hasMenu) { m_hasMenu = std::move(hasMenu); }

    // The token under `position` (viewport coordinates), or an empty dictionary.
    TokenDictionary tokenAt(const QPoint &position) const;
    // Inserts `tokens` at the cursor as a paste would, through the paste filter.
    void insertTokenArray(const TokenArray &tokens);

    QString displayString(const TokenDictionary &token) const;
    // "Name" (in the palette "ShortName"), else the palette entry's, else the placeholder.
    static QString displayStringForToken(const TokenDictionary &token, Role role);
    bool hasMenu(const TokenDictionary &token) const { return m_hasMenu && m_hasMenu(token); }

    QSize sizeHint() const override;

Q_SIGNALS:
    // The user changed the content.
    void tokenArrayEdited(const TokenArray &tokens);
    // A token was clicked; `globalPosition` is below the click.
    void tokenClicked(const TokenDictionary &token, const QPoint &globalPosition);
    void editingBegan();

protected:
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void insertToken(QTextCursor &cursor, const TokenDictionary &token);
    TokenArray tokenArrayBetween(int from, int to) const;
    void handleContentsChanged();

    Role m_role;
    std::function<TokenArray(const TokenArray &)> m_pasteFilter;
    std::function<bool(const TokenDictionary &)> m_hasMenu;
    bool m_settingContent = false;
    TokenDictionary m_pressedToken;
    QPoint m_pressPosition;
};
