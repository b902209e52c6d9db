/*
 * Turns clicks on unit segments into a gapless run of units and writes it, together with the
 * automatic, style and rounding choices, into the edited token through the popover's delegate.
 * Loading builds the controls, fills them from the token and only then connects them. After that a
 * click passes the checked segments to DurationUnitsRun, which works out the new format from the
 * difference to the run it stored last. The segments are then redrawn from that run, so they can
 * end up showing something other than what was clicked.
 */
#include "extensions/editor/DurationFormatViewController.h"

#include "services/FormatOptions.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QToolButton>

namespace {

// Returns a reference into a static table, so it stays valid; a unit outside 1 to 5 gives the
// empty entry at index 0.
const QString &unitText(int unit)
{
    static const QString texts[] = { QString(), QStringLiteral("wk"), QStringLiteral("day"), QStringLiteral("hr"),
        QStringLiteral("min"), QStringLiteral("sec") };
    return texts[unit >= 1 && unit <= 5 ? unit : 0];
}

} // namespace

void DurationUnitsRun::setupUnitsFormat(const QString &format)
{
    // A null format, as a token without the key gives, leaves the run as it is; an empty but
    // non-null one goes on and clears it.
    if (format.isNull())
        return;
    const QStringList parts = format.split(u':');
    m_storedUnits = 0;
    m_first = 0;
    m_last = -1;
    for (int unit = 1; unit <= 5; ++unit) {
        if (!parts.contains(unitText(unit)))
            continue;
        // The bits keep a gap although the ends span it: "wk:min" gives bits 16 + 2 = 18, first 1
        // and last 4.
        m_storedUnits |= bitForUnit(unit);
        if (m_first == 0)
            m_first = unit;
        m_last = unit;
    }
}

QString DurationUnitsRun::formatForRun(int first, int last)
{
    QStringList parts;
    for (int unit = 1; unit <= 5; ++unit) {
        if (unit >= first && unit <= last)
            parts.append(unitText(unit));
    }
    return parts.join(u':');
}

QString DurationUnitsRun::changeUnitsFormat(int selectedBits)
{
    // One toggled segment changes the sum by exactly its own bit, up or down. With "hr:min" stored
    // (4 + 2 = 6), clicking seconds on gives 7, a difference of 1, which is unit 5.
    const int difference = std::abs(selectedBits - m_storedUnits);
    int changed = 0;
    for (int unit = 1; unit <= 5; ++unit) {
        if (difference == bitForUnit(unit))
            changed = unit;
    }
    int first = m_first;
    int last = m_last;
    if (first == 0) {
        // Nothing stored: the run starts at the clicked unit.
        first = last = changed;
    } else if (changed < first) {
        first = changed;
    } else if (changed > last) {
        // Units in between are filled in: for "hr:min" a click on seconds makes the run 3 to 5,
        // "hr:min:sec".
        last = changed;
    } else if (first == last) {
        // The only unit clicked off stays: the run is never empty.
    } else if (changed > first && changed < last) {
        first = last = changed;
    } else if (changed == first) {
        first += 1;
    } else {
        last -= 1;
    }
    // When the difference matches no single unit, changed is still 0 and would pull the start
    // below 1; the stored run is kept instead.
    if (first < 1 || last < first) {
        first = m_first;
        last = m_last;
    }
    const QString format = formatForRun(first, last);
    // Reading the new format back refreshes the bits and both ends, which the next click's
    // difference is measured against.
    setupUnitsFormat(format);
    return format;
}

DurationFormatViewController::DurationFormatViewController(QWidget *parent)
    : FormatPopover(parent)
{
}

