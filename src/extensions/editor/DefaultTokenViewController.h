#pragma once

#include <QVariantList>
#include <QWidget>

class TokenField;

// The token palette beside the extension's settings: one row per token group, whose tokens
// are dragged into the settings' token fields. Rows are never selected.
class DefaultTokenViewController : public QWidget {
    Q_OBJECT

public:
    explicit DefaultTokenViewController(QWidget *parent = nullptr);

    // {"label", "cellID", "tokenFieldBinding", "defaultHeight"} of every row, caption row first.
    static QVariantList contentArray();
    // The entries a row shows, made anew on every call; empty for the caption row.
    static QVariantList objectValueForRow(int row);

    // The token field of row `row`; null for the caption row.
    TokenField *tokenFieldForRow(int row) const;

private:
    QList<TokenField *> m_fields;
};
