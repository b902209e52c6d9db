/*
 * Checks how a report row's title runs and its filter text share a limited width. Each test builds
 * its runs, passes them with the filter and a room in pixels to ReportRowText::fit, and compares
 * the texts that come back. Widths are measured with the same font metrics that fit receives, so
 * the sums hold whatever font is installed.
 */
#include "journal/ReportRowText.h"

#include <QFont>
#include <QFontMetrics>
#include <QTest>

using Run = AttributedTitle::Run;
using Role = AttributedTitle::ColorRole;

class ReportRowTextTest : public QObject {
    Q_OBJECT

    static QFontMetrics metrics()
    {
        QFont font(AttributedTitle::fontFamily());
        font.setPixelSize(12);
        return QFontMetrics(font);
    }
    static int width(const QString &text) { return metrics().horizontalAdvance(text); }

private Q_SLOTS:
    // The billing word (and the timeline) stay whole; the period gives way to them, and only
    // a filter too long for the row on its own is shortened.
    void theFilterStaysWholeWhereItFits_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("extra"); // room beyond the filter and its gap
        QTest::addColumn<bool>("filterWhole");
        QTest::newRow("billable, room for a little period") << u"Billable"_qs << 30 << true;
        QTest::newRow("billed, no room for the period") << u"Billed"_qs << 0 << true;
        QTest::newRow("timeline and billing") << u"My Timeline  - Billable"_qs << 20 << true;
        QTest::newRow("too long on its own") << u"A very long timeline title  - Billable"_qs << -40 << false;
    }
    void theFilterStaysWholeWhereItFits()
    {
        QFETCH(QString, filter);
        QFETCH(int, extra);
        QFETCH(bool, filterWhole);
        const QList<Run> runs { { u"June 2027, "_qs, Role::Primary }, { u"This month"_qs, Role::Secondary } };
        // The room is derived from the filter's own measured width. With extra 0 it holds the
        // filter and the gap and leaves no pixel for the runs; with -40 it is 40 pixels short of
        // that, so the filter has to be cut.
        const int room = width(filter) + ReportRowText::FilterGap + extra;
        const ReportRowText::Fitted fitted = ReportRowText::fit(metrics(), runs, filter, room);
        QCOMPARE(fitted.filter == filter, filterWhole);
        if (!filterWhole)
            QVERIFY(fitted.filter.endsWith(QChar(0x2026)));
        // The gap counts only beside a filter that is left. The run widths are added to it, and
        // the sum must stay within the room even where the filter was cut.
        int used = fitted.filter.isEmpty() ? 0 : width(fitted.filter) + ReportRowText::FilterGap;
        for (const Run &run : fitted.runs)
            used += width(run.text);
        QVERIFY2(used <= room, qPrintable(QString::number(used) + u" > "_qs + QString::number(room)));
    }

    // With room for everything, nothing is shortened.
    void aWideRowShowsEverything()
    {
        const QList<Run> runs { { u"CW 25, "_qs, Role::Primary }, { u"This week"_qs, Role::Secondary } };
        const ReportRowText::Fitted fitted = ReportRowText::fit(metrics(), runs, u"Billed"_qs, 400);
        QCOMPARE(fitted.runs, runs);
        QCOMPARE(fitted.filter, u"Billed"_qs);
    }
};

QTEST_MAIN(ReportRowTextTest)
#include "ReportRowTextTest.moc"
