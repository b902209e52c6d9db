#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TimeRecordMO;

// One row of a computed report: a work-time of an ungrouped report, or a group of work-times
// (one period, and unless combined one timeline and one main addition) of a grouped report.
// The work-times are not owned: they belong to the context the report was computed in.
class ReportResultRow {
public:
    enum class Kind { TimeRecord, Group };

    // A work-time row; its text is the work-time's own `subText1`.
    explicit ReportResultRow(TimeRecordMO *record);
    // An empty group; members come with appendTimeRecord().
    ReportResultRow(const QString &subText1, const QString &title, const QString &addition, const QString &currency);

    Kind kind() const { return m_kind; }
    bool isGroup() const { return m_kind == Kind::Group; }
    // The work-time of a work-time row; null for a group.
    TimeRecordMO *timeRecord() const { return m_kind == Kind::TimeRecord ? m_records.value(0) : nullptr; }

    // The texts: the period (groups) or the start (work-times), and the group's names.
    QString subText1() const;
    QString title() const;
    // The object-identity text of the group's main addition; empty when it has none.
    QString addition() const { return m_addition; }
    // The members in row order; for a work-time row that one work-time. A group computed from
    // the store's sums reads its members on the first call.
    const QList<TimeRecordMO *> &timeRecordArray() const;
    // The number of members, known without reading them.
    qint64 recordCount() const { return m_kind == Kind::TimeRecord ? 1 : m_count; }
    // Seconds and revenue (in currency()) of a group's members; for a work-time row its own
    // duration and unconverted revenue in its own currency.
    double cDuration() const;
    double revenue() const;
    QString currency() const;

    // Adds a member to a group with its seconds and its revenue in the group's currency.
    void appendTimeRecord(TimeRecordMO *record, double seconds, double convertedRevenue);
    // A group computed from sums: its totals, and how to read its members when asked. Copies
    // of the row share the members once read.
    void setSums(qint64 count, double seconds, double convertedRevenue);
    void setMemberLoader(std::function<QList<TimeRecordMO *>()> loader);

    // The currencies of a group's members that counted as they are, for want of an exchange
    // rate into currency(), in the order of their codes; empty for a work-time row, which is in
    // its own currency.
    const QStringList &unconvertedCurrencies() const { return m_unconverted; }
    void setUnconvertedCurrencies(const QStringList &codes);
    void addUnconvertedCurrency(const QString &code) { addUnconvertedCurrency(m_unconverted, code); }
    // Adds a non-empty `code` to `codes` where it is missing, keeping them sorted.
    static void addUnconvertedCurrency(QStringList &codes, const QString &code);

private:
    Kind m_kind;
    QList<TimeRecordMO *> m_records;
    QString m_subText1;
    QString m_title;
    QString m_addition;
    QString m_currency;
    double m_duration = 0;
    double m_revenue = 0;
    qint64 m_count = 0;
    QStringList m_unconverted;
    struct Members {
        std::function<QList<TimeRecordMO *>()> loader;
        QList<TimeRecordMO *> records;
        bool loaded = false;
    };
    std::shared_ptr<Members> m_members;
};
