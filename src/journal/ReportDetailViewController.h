#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class JournalListInterface;
class ReportMO;
class TimelineMO;
class QWidget;

// The report settings popover: period mode, range, grouping, combining, billing and timeline
// filter of one saved report. Each change refreshes the journal; closing the popover saves a
// changed report. Logic only; presentPopover() shows it.
class ReportDetailViewController : public QObject {
    Q_OBJECT

public:
    // Segment bits of the period control.
    static constexpr int DayBit = 8;
    static constexpr int WeekBit = 4;
    static constexpr int MonthBit = 2;
    static constexpr int YearBit = 1;

    struct TimelineMenuEntry {
        QString title;
        QPointer<TimelineMO> timeline; // none for "All Timelines"
    };

    explicit ReportDetailViewController(JournalListInterface *list, QObject *parent = nullptr);
    ~ReportDetailViewController() override;

    // Opens the popover for `report` beside `rect` of `anchor`; the popover deletes itself
    // when closed.
    static QWidget *presentPopover(ReportMO *report, JournalListInterface *list, QWidget *anchor, const QRect &rect);

    ReportMO *report() const { return m_report; }
    void setReport(ReportMO *report);

    // The period control: which segments are on (day, week, month, year) and their bits.
    int storedUnits() const { return m_storedUnits; }
    QList<bool> segmentStates() const;
    void updateDateModeSegmentedControl();
    // The user toggled segments; `bits` is the set now selected.
    void dateModeAction(int bits);

    // A new start keeps the end of the range, a new end keeps its start; each is snapped to
    // whole periods of the report's mode and the range never runs backwards.
    void dateStartAction(const QDateTime &date);
    void dateEndAction(const QDateTime &date);
    // The last day the range covers (its exclusive end minus one second).
    QDateTime lastDate() const;

    QList<TimelineMenuEntry> timelineMenu() const { return m_timelineMenu; }
    int timelineMenuSelectedIndex() const;
    void setupTimelineMenu();
    void chooseTimeline(int index);
    void setGroupBy(int period);
    void setBillingMode(int mode);
    void setCombineTimelines(bool combine);
    void setCombineAdditions(bool combine);

    void reportParameterChange();
    void popoverDidClose();

Q_SIGNALS:
    void segmentsChanged();
    void reportDisplayChanged();

private:
    void handleReportValueChanged(const QString &key);
    void applyRange(const QDateTime &first, const QDateTime &last);

    JournalListInterface *m_list = nullptr;
    QPointer<ReportMO> m_report;
    int m_storedUnits = 0;
    QList<TimelineMenuEntry> m_timelineMenu;
};
