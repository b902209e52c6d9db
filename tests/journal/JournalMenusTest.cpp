/*
 * Builds the add-report and export menus and compares them with the expected entries, then follows
 * an export to see whether the extension is reached or an alert is raised instead. KindExtension
 * records the reports it is asked to write, while PlainExtension leaves writing to the base class.
 * The export menu is flattened into strings, so order, headers, separators and disabled entries
 * are compared in one step. A report's results are fetched before its menu is built or it is
 * exported, and again after a record is added.
 */
#include "journal/JournalMenus.h"
#include "extensions/Extension.h"
#include "model/ReportResultRow.h"
#include "model/ReportTestStore.h"

#include <QTest>

using L = ReportTestStore;
using Entry = JournalMenus::ExportEntry;

namespace {
// An extension of any kind name, recording the reports it is asked to write.
class KindExtension final : public Extension {
public:
    // Grouping is off unless asked for, so a kind made without the flag drops out of the menu of a
    // grouped report.
    KindExtension(const QString &kind, const QString &title, bool grouping = false)
        : m_kind(kind)
        , m_grouping(grouping)
    {
        setExtensionTitle(title);
    }
    QString extensionClass() const override { return m_kind; }
    bool supportsGrouping() const override { return m_grouping; }
    // Answers with success before it returns. The handler may be empty, so it is tested before the
    // call.
    void writeCounterItemsForReport(ReportMO *report, CompletionHandler completionHandler) override
    {
        written.append(report);
        if (completionHandler)
            completionHandler(true);
    }
    // The reports in the order of the calls, not owned; the tests compare the pointers.
    QList<ReportMO *> written;

protected:
    QString defaultTitle() const override { return QStringLiteral("Kind"); }

private:
    QString m_kind;
    bool m_grouping = false;
};

// A kind without a report export of its own.
class PlainExtension final : public Extension {
public:
    // Has the same kind name as some of the KindExtension objects, but does not override
    // writeCounterItemsForReport, so a call runs the base class's version.
    QString extensionClass() const override { return QStringLiteral("ExtensionCSV"); }

protected:
    QString defaultTitle() const override { return QStringLiteral("Plain"); }
};

// One string for each entry: a header becomes "[CSV]", a disabled extension "Broken (off)", a
// separator "--", and the edit entry its bare title. Only extensions show their enabled state
// here, so a header's has to be checked on the entry itself.
QStringList describe(const QList<Entry> &entries)
{
    QStringList result;
    for (const Entry &entry : entries) {
        switch (entry.type) {
        case Entry::Type::Header:
            result.append(u'[' % entry.title % u']');
            break;
        case Entry::Type::Extension:
            result.append(entry.title % (entry.enabled ? u"" : u" (off)"));
            break;
        case Entry::Type::Separator:
            result.append(QStringLiteral("--"));
            break;
        case Entry::Type::EditExtensions:
            result.append(entry.title);
            break;
        }
    }
    return result;
}
} // namespace

