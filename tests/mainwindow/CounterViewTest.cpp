#include "mainwindow/CounterView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTest>

// Each second the counter paints again only from the first character that changed. What it then
// shows must be what a whole repaint shows: no figure cut, none left behind.
class CounterViewTest : public QObject {
    Q_OBJECT

    struct PaintRecorder : QObject {
        QRegion region;
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                region += static_cast<QPaintEvent *>(event)->region();
                ++paints;
            }
            return false;
        }
    };

    static CounterText text(const QString &time, const QColor &color)
    {
        return { { time, CounterTextRun::Face::UltraLight, 28, color },
            { u" / Day"_qs, CounterTextRun::Face::Light, 10, QColor(Qt::gray) } };
    }

    // Shown, with its first paints done, so that a recorder sees only what follows.
    static bool showSettled(CounterView &view)
    {
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return false;
        PaintRecorder first;
        view.installEventFilter(&first);
        int seen = -1;
        for (int round = 0; round < 50 && seen != first.paints; ++round) {
            seen = first.paints;
            QTest::qWait(20);
        }
        view.removeEventFilter(&first);
        return seen == first.paints;
    }

    static QImage render(CounterView &view, const QRegion &region = {})
    {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // A source region is drawn from its own top left.
        view.render(&image, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
        return image;
    }

private Q_SLOTS:
    void aChangeRepaintsFromItsFirstChangedCharacter_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("fromTheStart");
        // Figures that keep their width leave the label where it was.
        QTest::addColumn<bool>("toTheLabel");
        const QColor white(Qt::white);
        QTest::newRow("the last figure") << u"12m 3s"_qs << u"12m 4s"_qs << white << false << false;
        QTest::newRow("a figure within") << u"1h 12m 3s"_qs << u"1h 13m 3s"_qs << white << false << false;
        QTest::newRow("a figure more") << u"9s"_qs << u"10s"_qs << white << true << true;
        QTest::newRow("a minute turns") << u"1m 59s"_qs << u"2m 0s"_qs << white << true << true;
        QTest::newRow("shorter") << u"1h 2m 5s"_qs << u"1h 2m"_qs << white << false << true;
        QTest::newRow("another colour") << u"12m 3s"_qs << u"12m 4s"_qs << QColor(Qt::red) << true << false;
    }

    void aChangeRepaintsFromItsFirstChangedCharacter()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QColor, color);
        QFETCH(bool, fromTheStart);
        QFETCH(bool, toTheLabel);
        CounterView view;
        view.resize(320, 50);
        view.setText(text(before, Qt::white));
        QVERIFY(showSettled(view));
        QImage shown = render(view);

        PaintRecorder recorder;
        view.installEventFilter(&recorder);
        view.setText(text(after, color));
        QTRY_VERIFY(recorder.paints > 0);
        const QRect strip = recorder.region.boundingRect();
        if (fromTheStart)
            QVERIFY2(strip.left() <= CounterView::TextLeft, QByteArray::number(strip.left()));
        else
            QVERIFY2(strip.left() > CounterView::TextLeft + 20, QByteArray::number(strip.left()));
        const CounterTextRun figures = text(after, color).constFirst();
        const double label = CounterView::TextLeft + ShapedText::layOut(figures.text, figures.font()).advance;
        if (toTheLabel)
            QVERIFY2(strip.right() > label + 10, QByteArray::number(strip.right()));
        else
            QVERIFY2(strip.right() <= label + 5, QByteArray::number(strip.right()));
        // Figures keep within their line: the band above and below them is left alone.
        QVERIFY2(strip.top() > 0 && strip.bottom() < view.height() - 1,
            QByteArray(QByteArray::number(strip.top()) + " to " + QByteArray::number(strip.bottom())));

        // The repainted strip over what was shown before, as the translucent window does it.
        {
            QPainter painter(&shown);
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            for (const QRect &rect : recorder.region)
                painter.fillRect(rect, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.drawImage(0, 0, render(view, recorder.region));
        }
        QCOMPARE(shown, render(view));
    }

    // The label (scope, then range) is shortened so that nothing is drawn from the band's next
    // control on, whatever the time and the title; what fits stays whole. Where the label is not
    // enough, the time goes without its seconds, then the amount goes.
    void theLabelEndsBeforeTheNextControl_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fits") << u"5m"_qs << QString() << u" Work"_qs << u" / Day"_qs << u"5m Work / Day"_qs;
        QTest::newRow("a long title") << u"5m 57s"_qs << QString() << u" Second line"_qs << u" / Week"_qs
                                      << u"5m 57s Sec… / Week"_qs;
        QTest::newRow("with the revenue")
            << u"1m 59s"_qs << u"$2.65"_qs << u" Timeline"_qs << u" / Day"_qs << u"1m 59s  $2.65"_qs;
        QTest::newRow("hours and a title") << u"2h 5m 3s"_qs << QString() << u" Renovation of the harbour"_qs
                                           << u" / Month"_qs << u"2h 5m 3s / Month"_qs;
        QTest::newRow("the time alone fills it")
            << u"9999h 59m 59s"_qs << u"$123,456.78"_qs << u" Work"_qs << u" / Year"_qs << u"9999h 59m"_qs;
    }

    void theLabelEndsBeforeTheNextControl()
    {
        QFETCH(QString, time);
        QFETCH(QString, money);
        QFETCH(QString, scope);
        QFETCH(QString, range);
        constexpr int right = 158;
        using Fit = CounterTextRun::Fit;
        // The time may go without its seconds, as the band's controller gives it.
        CounterTextRun figures { time, CounterTextRun::Face::UltraLight, 22, Qt::white };
        if (const qsizetype minutes = time.lastIndexOf(u' '); minutes > 0)
            figures.briefer = QStringList { time.left(minutes) };
        CounterText text { figures };
        if (!money.isEmpty())
            text << CounterTextRun { u"  "_qs, CounterTextRun::Face::Light, 14, Qt::white, Fit::DroppedTogether }
                 << CounterTextRun { money, CounterTextRun::Face::Light, 14, Qt::white, Fit::DroppedTogether };
        text << CounterTextRun { scope, CounterTextRun::Face::Light, 10, Qt::white, Fit::ShortenedFirst }
             << CounterTextRun { range, CounterTextRun::Face::Light, 10, Qt::white, Fit::ShortenedThen };
        CounterView view;
        view.resize(320, 50);
        view.setTextRight(right);
        view.setText(text);
        QCOMPARE(view.text(), text);
        QFETCH(QString, shown);
        QCOMPARE(plainCounterText(view.shownText()), shown);
        // Laid out whole, what is shown ends before the control: no glyph is cut there.
        double width = 0;
        for (const CounterTextRun &run : view.shownText())
            width += ShapedText::layOut(run.text, run.font()).advance;
        QVERIFY2(CounterView::TextLeft + width <= right, QByteArray::number(width));

        // From `right` on, the band is drawn as without any text.
        QVERIFY(showSettled(view));
        const QImage drawn = render(view);
        view.setText({});
        const QImage bare = render(view);
        for (int x = right; x < view.width(); ++x) {
            for (int y = 0; y < view.height(); ++y)
                QVERIFY2(drawn.pixel(x, y) == bare.pixel(x, y), qPrintable(u"drawn at %1, %2"_qs.arg(x).arg(y)));
        }
    }

    // A counter that has shown one text shows the next as a view given only that one would: the
    // cut of the label follows the figures when they widen or narrow, and a new label.
    void theNextSecondIsCutAsAFreshView_data()
    {
        // The time, and after a "|" the amount.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("scopeAfter");
        QTest::newRow("a figure of the same width") << u"5m 57s"_qs << u"5m 58s"_qs << u" Second line"_qs;
        QTest::newRow("a figure more") << u"9m 59s"_qs << u"10m 10s"_qs << u" Second line"_qs;
        QTest::newRow("a figure fewer") << u"59m 59s"_qs << u"1h"_qs << u" Second line"_qs;
        QTest::newRow("another scope") << u"5m 57s"_qs << u"5m 58s"_qs << u" Renovation of the harbour"_qs;
        QTest::newRow("a scope that fits") << u"5m 57s"_qs << u"5m 58s"_qs << u" Work"_qs;
        QTest::newRow("an amount that fits") << u"5m 57s|$7.93"_qs << u"5m 58s|$7.95"_qs << u" Second line"_qs;
        QTest::newRow("without the seconds") << u"1h 2m 58s|$82.77"_qs << u"1h 2m 59s|$82.78"_qs << u" Second line"_qs;
        QTest::newRow("a minute more, without the seconds")
            << u"1h 9m 59s|$93.32"_qs << u"1h 10m 0s|$93.33"_qs << u" Second line"_qs;
        QTest::newRow("the amount wider") << u"12m 29s|$9.99"_qs << u"12m 30s|$10.00"_qs << u" Second line"_qs;
    }

    void theNextSecondIsCutAsAFreshView()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, scopeAfter);
        using Fit = CounterTextRun::Fit;
        const auto counter = [](const QString &figures, const QString &scope) {
            const QStringList parts = figures.split(u'|');
            const QString &time = parts.constFirst();
            CounterText text { { time, CounterTextRun::Face::UltraLight, 22, Qt::white, Fit::Whole,
                { time.left(time.lastIndexOf(u' ')) } } };
            if (parts.size() > 1)
                text << CounterTextRun { u"  "_qs, CounterTextRun::Face::Light, 14, Qt::white, Fit::DroppedTogether }
                     << CounterTextRun { parts.at(1), CounterTextRun::Face::Light, 14, Qt::white,
                            Fit::DroppedTogether };
            return text << CounterTextRun { scope, CounterTextRun::Face::Light, 10, Qt::white, Fit::ShortenedFirst }
                        << CounterTextRun { u" / Week"_qs, CounterTextRun::Face::Light, 10, Qt::white,
                               Fit::ShortenedThen };
        };
        CounterView running;
        running.setTextRight(158);
        running.setText(counter(before, u" Second line"_qs));
        QVERIFY(!running.shownText().isEmpty());
        running.setText(counter(after, scopeAfter));
        CounterView fresh;
        fresh.setTextRight(158);
        fresh.setText(counter(after, scopeAfter));
        QCOMPARE(plainCounterText(running.shownText()), plainCounterText(fresh.shownText()));
    }

    void anUnchangedTextPaintsNothing()
    {
        CounterView view;
        view.resize(320, 50);
        view.setText(text(u"3s"_qs, Qt::white));
        QVERIFY(showSettled(view));
        PaintRecorder recorder;
        view.installEventFilter(&recorder);
        view.setText(text(u"3s"_qs, Qt::white));
        QTest::qWait(50);
        QCOMPARE(recorder.paints, 0);
    }
};

QTEST_MAIN(CounterViewTest)
#include "CounterViewTest.moc"
