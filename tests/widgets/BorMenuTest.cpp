/*
 * Checks how a menu reads the start of a title: three hyphens make a separator, one asterisk a
 * disabled item. It also checks where items land when inserted by index, including indexes outside
 * the menu.
 */
#include "widgets/BorMenu.h"

#include <QTest>

class BorMenuTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsSeparatorsAndDisabledItemsFromTitles_data();
    void readsSeparatorsAndDisabledItemsFromTitles();
    void insertsAtTheIndex();
};

void BorMenuTest::readsSeparatorsAndDisabledItemsFromTitles_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("separator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("three hyphens") << u"---"_qs << true << QString() << true;
    // The text after the hyphens is dropped.
    QTest::newRow("three hyphens and text") << u"---Section"_qs << true << QString() << true;
    QTest::newRow("two hyphens are a title") << u"--x"_qs << false << u"--x"_qs << true;
    QTest::newRow("asterisk and a word") << u"*Heading"_qs << false << u"Heading"_qs << false;
    // Just the first asterisk is taken as the mark; the second stays as the text.
    QTest::newRow("two asterisks") << u"**"_qs << false << u"*"_qs << false;
    // An empty title makes an ordinary enabled item, not a separator.
    QTest::newRow("empty title") << QString() << false << QString() << true;
    QTest::newRow("plain title") << u"Open"_qs << false << u"Open"_qs << true;
}

void BorMenuTest::readsSeparatorsAndDisabledItemsFromTitles()
{
    QFETCH(QString, title);
    QFETCH(bool, separator);
    QFETCH(QString, text);
    QFETCH(bool, enabled);

    BorMenu menu;
    int triggered = 0;
    QAction *item = menu.addItemWithTitle(
        title, [&] { ++triggered; }, QKeySequence(u"Ctrl+O"_qs));
    QCOMPARE(menu.actions(), QList<QAction *> { item });
    QCOMPARE(item->isSeparator(), separator);
    QCOMPARE(item->text(), text);
    QCOMPARE(item->isEnabled(), enabled);
    if (!separator) {
        QCOMPARE(item->shortcut(), QKeySequence(u"Ctrl+O"_qs));
        item->trigger();
        // QAction ignores trigger() while it is disabled, so the callback must not run for the
        // asterisk rows.
        QCOMPARE(triggered, enabled ? 1 : 0);
    }
}

void BorMenuTest::insertsAtTheIndex()
{
    BorMenu menu;
    QAction *a = menu.addItemWithTitle(u"a"_qs);
    QAction *c = menu.addItemWithTitle(u"c"_qs);
    // From a, c this gives a, b, c; the separator at 0 then goes before a.
    QAction *b = menu.insertItemWithTitle(u"*b"_qs, {}, {}, 1);
    QAction *separator = menu.insertItemWithTitle(u"---"_qs, {}, {}, 0);
    // An index past the end appends.
    QAction *last = menu.insertItemWithTitle(u"z"_qs, {}, {}, 99);
    // A negative index goes to the front, not to the end.
    QAction *first = menu.insertItemWithTitle(u"0"_qs, {}, {}, -1);
    // The extra parentheses are needed because the macro would split its arguments at the commas
    // inside the braces.
    QCOMPARE(menu.actions(), (QList<QAction *> { first, separator, a, b, c, last }));
    QVERIFY(!b->isEnabled());
    QVERIFY(separator->isSeparator());
}

QTEST_MAIN(BorMenuTest)
#include "BorMenuTest.moc"