// The add-report menu and the export menu, with the export of a report without records.
class JournalMenusTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ReportTestStore::pinLocale(); }

    void addMenuOffersTheFourPeriods()
    {
        QStringList titles;
        QList<int> tags;
        for (const JournalMenus::AddReportEntry &entry : JournalMenus::addReportMenu()) {
            titles.append(entry.title);
            tags.append(entry.tag);
        }
        QCOMPARE(titles,
            (QStringList { u"Daily Report"_qs, u"Weekly Report"_qs, u"Monthly Report"_qs, u"Yearly Report"_qs }));
        // The tags are the period numbers that createReportType takes.
        QCOMPARE(tags, (QList<int> { 1, 2, 3, 4 }));
    }

    void exportMenuListsKindsInOrder()
    {
        ReportTestStore store;
        TimelineMO *line = store.timeline(QStringLiteral("Work"));
        // The one record lies in the report's week, so no entry is disabled for lack of records.
        store.workTime(QStringLiteral("a"), L::local(2026, 3, 18, 9), 600, line);
        ReportMO *report = ReportMO::createReportType(2, store.context);
        report->reportResultArrayInContext();
        QCOMPARE(report->recordCount(), 1);

        // The list starts with the web and script kinds on purpose: the menu has to order the
        // kinds itself as CSV, Calendar, Webservice, Script.
        KindExtension web(QStringLiteral("ExtensionWebservice"), QStringLiteral("Web"));
        KindExtension script(QStringLiteral("ExtensionScript"), QStringLiteral("Script one"));
        KindExtension csv(QStringLiteral("ExtensionCSV"), QStringLiteral("Table"), true);
        KindExtension calendar(QStringLiteral("ExtensionCalendar"), QStringLiteral("Diary"));
        // Hidden is left out of the menu altogether, while Edited and Broken stay in it but
        // disabled. Unknown has a kind the menu has no section for, so neither it nor a header for
        // it appears.
        KindExtension hidden(QStringLiteral("ExtensionCSV"), QStringLiteral("Hidden"), true);
        hidden.setShowInExportMenu(false);
        KindExtension edited(QStringLiteral("ExtensionCSV"), QStringLiteral("Edited"), true);
        edited.setEditing(true);
        KindExtension broken(QStringLiteral("ExtensionScript"), QStringLiteral("Broken"));
        broken.setProblem(true);
        KindExtension unknown(QStringLiteral("SomethingElse"), QStringLiteral("Unknown"));
        csv.setFlagAsBilled(true);
        const QList<Extension *> all { &web, &script, &csv, &calendar, &hidden, &edited, &broken, &unknown };

        const QList<Entry> entries = JournalMenus::exportMenu(report, all);
        QCOMPARE(describe(entries),
            (QStringList { u"[CSV]"_qs, u"Table"_qs, u"Edited (off)"_qs, u"--"_qs, u"[Calendar]"_qs, u"Diary"_qs,
                u"--"_qs, u"[Webservice]"_qs, u"Web"_qs, u"--"_qs, u"[Script]"_qs, u"Script one"_qs, u"Broken (off)"_qs,
                u"--"_qs, u"Edit Extensions..."_qs }));
        // Headers and separators count in the index: 0 is [CSV], 1 Table, 2 Edited, 3 the
        // separator, 4 [Calendar] and 5 Diary. Only Table had setFlagAsBilled called, so the two
        // images differ.
        QCOMPARE(entries.at(1).imageName, u"extensionMarkAsBilled"_qs);
        QCOMPARE(entries.at(5).imageName, u"extensionMarkAsBilledNo"_qs);
        QVERIFY(!entries.at(0).enabled);

        // Grouped by week: only the kinds that write groups.
        report->setGroupBy(2);
        // Table and Edited were made with grouping. A kind with no entry left loses its header and
        // its separator too, and Hidden stays out although it supports grouping.
        QCOMPARE(describe(JournalMenus::exportMenu(report, all)),
            (QStringList { u"[CSV]"_qs, u"Table"_qs, u"Edited (off)"_qs, u"--"_qs, u"Edit Extensions..."_qs }));
        // No extension at all.
        QCOMPARE(describe(JournalMenus::exportMenu(report, {})), QStringList { u"Edit Extensions..."_qs });
    }

    void reportWithoutRecordsDisablesAndAlerts()
    {
        ReportTestStore store;
        ReportMO *report = ReportMO::createReportType(1, store.context);
        report->reportResultArrayInContext();
        QCOMPARE(report->recordCount(), 0);
        KindExtension csv(QStringLiteral("ExtensionCSV"), QStringLiteral("Table"), true);
        KindExtension web(QStringLiteral("ExtensionWebservice"), QStringLiteral("Web"));
        // Nothing but the missing records can disable these two: neither is being edited nor has a
        // problem.
        for (const Entry &entry : JournalMenus::exportMenu(report, { &csv, &web })) {
            if (entry.type == Entry::Type::Extension)
                QVERIFY2(!entry.enabled, qPrintable(entry.title));
        }
        QStringList alerts;
        // One alert adds two strings, the message and then the informative text, so the list also
        // shows that just one alert came.
        const auto alert
            = [&alerts](const QString &message, const QString &informative) { alerts << message << informative; };
        JournalMenus::exportReport(&csv, report, alert);
        QCOMPARE(
            alerts, (QStringList { u"Report without records"_qs, u"This report does not contain any work-times."_qs }));
        // The alert replaces the export: the extension was not called at all.
        QVERIFY(csv.written.isEmpty());

        // With a record the extension writes and nothing is shown.
        store.workTime(QStringLiteral("a"), L::local(2026, 3, 18, 9), 600, store.timeline(QStringLiteral("W")));
        // The record was added after the last fetch, so the results are fetched again before the
        // export.
        report->reportResultArrayInContext();
        alerts.clear();
        JournalMenus::exportReport(&web, report, alert);
        QVERIFY(alerts.isEmpty());
        QCOMPARE(web.written, QList<ReportMO *> { report });

        // A kind that cannot export yet writes nothing and says so, without claiming success
        // and without stopping its live reporting.
        PlainExtension plain;
        plain.setLifeReporting(true);
        // Empty until the handler runs, which tells "never answered" from "answered false". It is
        // read right after the call, so the answer has to come before the call returns.
        std::optional<bool> answer;
        plain.writeCounterItemsForReport(report, [&answer](bool written) { answer = written; });
        QCOMPARE(answer, std::optional<bool>(false));
        QVERIFY(!plain.problemText().isEmpty());
        // The text explains the refusal, but the problem flag stays off; that flag is what turned
        // Broken off in the export menu above.
        QVERIFY(!plain.problem());
        // The alert is for missing records only. This report has one, so the extension's own
        // refusal raises none.
        JournalMenus::exportReport(&plain, report, alert);
        QVERIFY(alerts.isEmpty());
    }
};

QTEST_MAIN(JournalMenusTest)
#include "JournalMenusTest.moc"
