#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

class JournalListInterface;
class ReportMO;
class QWidget;

// The range popover of the journal header: picks the period the current report shows. Week,
// month and year reports take whole periods only; day reports take any range.
class ReportTimeSelectViewController : public QObject {
    Q_OBJECT

public:
    struct Proposal {
        QDateTime date;
        double interval = 0; // seconds from `date` to the last second of the range
    };

    explicit ReportTimeSelectViewController(JournalListInterface *list, QObject *parent = nullptr);

    static QWidget *presentPopover(ReportMO *report, JournalListInterface *list, QWidget *anchor, const QRect &rect);

    ReportMO *report() const { return m_report; }
    void setReport(ReportMO *report) { m_report = report; }

    // The picker's range for the report's: from its start, its span minus one second (0 for
    // an empty span).
    Proposal pickerValue() const;
    // Snaps a proposed range to whole periods of the report's mode.
    Proposal validateProposedDateValue(const QDateTime &date, double interval) const;
    // Applies a picked range to the report.
    void datePickerAction(const QDateTime &date, double interval);

private:
    JournalListInterface *m_list = nullptr;
    QPointer<ReportMO> m_report;
};
