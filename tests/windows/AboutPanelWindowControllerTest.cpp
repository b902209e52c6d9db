/*
 * Drives the about panel through its real buttons and checks which page is selected and what text
 * it carries. Page 0 is the about page and page 1 the chosen licence. Page changes are delayed, so
 * the tests click or go back and then advance the test environment before reading the index. The
 * environment is made before the controller and outlives it in each test.
 */
#include "windows/AboutPanelWindowController.h"
#include "support/TestEnvironment.h"
#include "widgets/NoScrollPageController.h"
#include "windows/AboutLicenseViewController.h"
#include "windows/AboutViewController.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

class AboutPanelWindowControllerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<AboutPanelWindowController> m_controller;

    NoScrollPageController *pages() const { return m_controller->pageViewController(); }
    AboutViewController *aboutPage() const { return qobject_cast<AboutViewController *>(pages()->widget(0)); }
    // Gives null while the about page is selected, as the cast then fails.
    AboutLicenseViewController *licensePage() const
    {
        return qobject_cast<AboutLicenseViewController *>(pages()->selectedPage());
    }
    // Works from the about page's buttons and returns with the licence page selected: the extra
    // second after the delay lets the page change finish.
    void chooseLicense(int button)
    {
        aboutPage()->licenseButtons().at(button)->click();
        m_env->advance(AboutPanelWindowController::navigationDelay + 1.0);
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_controller = std::make_unique<AboutPanelWindowController>();
        m_controller->showWindow();
    }
    void cleanup()
    {
        // Undoes init() in reverse, so the controller is destroyed while its environment still
        // exists.
        m_controller.reset();
        m_env.reset();
    }

    void versionText()
    {
        QCOMPARE(AboutViewController::versionText(u"2.1"_qs, u"345"_qs), u"Version 2.1 (345) "_qs);
        // The adjacent literals join at compile time, so VORLO_VERSION has to be a string literal.
        // The build number after the bracket is left open.
        QVERIFY(aboutPage()->versionTextField()->text().startsWith(u"Version " VORLO_VERSION " ("_qs));
    }

    void choosingLicensesShowsEachText()
    {
        QCOMPARE(aboutPage()->licenseButtons().size(), 5);
        chooseLicense(0);
        QCOMPARE(pages()->selectedIndex(), 1);
        // A QPointer turns null when its object is deleted, which is how the test later sees that
        // this page is gone.
        QPointer<AboutLicenseViewController> first = licensePage();
        QVERIFY(first);
        QCOMPARE(first->licenseName(), u"Qt"_qs);
        QVERIFY(first->attString().contains(u"Lesser General Public License"_qs));
        QCOMPARE(first->aboutPanelWindowController(), m_controller.get());

        first->backAction();
        // Going back is delayed too: after 0.05 the licence is still selected, after 1.05 in total
        // the about page is.
        m_env->advance(0.05);
        QCOMPARE(pages()->selectedIndex(), 1);
        m_env->advance(1.0);
        QCOMPARE(pages()->selectedIndex(), 0);

        chooseLicense(4);
        // Deferred deletes wait for the event loop, so they are carried out here before the
        // pointer is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first); // made afresh
        QCOMPARE(licensePage()->licenseName(), u"libplist"_qs);
        QVERIFY(licensePage()->attString().startsWith(u"libplist"_qs));
        // The about page and one licence page: the second licence took the first one's place and
        // was not added behind it.
        QCOMPARE(m_controller->arrangedObjects().size(), 2);
    }

    // Each page carries the licence's full text, not a pointer to it.
    void licencePagesHoldTheFullTexts_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QStringList>("phrases");
        // The number is the button's index on the about page. The phrases come from different
        // places in the text, so a shortened text would miss some of them.
        QTest::newRow("Qt") << 0
                            << QStringList { u"GNU LESSER GENERAL PUBLIC LICENSE"_qs, u"4. Combined Works."_qs,
                                   u"GNU GENERAL PUBLIC LICENSE"_qs, u"END OF TERMS AND CONDITIONS"_qs };
        QTest::newRow("SQLite") << 1 << QStringList { u"public domain"_qs, u"May you do good and not evil."_qs };
        QTest::newRow("ICU") << 2
                             << QStringList { u"Unicode, Inc."_qs, u"Permission is hereby granted"_qs,
                                    u"NONINFRINGEMENT"_qs };
        QTest::newRow("libical") << 3
                                 << QStringList { u"Mozilla Public License Version 2.0"_qs,
                                        u"Exhibit B - \"Incompatible With Secondary Licenses\" Notice"_qs,
                                        u"Version 2.1, February 1999"_qs };
        QTest::newRow("libplist") << 4
                                  << QStringList { u"Version 2.1, February 1999"_qs,
                                         u"How to Apply These Terms to Your New Libraries"_qs };
    }
    void licencePagesHoldTheFullTexts()
    {
        QFETCH(int, button);
        QFETCH(QStringList, phrases);
        chooseLicense(button);
        for (const QString &phrase : phrases)
            QVERIFY2(licensePage()->attString().contains(phrase), qPrintable(phrase));
    }

    void showingAgainStartsOnTheAboutPage()
    {
        chooseLicense(1);
        QCOMPARE(pages()->selectedIndex(), 1);
        // The controller lives on after its window closes, so the licence page would still be
        // selected if showing again did not reset it.
        m_controller->window()->close();
        m_controller->showWindow();
        QCOMPARE(pages()->selectedIndex(), 0);
        QVERIFY(m_controller->window()->isVisible());
    }

    void swipingDoesNotTurnPages()
    {
        chooseLicense(2);
        const QPointF at(20, 20);
        // A strong sideways scroll of 480, four wheel notches of 120, goes straight to the page
        // controller. It starts from page 1, which has a page before it to turn to.
        QWheelEvent swipe(at, pages()->mapToGlobal(at), QPoint(480, 0), QPoint(480, 0), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(pages(), &swipe);
        // Gives a page change, had one begun, the time to reach the index.
        m_env->advance(1.0);
        QCOMPARE(pages()->selectedIndex(), 1);
    }
};

QTEST_MAIN(AboutPanelWindowControllerTest)
#include "AboutPanelWindowControllerTest.moc"
