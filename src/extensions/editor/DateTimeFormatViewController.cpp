/*
 * Offers date, time and rounding menus whose rows carry integer tags, and writes the tag chosen
 * into the token. loadView() builds the three boxes, selects the token's tags and then connects
 * each box to its change method. Tag 0 means no format or no rounding and stands first in each
 * menu. The title is put together from the texts of the selected date and time rows, so the
 * wording of the menus and updatedTitleForTitles() depend on each other.
 */
#include "extensions/editor/DateTimeFormatViewController.h"

#include "extensions/editor/TokenFieldEditing.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"

#include <QComboBox>
#include <QFormLayout>

namespace {

// Shared by both menus and updatedTitleForTitles(), which recognises an unset format by comparing
// with this very text.
QString noneTitle()
{
    return DateTimeFormatViewController::tr("None");
}

// A tag the box doesn't have selects the first row, the one with tag 0. Setting the index by code
// doesn't emit activated, so this never leads back into a change method.
void selectTag(QComboBox *box, int tag)
{
    const int index = box->findData(tag);
    box->setCurrentIndex(index < 0 ? 0 : index);
}

} // namespace

DateTimeFormatViewController::DateTimeFormatViewController(QWidget *parent)
    : FormatPopover(parent)
{
}

QList<DateTimeFormatViewController::MenuItem> DateTimeFormatViewController::dateMenuWithDate(const QDateTime &sample)
{
    QList<MenuItem> items { { 0, noneTitle() } };
    // Tag 15 is left out here because it is added last, with a suffix that explains its sample
    // text.
    static const int order[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16 };
    for (int tag : order)
        items.append({ tag, Formatting::stringForDate(sample, { { FormatOptions::DateFormat, tag } }) });
    items.append(
        { 15, tr("%1 (Week of Year)").arg(Formatting::stringForDate(sample, { { FormatOptions::DateFormat, 15 } })) });
    return items;
}

QList<DateTimeFormatViewController::MenuItem> DateTimeFormatViewController::timeMenuWithDate(const QDateTime &sample)
{
    QList<MenuItem> items { { 0, noneTitle() } };
    for (int tag = 1; tag <= 5; ++tag)
        items.append({ tag, Formatting::stringForDate(sample, { { FormatOptions::TimeFormat, tag } }) });
    return items;
}

QList<DateTimeFormatViewController::MenuItem> DateTimeFormatViewController::roundingMenu()
{
    return { { 0, tr("No Rounding") }, { 1, tr("Round to 1 Minute") }, { 2, tr("Round to 5 Minutes") },
        { 3, tr("Round to 15 Minutes") }, { 4, tr("Round to 30 Minutes") }, { 5, tr("Round to 1 Hour") } };
}

QString DateTimeFormatViewController::updatedTitleForTitles(const QString &dateTitle, const QString &timeTitle)
{
    QStringList parts;
    for (const QString &title : { dateTitle, timeTitle }) {
        // With "None" and "14:30" the result is "14:30", without a leading blank. With both unset
        // it is an empty string.
        if (title != noneTitle())
            parts.append(title);
    }
    return parts.join(u' ');
}

QComboBox *DateTimeFormatViewController::addMenu(const QString &label, const QList<MenuItem> &items)
{
    auto *box = new QComboBox(this);
    for (const MenuItem &item : items)
        box->addItem(item.title, item.tag);
    // The first menu added creates the form; the later ones become further rows of it, which keeps
    // their labels aligned.
    if (!m_form) {
        m_form = new QFormLayout;
        m_form->setLabelAlignment(Qt::AlignRight);
        contentLayout()->addLayout(m_form);
    }
    m_form->addRow(label, box);
    return box;
}

void DateTimeFormatViewController::loadView()
{
    const QDateTime sample = TokenFieldEditing::sampleDate();
    m_date = addMenu(tr("Date:"), dateMenuWithDate(sample));
    m_time = addMenu(tr("Time:"), timeMenuWithDate(sample));
    m_rounding = addMenu(tr("Rounding:"), roundingMenu());
    // A key the token lacks reads as 0 and selects the first row. Without a delegate the boxes
    // stay on that row as well.
    if (delegate()) {
        const TokenDictionary token = delegate()->currentRepresentedTokenObject();
        selectTag(m_date, token.value(FormatOptions::DateFormat).toInt());
        selectTag(m_time, token.value(FormatOptions::TimeFormat).toInt());
        selectTag(m_rounding, token.value(FormatOptions::Rounding).toInt());
    }
    connect(
        m_date, &QComboBox::activated, this, [this](int index) { changeDateFormat(m_date->itemData(index).toInt()); });
    connect(
        m_time, &QComboBox::activated, this, [this](int index) { changeTimeFormat(m_time->itemData(index).toInt()); });
    connect(m_rounding, &QComboBox::activated, this,
        [this](int index) { changeRounding(m_rounding->itemData(index).toInt()); });
}

void DateTimeFormatViewController::changeDateFormat(int tag)
{
    // Does nothing new after a choice by the user, but keeps the box in step when the method is
    // called directly. The box must exist, so loadView() has to come first.
    selectTag(m_date, tag);
    if (delegate())
        delegate()->updateTokenKey(FormatOptions::DateFormat, qint64(tag), QString());
}

void DateTimeFormatViewController::changeTimeFormat(int tag)
{
    selectTag(m_time, tag);
    if (delegate())
        delegate()->updateTokenKey(FormatOptions::TimeFormat, qint64(tag), QString());
}

void DateTimeFormatViewController::changeRounding(int tag)
{
    selectTag(m_rounding, tag);
    if (delegate())
        delegate()->updateTokenKey(FormatOptions::Rounding, qint64(tag), QString());
}

std::optional<QString> DateTimeFormatViewController::updatedTitle() const
{
    // Both boxes are needed for the title; the rounding has no part in it.
    if (!m_date || !m_time)
        return std::nullopt;
    return updatedTitleForTitles(m_date->currentText(), m_time->currentText());
}
