/*
 * Checks how the window, its list page and the list controller keep in step, and what the page
 * leaves unpainted. Window and page hold each other: the page is built with the window and then
 * handed to it. Mode changes are tried in both directions, from the window down to the list and
 * from the list back up. After each change the test environment is advanced before results are
 * read.
 */
#include "mainwindow/ListMainPage.h"
#include "app/AppDelegate.h"
#include "engine/CountController.h"
#include "mainwindow/ListCountingActions.h"
#include "mainwindow/ListViewController.h"
#include "mainwindow/MainWindowController.h"
#include "platform/UserDefaults.h"
#include "support/ModelFakeHooks.h"
#include "support/ModelStoreFixture.h"

#include <QImage>
#include <QTest>

namespace {
class NoCounting : public ListCountingActions {
public:
    TimeRecordMO *startWithItem(QObject *) override { return nullptr; }
    void stopTimeRecord(TimeRecordMO *, TimeRecordMO::StopMode) override { }
    void resolveIdleTimeRecord(TimeRecordMO *) override { }
    void setSelectedTableItem(QObject *) override { }
};
} // namespace

class ListMainPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        m_hooks = std::make_unique<ModelFakeHooks>();
        UserDefaults::standardUserDefaults()->registerDefaults(AppDelegate::registeredDefaults());
        m_window = std::make_unique<MainWindowController>();
        m_page = std::make_unique<ListMainPage>(m_window.get(), std::make_shared<NoCounting>());
        m_window->setListPage(m_page.get());
    }

    void cleanup()
    {
        // The window goes before the page it was given. The shared count controller is reset while
        // the hooks and the store still exist.
        m_window.reset();
        m_page.reset();
        CountController::resetSharedCountController();
        m_hooks.reset();
        m_store.reset();
    }

    void theWindowSizesTheListAndFollowsItsModeRequests()
    {
        ListViewController *list = m_page->listViewController();
        m_page->display();
        m_store->env().advance(1);
        // After the advance the list must have nothing left to update; its height is read only
        // then.
        QVERIFY(!list->updateContent());
        QCOMPARE(list->heightForTableSourceArray(), 266.0f);
        // Taken before the switch to search, so that the check below compares two heights of the
        // same window.
        const double trackingHeight = m_window->containerViewHeight();

        // The mode is set on the window alone; the list must take it over.
        m_window->setDisplayMode(WindowDisplayMode::Search);
        // No record is added to the store, so the search finds nothing and the list keeps its
        // empty height.
        m_page->setSearchString(u"abc"_qs);
        m_store->env().advance(1);
        QCOMPARE(list->displayMode(), ListViewController::DisplayMode::Search);
        // The empty search list asks for 200 points, 66 less than the empty tracking list.
        QCOMPARE(trackingHeight - m_window->containerViewHeight(), 66.0);
        // The other direction: Esc reaches the list, and the window must leave search as well.
        list->escInTableView();
        m_store->env().advance(1);
        QCOMPARE(m_window->displayMode(), WindowDisplayMode::Normal);
        QCOMPARE(list->displayMode(), ListViewController::DisplayMode::Tracking);
    }

    // The list's surface rounds its bottom corners; nothing the page holds paints over them.
    void theListsBottomCornersStayRound_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("painted");
        QTest::newRow("bottom-left corner") << QPoint(0, 199) << false;
        // The view is 300 by 200, so its last pixel is at 299, 199.
        QTest::newRow("bottom-right corner") << QPoint(299, 199) << false;
        QTest::newRow("top-left corner") << QPoint(0, 0) << true;
        QTest::newRow("middle") << QPoint(150, 100) << true;
    }

    void theListsBottomCornersStayRound()
    {
        QFETCH(QPoint, point);
        QFETCH(bool, painted);
        QWidget *view = m_page->view();
        view->resize(300, 200);
        m_page->display();
        m_store->env().advance(1);
        const QImage image = view->grab().toImage();
        // A corner counts as unpainted at any alpha below 255, so a partly covered pixel at the
        // curve passes too.
        QCOMPARE(image.pixelColor(point).alpha() == 255, painted);
    }

private:
    std::unique_ptr<ModelStoreFixture> m_store;
    std::unique_ptr<ModelFakeHooks> m_hooks;
    std::unique_ptr<MainWindowController> m_window;
    std::unique_ptr<ListMainPage> m_page;
};

QTEST_MAIN(ListMainPageTest)
#include "ListMainPageTest.moc"
