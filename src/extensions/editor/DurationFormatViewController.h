#pragma once

#include "extensions/editor/FormatPopover.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;

// The units a duration token writes, always a run without gaps from larger to smaller units:
// weeks (1), days (2), hours (3), minutes (4), seconds (5). A click outside the run extends it
// to the clicked unit, a click on one end removes that end, a click inside keeps that unit alone.
class DurationUnitsRun {
public:
    // Bits of the units: weeks 16, days 8, hours 4, minutes 2, seconds 1.
    static int bitForUnit(int unit) { return unit >= 1 && unit <= 5 ? 1 << (5 - unit) : 0; }

    // Reads a stored "UnitsFormat" such as "hr:min"; a gap ("wk:min") still spans its ends.
    void setupUnitsFormat(const QString &format);
    // The new format after the segments show `selectedBits` (one unit clicked since the last
    // call); the run is kept for the next click.
    QString changeUnitsFormat(int selectedBits);

    int storedUnits() const { return m_storedUnits; }
    int first() const { return m_first; }
    int last() const { return m_last; }
    static QString formatForRun(int first, int last);

private:
    int m_storedUnits = 0;
    int m_first = 0;
    int m_last = -1;
};

// The popover of a duration token: the units, whether they are automatic, their style and
// whether the stored duration is taken in place of the rounded one. Keeps the token's name.
class DurationFormatViewController : public FormatPopover {
    Q_OBJECT

public:
    explicit DurationFormatViewController(QWidget *parent = nullptr);

    void loadView() override;

    // The five unit segments, weeks first.
    QButtonGroup *unitsFormatSegmentedControl() const { return m_units; }
    void changeUnitsFormat();
    void changeUnitsCustom(int customUnits);
    void changeStyle(int style);
    void changeIgnoreRounding(bool ignore);
    const DurationUnitsRun &run() const { return m_run; }

private:
    void showRun();

    DurationUnitsRun m_run;
    QButtonGroup *m_units = nullptr;
    QComboBox *m_customUnits = nullptr;
    QComboBox *m_style = nullptr;
    QCheckBox *m_ignoreRounding = nullptr;
};
