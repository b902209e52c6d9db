/*
 * Checks that the text of the date strip's labels fits the width an entry leaves for it, for
 * periods 1 to 4 in an English and a German locale. The data function crosses locales with periods
 * into eight rows. Each row makes its own store and report and walks the report's entries with
 * font metrics alone, without creating a view.
 */
#include "journal/DateCollectionView.h"
#include "model/ReportTestStore.h"

#include <QFontMetrics>
#include <QTest>

// The date strip as it draws: every label of every period's entries fits its entry, so
// neighbouring labels never run together.
class DateCollectionViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void labelsFitTheirEntries_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<int>("mode");
        for (const QByteArray &locale : { QByteArray("en_US.UTF-8"), QByteArray("de_DE.UTF-8") }) {
            for (int mode = 1; mode <= 4; ++mode)
                QTest::addRow("%s, period %d", locale.constData(), mode) << locale << mode;
        }
    }

    void labelsFitTheirEntries()
    {
        QFETCH(QByteArray, locale);
        QFETCH(int, mode);
        ReportTestStore::pinLocale();
        // Comes after pinLocale, so the row's locale is the last one set before the report is
        // made.
        qputenv("LC_ALL", locale);
        ReportTestStore store;
        ReportMO *report = ReportMO::createReportType(mode, store.context);
        const int room = DateStripModel::ItemWidth - 2 * DateCollectionView::LabelMargin;
        int checked = 0;
        for (const DateSelectorEntry &entry : report->dateSelectorArray()) {
            if (!entry.isSelectable())
                continue;
            for (const auto &[text, label] : { std::pair { entry.label1(), DateCollectionView::Label::First },
                     std::pair { entry.label2(), DateCollectionView::Label::Second } }) {
                const int width = QFontMetrics(DateCollectionView::labelFont(text, label)).horizontalAdvance(text);
                QVERIFY2(width <= room, qPrintable(u"%1: %2 px"_qs.arg(text).arg(width)));
            }
            ++checked;
        }
        // Without this, a report with no selectable entry would pass with nothing measured.
        QVERIFY(checked > 0);
    }
};

QTEST_MAIN(DateCollectionViewTest)
#include "DateCollectionViewTest.moc"
