#pragma once

#include "extensions/editor/FormatPopover.h"

#include <QPointer>
#include <QVariantList>
#include <QWidget>

class Extension;
class QMenu;
class QVBoxLayout;
class TokenField;

// The settings pane of the extension editor: one row per entry of the shown extension's
// parameter rows, each control bound both ways to the setting its row names, a problem row on
// top while the extension has a problem or failed reports (it follows them half a second late;
// a failed report can be tried again or dropped there) and Apply and Revert below. It is also the token fields' controller: token menus, format popovers, and
// every token change written back into the extension.
class ExtensionParameterViewController : public QWidget, public TokenFormatDelegate {
    Q_OBJECT

public:
    static inline const QString CellProblem = QStringLiteral("cellProblem");
    static inline const QString CellBotton = QStringLiteral("cellBotton");
    static inline const QString CellNoExtension = QStringLiteral("cellNoExtension");
    static constexpr double ProblemRowDelaySeconds = 0.5;

    explicit ExtensionParameterViewController(QWidget *parent = nullptr);
    ~ExtensionParameterViewController() override;

    // Shows another extension (nullptr: none); the one already shown changes nothing.
    void setExtension(Extension *extension);
    Extension *extension() const { return m_extension; }

    // The rows in display order, each {"label", "fieldBinding", "cellID", "defaultHeight"}.
    QVariantList contentArray() const { return m_contentArray; }
    QStringList cellIdentifiers() const;
    QWidget *rowWidget(int row) const { return m_rowWidgets.value(row); }
    // The token field of the row bound to `key`, or null.
    TokenField *tokenFieldForKey(const QString &key) const;
    // The white level of a row's background (1.0 or 0.98).
    static double backgroundWhiteForPosition(int position);

    // The extension enters editing.
    void controlEditing();
    void applyChanges();
    void revertChanges();
    void displayProblemYes();
    void displayProblemNo();

    // TokenFormatDelegate
    TokenDictionary currentRepresentedTokenObject() const override { return m_currentToken; }
    void updateTokenKey(const QString &key, const QVariant &value, const QString &title) override;
    void updateTokenTitle(const QString &title);

    // What a click on a token of `field` opens: a menu (returned, not yet shown), a popover
    // (made and kept as infoPopover(), not yet shown), or nothing. A shown popover is closed
    // instead, and nothing opens.
    QMenu *menuForToken(TokenField *field, const TokenDictionary &token);
    FormatPopover *infoPopover() const { return m_popover; }
    void dismissPopover();
    // The menu choices.
    void chooseSubToken(const QVariantMap &entry, const QString &title);
    void chooseCalendar(const QString &identifier, const QString &title);
    void chooseSource(const QString &identifier, const QString &title);

    // The format popover class for a "Menu" value; null for a name of no popover.
    static FormatPopover *createPopoverNamed(const QString &className, QWidget *parent);

private:
    struct Bound;

    void rebuildRows();
    QWidget *makeRow(const QVariantMap &row, int index);
    QWidget *makeCell(const QVariantMap &row);
    void bindTokenField(TokenField *field, const QString &key);
    void refreshBound();
    void restyleRows();
    // The problem row follows the extension's own problem and its failed reports.
    void handleProblemChanged();
    // Asks first, then takes the oldest failed report out of the queue.
    void dropFailedReport();
    int problemRowHeight() const;
    // The row shows while the extension has a problem, or reports of it wait after a try.
    bool showsProblemRow() const;
    void handleTokenClicked(TokenField *field, const TokenDictionary &token, const QPoint &globalPosition);
    void handlePopoverClosed();
    void storeFieldTokens(TokenField *field, const TokenArray &tokens);
    void fadeIn(QWidget *row);

    QPointer<Extension> m_extension;
    QVariantList m_contentArray;
    QList<QWidget *> m_rowWidgets;
    QVBoxLayout *m_rows = nullptr;
    std::vector<std::unique_ptr<Bound>> m_bound;
    QList<QMetaObject::Connection> m_extensionConnections;

    TokenDictionary m_currentToken;
    QPointer<TokenField> m_currentField;
    QPointer<FormatPopover> m_popover;
};