void DurationFormatViewController::loadView()
{
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_units = new QButtonGroup(this);
    m_units->setExclusive(false);
    const QStringList titles { tr("Weeks"), tr("Days"), tr("Hours"), tr("Minutes"), tr("Seconds") };
    for (int unit = 1; unit <= 5; ++unit) {
        auto *segment = new QToolButton(this);
        segment->setText(titles[unit - 1]);
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        segment->setStyleSheet(
            QStringLiteral("QToolButton { border: 1px solid #a8a8a8; background: white; padding: 3px 8px; }"
                           "QToolButton:checked { background: #4a7fd6; color: white; border-color: #3a6cc0; }"));
        // The button's id is the unit number, which showRun and changeUnitsFormat use to find it
        // again.
        m_units->addButton(segment, unit);
        segments->addWidget(segment);
    }
    contentLayout()->addLayout(segments);

    auto *form = new QFormLayout;
    m_customUnits = new QComboBox(this);
    m_customUnits->addItem(tr("Automatic"), 0);
    m_customUnits->addItem(tr("The units above"), 1);
    m_customUnits->addItem(tr("Automatic with seconds"), 2);
    form->addRow(tr("Units:"), m_customUnits);
    m_style = new QComboBox(this);
    m_style->addItem(tr("Numbers (1:30)"), 0);
    m_style->addItem(tr("Short (1 hr 30 min)"), 1);
    m_style->addItem(tr("Words (1 hour 30 minutes)"), 2);
    form->addRow(tr("Style:"), m_style);
    contentLayout()->addLayout(form);
    m_ignoreRounding = new QCheckBox(tr("Use the stored duration, not the rounded times"), this);
    contentLayout()->addWidget(m_ignoreRounding);

    if (delegate()) {
        const TokenDictionary token = delegate()->currentRepresentedTokenObject();
        m_run.setupUnitsFormat(token.value(FormatOptions::UnitsFormat).toString());
        // The index itself is the stored number; a missing value reads as 0 and a number outside 0
        // to 2 is pulled to the nearest entry.
        m_customUnits->setCurrentIndex(std::clamp(token.value(FormatOptions::CustomUnits).toInt(), 0, 2));
        m_style->setCurrentIndex(std::clamp(token.value(FormatOptions::Style).toInt(), 0, 2));
        m_ignoreRounding->setChecked(token.value(FormatOptions::IgnoreRounding).toBool());
    }
    showRun();
    // Connected last because setChecked on the check box emits toggled, which would write the
    // value just read back to the token.
    connect(m_units, &QButtonGroup::idClicked, this, [this](int) { changeUnitsFormat(); });
    connect(m_customUnits, &QComboBox::activated, this, &DurationFormatViewController::changeUnitsCustom);
    connect(m_style, &QComboBox::activated, this, &DurationFormatViewController::changeStyle);
    connect(m_ignoreRounding, &QCheckBox::toggled, this, &DurationFormatViewController::changeIgnoreRounding);
}

void DurationFormatViewController::showRun()
{
    for (int unit = 1; unit <= 5; ++unit)
        m_units->button(unit)->setChecked(m_run.storedUnits() & DurationUnitsRun::bitForUnit(unit));
}

void DurationFormatViewController::changeUnitsFormat()
{
    int selected = 0;
    for (int unit = 1; unit <= 5; ++unit) {
        if (m_units->button(unit)->isChecked())
            selected |= DurationUnitsRun::bitForUnit(unit);
    }
    const QString format = m_run.changeUnitsFormat(selected);
    if (delegate())
        delegate()->updateTokenKey(FormatOptions::UnitsFormat, format, QString());
    // Qt has already toggled the clicked button, so it must be put right: the only unit, clicked
    // off, becomes checked again.
    showRun();
}

void DurationFormatViewController::changeUnitsCustom(int customUnits)
{
    if (delegate())
        delegate()->updateTokenKey(FormatOptions::CustomUnits, qint64(customUnits), QString());
}

void DurationFormatViewController::changeStyle(int style)
{
    if (delegate())
        delegate()->updateTokenKey(FormatOptions::Style, qint64(style), QString());
}

void DurationFormatViewController::changeIgnoreRounding(bool ignore)
{
    if (delegate())
        delegate()->updateTokenKey(FormatOptions::IgnoreRounding, ignore, QString());
}
