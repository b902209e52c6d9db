/*
 * Checks DocumentText against an ordinary QString that serves as the model of what the text should
 * hold. Fixed cases cover how line ends split a text and how positions outside it are treated,
 * while a long run of random edits is applied to both sides and compared after each step. The
 * model holds line feeds alone, so the helpers convert between line and column positions and plain
 * offsets into it.
 */
#include "extensions/csv/DocumentText.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

using Position = DocumentText::Position;

namespace {
// The lines as one text, for comparing with a plain string.
QString joined(const DocumentText &text)
{
    QStringList lines;
    for (qsizetype i = 0; i < text.lineCount(); ++i)
        lines.append(text.line(i).toString());
    return lines.join(u'\n');
}

// Where a position falls in a text whose lines end with line feeds.
qsizetype offset(const QString &text, Position at)
{
    qsizetype start = 0;
    for (qsizetype line = 0; line < at.line; ++line)
        start = text.indexOf(u'\n', start) + 1;
    return start + at.column;
}
} // namespace

class DocumentTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splitsAtEveryLineEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QString() << QStringList { QString() };
        QTest::newRow("line feeds, a last end") << u"a\nb\n"_s << QStringList { u"a"_s, u"b"_s, QString() };
        QTest::newRow("carriage returns") << u"a\r\rb"_s << QStringList { u"a"_s, QString(), u"b"_s };
        QTest::newRow("the two together") << u"a\r\nb\r\n"_s << QStringList { u"a"_s, u"b"_s, QString() };
        QTest::newRow("paragraph separator") << u"a\u2029b"_s << QStringList { u"a"_s, u"b"_s };
        // Only a carriage return followed by a line feed counts as one end; in this order they are
        // two, with an empty line between.
        QTest::newRow("line feed then carriage return") << u"a\n\rb"_s << QStringList { u"a"_s, QString(), u"b"_s };
    }

    void splitsAtEveryLineEnd()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        const DocumentText document = DocumentText::fromText(text);
        QCOMPARE(document.lineCount(), lines.size());
        QCOMPARE(joined(document), lines.join(u'\n'));
        QCOMPARE(document.toPlainText(), lines.join(u'\n'));
        // Each line end counts as one character, so "a\r\nb\r\n" counts 4, not 6.
        QCOMPARE(document.characterCount(), lines.join(u'\n').size());
    }

    // Lines across many blocks, a line longer than a block, and random edits across them: the
    // text always reads as the same edits make of a plain string.
    void editsAgreeWithAPlainText()
    {
        // The fixed seed repeats the same edits on each run, so a failure can be reproduced.
        QRandomGenerator random(38);
        QString plain;
        for (int line = 0; line < 6000; ++line)
            plain += QString(int(random.bounded(12)), QChar(u'a' + line % 26)) + u'\n';
        plain += QString(40000, u'L');
        DocumentText document = DocumentText::fromText(plain);
        QCOMPARE(document.toPlainText(), plain);
        QCOMPARE(document.longestLine(), 40000);
        auto randomPosition = [&] {
            const qsizetype line = random.bounded(int(document.lineCount()));
            // The added 1 lets the column fall after the line's last character, since bounded()
            // excludes its limit.
            return Position { line, random.bounded(int(document.lineLength(line)) + 1) };
        };
        const QStringList pieces { u"x"_s, u"\n"_s, u"two\nlines"_s, u"\r\nend"_s, QString(20000, u'y') + u'\n',
            u"\r"_s + QString(9000, u'c') + u"\r\n" + QString(9000, u'd') + u'\r' };
        for (int step = 0; step < 600; ++step) {
            const Position from = randomPosition();
            if (random.bounded(2) == 0) {
                const QString piece = pieces.at(random.bounded(int(pieces.size())));
                const Position after = document.insert(from, piece);
                QString inserted = piece;
                // The pair must go first, or its carriage return would become a second line feed.
                inserted.replace(u"\r\n"_s, u"\n"_s);
                inserted.replace(u'\r', u'\n');
                plain.insert(offset(plain, from), inserted);
                // `after` is a position in the edited text, so the model must have changed
                // already; `from` keeps its offset because nothing before it moved.
                QCOMPARE(offset(plain, after), offset(plain, from) + inserted.size());
            } else {
                // Mostly short removals, now and then one across many lines.
                Position to = from;
                to.line = std::min(
                    document.lineCount() - 1, from.line + random.bounded(random.bounded(10) == 0 ? 3000 : 3));
                // On the same line this column can lie before `from`, hence the ordering by min
                // and max below.
                to.column = random.bounded(int(document.lineLength(to.line)) + 1);
                const qsizetype begin = offset(plain, std::min(from, to));
                const qsizetype end = offset(plain, std::max(from, to));
                QCOMPARE(document.text(from, to), plain.mid(begin, end - begin));
                // The ends are passed swapped on purpose: remove() has to accept them in either
                // order.
                document.remove(to, from);
                plain.remove(begin, end - begin);
            }
            QCOMPARE(document.characterCount(), plain.size());
            QCOMPARE(document.lineCount(), plain.count(u'\n') + 1);
        }
        QCOMPARE(joined(document), plain);
        QCOMPARE(document.toPlainText(), plain);
    }

    void positionsOutsideTheTextAreClamped()
    {
        DocumentText document = DocumentText::fromText(u"ab\ncd"_s);
        QCOMPARE(document.clamped({ 5, 9 }), (Position { 1, 2 }));
        QCOMPARE(document.clamped({ -1, -1 }), (Position { 0, 0 }));
        QCOMPARE(document.insert({ 9, 9 }, u"!"_s), (Position { 1, 3 }));
        document.remove({ 0, 1 }, { 7, 9 });
        QCOMPARE(document.toPlainText(), u"a"_s);
        QVERIFY(document.line(3).isNull());
    }
};

QTEST_GUILESS_MAIN(DocumentTextTest)
#include "DocumentTextTest.moc"
