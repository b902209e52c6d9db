/*
 * Builds a scrollable palette of token fields, one for each group of tokens, from a fixed table of
 * rows. The constructor takes labels and heights from contentArray() and the tokens from
 * objectValueForRow(), which maps a row's binding to a vocabulary group. The row index ties it all
 * together: the table, contentArray(), objectValueForRow() and m_fields use the same numbering,
 * with the header at 0.
 */
#include "extensions/editor/DefaultTokenViewController.h"

#include "extensions/editor/TokenField.h"
#include "extensions/tokens/TokenVocabulary.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One row of the palette as constant data; its label is the untranslated text, looked up when
// contentArray() runs.
struct PaletteRow {
    const char *label;
    const char *cellID;
    // Key into groupForClass(); empty for the header, which has no tokens.
    const char *binding;
    // Height of the whole row in pixels, label and field together.
    int height;
};

// The header has to stay first, since the constructor treats index 0 as the row without a field.
// The translation context given here must be the class name, because tr() looks the labels up
// under it.
const PaletteRow Rows[] = {
    { QT_TRANSLATE_NOOP("DefaultTokenViewController", "Token:"), "cellHeader", "", 38 },
    { QT_TRANSLATE_NOOP("DefaultTokenViewController", "Work-time:"), "cellToken", "TimeRecordMO", 80 },
    { QT_TRANSLATE_NOOP("DefaultTokenViewController", "Timeline:"), "cellToken", "TimelineMO", 44 },
    { QT_TRANSLATE_NOOP("DefaultTokenViewController", "Client:"), "cellToken", "ClientMO", 44 },
    { QT_TRANSLATE_NOOP("DefaultTokenViewController", "Reminder:"), "cellToken", "AdditionReminderMO", 94 },
    { QT_TRANSLATE_NOOP("DefaultTokenViewController", "Event:"), "cellToken", "AdditionEventMO", 94 },
    { QT_TRANSLATE_NOOP("DefaultTokenViewController", "Location:"), "cellToken", "AdditionLocationMO", 60 },
    { QT_TRANSLATE_NOOP("DefaultTokenViewController", "Context:"), "cellToken", "AdditionContextMO", 44 },
    { QT_TRANSLATE_NOOP("DefaultTokenViewController", "Things:"), "cellToken", "AdditionThingsMO", 80 },
    { QT_TRANSLATE_NOOP("DefaultTokenViewController", "Other:"), "cellToken", "AppDelegate", 54 },
};

// A binding without an entry gives nullopt, and its row then shows an empty field. A new row in
// the table therefore needs an entry here too, unless it is meant to have no tokens.
std::optional<TokenVocabulary::TokenGroup> groupForClass(const QString &className)
{
    using G = TokenVocabulary::TokenGroup;
    static const QHash<QString, G> groups { { QStringLiteral("TimeRecordMO"), G::TimeRecord },
        { QStringLiteral("TimelineMO"), G::Timeline }, { QStringLiteral("ClientMO"), G::Client },
        { QStringLiteral("AdditionReminderMO"), G::Reminder }, { QStringLiteral("AdditionEventMO"), G::Event },
        { QStringLiteral("AdditionLocationMO"), G::Location }, { QStringLiteral("AdditionContextMO"), G::Context },
        { QStringLiteral("AdditionThingsMO"), G::Things }, { QStringLiteral("AppDelegate"), G::Other } };
    const auto found = groups.constFind(className);
    if (found == groups.cend())
        return std::nullopt;
    return *found;
}

} // namespace

QVariantList DefaultTokenViewController::contentArray()
{
    QVariantList rows;
    for (const PaletteRow &row : Rows) {
        rows.append(QVariantMap { { QStringLiteral("label"), tr(row.label) },
            { QStringLiteral("cellID"), QString::fromLatin1(row.cellID) },
            { QStringLiteral("tokenFieldBinding"), QString::fromLatin1(row.binding) },
            { QStringLiteral("defaultHeight"), row.height } });
    }
    return rows;
}

QVariantList DefaultTokenViewController::objectValueForRow(int row)
{
    // A row outside the table gives an empty list, as does the header, whose empty binding belongs
    // to no group.
    if (row < 0 || row >= int(std::size(Rows)))
        return {};
    const std::optional<TokenVocabulary::TokenGroup> group = groupForClass(QString::fromLatin1(Rows[row].binding));
    return group ? TokenVocabulary::defaultTokenArray(*group) : QVariantList();
}

DefaultTokenViewController::DefaultTokenViewController(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tokenPalette"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // Lets the content take the width of the view, which is needed because the horizontal scroll
    // bar is switched off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("tokenPaletteContent"));
    // Selecting by object name limits the background to this widget; a plain rule would pass on to
    // the labels and fields inside it.
    content->setStyleSheet(QStringLiteral("#tokenPaletteContent { background: #fafafa; }"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 6, 10, 10);
    layout->setSpacing(0);
    const QVariantList rows = contentArray();
    for (int index = 0; index < rows.size(); ++index) {
        const QVariantMap row = rows[index].toMap();
        auto *label = new QLabel(row.value(QStringLiteral("label")).toString(), content);
        if (index == 0) {
            label->setStyleSheet(QStringLiteral("font-weight: bold; color: #505050;"));
            label->setFixedHeight(row.value(QStringLiteral("defaultHeight")).toInt());
            layout->addWidget(label);
            // Holds the header's place, so that the field of row 1 is found at index 1 and not at
            // 0.
            m_fields.append(nullptr);
            continue;
        }
        label->setStyleSheet(QStringLiteral("color: #606060;"));
        layout->addWidget(label);
        auto *field = new TokenField(TokenField::Role::Palette, content);
        field->setTokenArray(objectValueForRow(index));
        // The label takes its share of the row's height: with a height of 80 and a label 16 high,
        // the field gets 64. The sum only comes out right because the layout's spacing is 0.
        field->setFixedHeight(row.value(QStringLiteral("defaultHeight")).toInt() - label->sizeHint().height());
        field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        layout->addWidget(field);
        m_fields.append(field);
    }
    // Takes up spare height below the last row, so the rows stay together at the top of a tall
    // window.
    layout->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    setMinimumWidth(230);
}

TokenField *DefaultTokenViewController::tokenFieldForRow(int row) const
{
    // Gives nullptr for the header and for a row out of range, so callers have to check the
    // result.
    return m_fields.value(row);
}
