/*
 * Opens the inspector popovers on model objects or fake addition items and works them with
 * presses, key strokes, wheel events and direct action calls, then reads back the model, the
 * widgets and the notices. init() builds a store, a clock at 13:00 UTC and one timeline; record()
 * adds work-times to it, and showInspector() puts the column for one of them into a popover beside
 * a host window. The floating editors are shared objects, reached through sharedWindowController()
 * after a section's action has opened them. cleanup() restores the locale and takes the widgets
 * down before the store they show.
 */
#include "additions/location/LocationItem.h"
#include "inspectors/AdditionActionInfoViewController.h"
#include "inspectors/AdditionInfoViewController.h"
#include "inspectors/BillingInfoViewController.h"
#include "inspectors/CalendarInfoViewController.h"
#include "inspectors/ContextInfoViewController.h"
#include "inspectors/InspectorDateFormat.h"
#include "inspectors/InspectorFactory.h"
#include "inspectors/LocationInfoViewController.h"
#include "inspectors/NoteInfoViewController.h"
#include "inspectors/ResizingTextView.h"
#include "inspectors/RevenueInfoViewController.h"
#include "inspectors/TRURLViewController.h"
#include "inspectors/TimeInfoViewController.h"
#include "inspectors/TimeRecordInfoViewController.h"
#include "inspectors/TimelineInfoViewController.h"
#include "inspectors/TitleInfoViewController.h"
#include "inspectors/editors/DateEditorWindowController.h"
#include "inspectors/editors/DurationEditorWindowController.h"
#include "inspectors/editors/ListDurationSwipe.h"
#include "inspectors/editors/RevenueEditorWindowController.h"
#include "inspectors/editors/SlideDatePicker.h"
#include "inspectors/editors/TimeRecordDurationAdjustViewController.h"
#include "inspectors/editors/TimeSliderTextField.h"
#include "mainwindow/ListInfoPopover.h"
#include "mainwindow/ListTableModel.h"
#include "mainwindow/ListTableView.h"
#include "model/AdditionContextMO.h"
#include "model/AdditionReminderMO.h"
#include "model/AdditionThingsMO.h"
#include "model/ReminderDetailInterface.h"
#include "model/ThingsSourceInterface.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/ModelNotifications.h"
#include "support/ModelFakeHooks.h"
#include "support/ModelStoreFixture.h"
#include "support/PinnedLocale.h"
#include "widgets/FieldNotice.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

// Lets QTest carry the anchor mode in a data column, which addColumn() and QFETCH do through
// QVariant.
Q_DECLARE_METATYPE(TimeRecordMO::DateEditMode)

namespace {
// UTC on 5 January 2026. The tests run on Berlin time, an hour ahead, so at(10, 30) stands as
// 11:30 in the fields and a typed hour is one more than the hour checked here.
QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2026, 1, 5), QTime(hour, minute), Qt::UTC);
}

// In global coordinates, which is what handleMousePress() takes. The widget has to be laid out and
// shown before, or the centre is that of a place it will leave.
QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// A reminder of the main list as the reminder source offers it: the item side of the addition
// operations, each recorded; a delete can be made to fail.
class FakeReminderItem : public QObject, public ReminderDetailInterface {
    Q_OBJECT

public:
    FakeReminderItem()
    {
        m_reminder.calendarItemIdentifier = QStringLiteral("reminder-1");
        m_reminder.title = QStringLiteral("Call the bank");
        m_reminder.priority = 5;
    }

    // Gives no reminder once a delete has worked; this is how the inspector's validItem() can turn
    // false after the delete action while the fake itself lives on.
    std::optional<CalendarReminder> associatedReminder() const override
    {
        return m_gone ? std::nullopt : std::optional<CalendarReminder>(m_reminder);
    }
    QString title() const override { return m_reminder.title; }
    void setTitle(const QString &title) override { m_reminder.title = title; }
    QString notes() const override { return m_reminder.notes; }
    void setNotes(const QString &notes) override { m_reminder.notes = notes; }
    std::optional<CalendarInfo> calendar() const override
    {
        CalendarInfo office;
        office.identifier = QStringLiteral("office");
        office.title = QStringLiteral("Office");
        return office;
    }
    // Notes the choice in `calls` without keeping it: calendar() goes on giving Office, so a test
    // reads the chosen identifier from the recorded text, such as "calendar home".
    void setCalendar(const QString &identifier) override { calls.append(u"calendar "_qs + identifier); }
    int priority() const override { return m_reminder.priority; }
    void setPriority(int priority) override { m_reminder.priority = priority; }
    bool saveReminder() override { return true; }
    bool completeReminder() override
    {
        calls.append(QStringLiteral("complete"));
        return true;
    }
    bool showInReminders() override
    {
        calls.append(QStringLiteral("show"));
        return true;
    }
    bool deleteReminder() override
    {
        calls.append(QStringLiteral("delete"));
        // A refused delete leaves the reminder in place: with `deletes` false, m_gone stays false
        // and associatedReminder() still answers.
        m_gone = deletes;
        return deletes;
    }

    QStringList calls;
    bool deletes = true;

private:
    CalendarReminder m_reminder;
    bool m_gone = false;
};

// The to-do source as a work-time's to-do record reaches it: one to-do, read when the test
// answers, and what it is asked.
class FakeThingsSource : public ThingsSourceInterface {
public:
    QVariantMap toDo { { u"itemIdent"_qs, u"t1"_qs }, { u"itemName"_qs, u"Write the pricing page"_qs },
        { u"itemNotes"_qs, u"two tiers"_qs } };
    QStringList calls;
    // Counts the reads that make the caller wait for the to-do manager. The to-do test expects 0,
    // since the inspector has to open without such a read.
    int waitingReads = 0;
    QList<std::pair<QString, ItemHandler>> requests;

    std::optional<QVariantMap> getItemWithEntryId(const QString &itemIdent) override
    {
        ++waitingReads;
        return find(itemIdent);
    }
    // Keeps the handler instead of calling it, so that a test can look at the inspector between
    // the question and the answer; answer() then calls it.
    void requestItemWithEntryId(const QString &itemIdent, ItemHandler handler) override
    {
        requests.append({ itemIdent, std::move(handler) });
    }
    void answer()
    {
        // The list is emptied before the first handler runs. A handler that asks again then adds
        // to the new list, not to the one being walked, and its request waits for the next
        // answer().
        for (const auto &[ident, handler] : std::exchange(requests, {}))
            handler(find(ident));
    }
    void showItem(const QVariantMap &record) override { calls << u"show "_qs + ident(record); }
    void completeItem(const QVariantMap &record) override { calls << u"complete "_qs + ident(record); }
    // Takes the whole record as the new to-do, so later reads see the change, and notes the new
    // name alone in `calls`.
    void updateTitleForItem(const QVariantMap &record) override
    {
        toDo = record;
        calls << u"title "_qs + record.value(u"itemName"_qs).toString();
    }
    void updateNotesForItem(const QVariantMap &record) override
    {
        toDo = record;
        calls << u"notes "_qs + record.value(u"itemNotes"_qs).toString();
    }
    void requestToDos() override { }

private:
    // Knows one to-do. Another identifier gives nullopt, as for a to-do that does not exist.
    std::optional<QVariantMap> find(const QString &itemIdent) const
    {
        return itemIdent == ident(toDo) ? std::optional<QVariantMap>(toDo) : std::nullopt;
    }
    static QString ident(const QVariantMap &record) { return record.value(u"itemIdent"_qs).toString(); }
};

// A list's viewport that counts the scroll events that reach it.
class FakeListViewport : public QWidget {
public:
    int scrolls = 0;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        // Counted and accepted here, so the event ends at this viewport and does not climb to a
        // parent.
        ++scrolls;
        event->accept();
    }
};

// A one-row list of 300 x 40 holding `work`, whose duration field is the right third of the row.
const QRect OneRowField(200, 0, 100, 40);
// Answers what lies at a position: inside OneRowField, x from 200 to 299 and y from 0 to 39, it
// gives the work-time and its field, elsewhere an empty hit. So (250, 20) is on the field and (50,
// 20) beside it.
ListDurationSwipe::Locator oneRowLocator(QWidget *list, TimeRecordMO *work)
{
    return [list, work](QWidget *viewport, const QPoint &position) {
        return viewport == list && OneRowField.contains(position) ? ListDurationSwipe::Hit { work, OneRowField }
                                                                  : ListDurationSwipe::Hit {};
    };
}
// The way back from a work-time to its field. No rectangle means that the work-time has no row in
// this viewport.
ListDurationSwipe::FieldOf oneRowField(QWidget *list, TimeRecordMO *work)
{
    return [list, work](QWidget *viewport, const TimeRecordMO *record) {
        return viewport == list && record == work ? std::optional<QRect>(OneRowField) : std::nullopt;
    };
}
} // namespace

// The inspector popovers as the user works them: their columns, clicks on sections, typing,
// closing, the floating editors and the actions of the addition sections.
class InspectorWidgetTest : public QObject {
    Q_OBJECT

    // Its typed dates are Berlin wall-clock times, and the texts American English unless a row says otherwise.
    const PinnedLocale m_pinnedLocale;

private:
    ManagedObjectContext *context() const { return m_store->context(); }

    // Adds a stopped work-time to m_timeline, at 250 euros; the revenue tests count on that amount
    // as the value a refused entry leaves in place. The object belongs to the store's context and
    // ends with it.
    TimeRecordMO *record(const QDateTime &start, float seconds)
    {
        auto record = context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setCStartDate(start);
        record->setCDuration(seconds);
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        record->setTimeline(m_timeline);
        record->setCurrency(QStringLiteral("EUR"));
        record->setRevenueBase(250);
        return record;
    }

    // The inspector inside the list's popover, shown beside a host window.
    TimeRecordInfoViewController *showInspector(TimeRecordMO *record)
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(400, 300);
        m_host->show();
        m_popover = new ListInfoPopover(m_host.get());
        // The factory chooses the class by the object it is given; a work-time has to give this
        // one, or the cast leaves a null pointer for the calls below.
        auto inspector
            = qobject_cast<TimeRecordInfoViewController *>(InspectorFactory::makeInspector(record, m_popover));
        m_popover->setContent(inspector);
        m_popover->showRelativeTo(QRect(10, 10, 300, 30));
        // Lets the show and layout events run, because the tests go on at once to aim clicks at
        // global positions of the sections.
        QCoreApplication::processEvents();
        return inspector;
    }

    std::unique_ptr<ModelStoreFixture> m_store;
    std::unique_ptr<ModelFakeHooks> m_hooks;
    std::unique_ptr<QWidget> m_host;
    // Turns null by itself when the popover is destroyed with its host or otherwise, so the delete
    // in cleanup() meets either a live popover or null.
    QPointer<ListInfoPopover> m_popover;
    TimelineMO *m_timeline = nullptr;
    // Model-change notifications since init(). Tests read it to see that an inspector posts once
    // when it closes, and not while the user types.
    int m_modelChanged = 0;
    QByteArray m_userLocale;

private Q_SLOTS:
    void initTestCase()
    {
        // Read here after the member m_pinnedLocale has been constructed. cleanup() puts this
        // value back after each test, so a test may change the variable for itself.
        m_userLocale = qgetenv("LC_ALL");
        // Without animations a section has its final height as soon as the press returns, so
        // heights can be compared on the next line.
        InfoSection::setAnimationsEnabled(false);
        // Set once for the whole class. "Local" comes with an invalid identifier, as the title of
        // a source that cannot be chosen; index 2 is "Home", whose identifier is "home".
        CalendarInfoViewController::setChoicesProvider([](AdditionDetail::Kind) {
            return QList<CalendarInfoViewController::Choice> { { u"Local"_qs, QVariant(), QColor() },
                { u"Office"_qs, u"office"_qs, Qt::blue }, { u"Home"_qs, u"home"_qs, Qt::green } };
        });
    }

    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        // 13:00 UTC is "now" for the validation; an edited work-time without a later neighbour is
        // cut there.
        m_store->env().clock()->setDateTime(at(13, 0));
        m_hooks = std::make_unique<ModelFakeHooks>();
        m_timeline = context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        m_timeline->setTitle(QStringLiteral("Client work"));
        m_modelChanged = 0;
        NotificationCenter::defaultCenter()->addObserver(
            this, ModelNotifications::ModelChangedNotification, nullptr, [this](const auto &) { ++m_modelChanged; });
    }

    void cleanup()
    {
        // A test that changed the locale and failed half-way leaves it to the next as it was.
        qputenv("LC_ALL", m_userLocale);
        // On Unix the system locale follows the environment, so the variable has to be back before
        // this line reads it.
        QLocale::setDefault(QLocale::system());
        FieldNotice::hide();
        // The widgets go before the data: popover, host, hooks and last the store, whose
        // work-times the sections show until they are destroyed.
        delete m_popover;
        m_host.reset();
        m_hooks.reset();
        m_store.reset();
    }

    void columnHoldsTheSectionsInOrder_data()
    {
        QTest::addColumn<bool>("billed");
        QTest::addColumn<QStringList>("sections");
        // These three open the column in both rows; a billed work-time gets the billing section
        // right after them.
        const QStringList fixed { u"TitleInfoViewController"_qs, u"TimeInfoViewController"_qs,
            u"RevenueInfoViewController"_qs };
        QTest::newRow("billed") << true
                                << fixed
                + QStringList { u"BillingInfoViewController"_qs, u"NoteInfoViewController"_qs,
                      u"TimelineInfoViewController"_qs, u"TRURLViewController"_qs,
                      u"AdditionActionInfoViewController"_qs, u"ContextInfoViewController"_qs };
        QTest::newRow("billable") << false
                                  << fixed
                + QStringList { u"NoteInfoViewController"_qs, u"TimelineInfoViewController"_qs,
                      u"TRURLViewController"_qs, u"AdditionActionInfoViewController"_qs,
                      u"ContextInfoViewController"_qs };
    }

    void columnHoldsTheSectionsInOrder()
    {
        QFETCH(bool, billed);
        QFETCH(QStringList, sections);
        TimeRecordMO *work = record(at(10, 30), 1800);
        if (billed)
            work->setBilled(at(12, 0));
        auto writing = context()->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName);
        writing->setTitle(QStringLiteral("Writing"));
        work->addAdditionsObject(writing);
        // The reminder is added after the context and yet expected before it, so the column sorts
        // additions by kind and not by the order in which they were added.
        work->addAdditionsObject(context()->insertNewObject<AdditionReminderMO>(AdditionReminderMO::EntityName));

        TimeRecordInfoViewController *inspector = showInspector(work);
        QStringList shown;
        int lastY = -1;
        // Checks the list and the screen together: the class names give the order in the array,
        // the growing y shows that the sections stand in that same order from top to bottom.
        for (InfoSection *section : inspector->viewControllerArray()) {
            shown.append(QString::fromLatin1(section->metaObject()->className()));
            QVERIFY(section->y() > lastY);
            lastY = section->y();
        }
        QCOMPARE(shown, sections);
        // A freshly opened inspector has no expanded section until a press chooses one.
        QVERIFY(!inspector->currentViewController());
    }

    void clickedSectionExpandsAndTheCurrentOneCollapses()
    {
        TimeRecordInfoViewController *inspector = showInspector(record(at(10, 30), 1800));
        TimeInfoViewController *time = inspector->timeInfoViewController();
        RevenueInfoViewController *revenue = inspector->revenueInfoViewController();
        QCOMPARE(time->height(), TimeInfoViewController::FirstHeight);

        // True means that the press was used to switch sections; false, as in the later calls,
        // leaves it to the control under the pointer.
        QVERIFY(inspector->handleMousePress(centreOf(time)));
        QCOMPARE(inspector->currentViewController(), time);
        QCOMPARE(time->height(), 72);
        QCOMPARE(time->drawnBackgroundMode(), InfoSection::BackgroundMode::Selected);

        QVERIFY(inspector->handleMousePress(centreOf(revenue)));
        // Expanding one section collapses the other: time goes back from 72 to 32 while revenue
        // grows to 72.
        QCOMPARE(time->height(), 32);
        QCOMPARE(revenue->height(), 72);
        // The popover follows the column.
        QVERIFY(m_popover->height() >= inspector->sizeHint().height());

        // The current section passes the click on to its controls.
        QVERIFY(!inspector->handleMousePress(centreOf(revenue)));
        // A click on the timeline pop-up opens it without switching sections.
        QComboBox *timelines = inspector->timelineInfoViewController()->popupButton();
        QVERIFY(!inspector->handleMousePress(centreOf(timelines)));
        QCOMPARE(inspector->currentViewController(), revenue);
        QCOMPARE(timelines->currentText(), u"Client work"_qs);
    }

    // The popover shows at the size of its column and beside its window, and stays so until a
    // section changes: a click aimed at it as it appears lands on what it shows. A window at the
    // screen's right edge has it on its left, clear of the window.
    void popoverShowsAtItsSizeBesideTheWindow()
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(300, 300);
        const QRect room = m_host->screen()->availableGeometry();
        // With a width of 300 the window comes within a pixel of the screen's right edge, which
        // leaves no room for a popover on that side.
        m_host->move(room.right() - 300, room.top() + 100);
        m_host->show();
        m_popover = new ListInfoPopover(m_host.get());
        m_popover->setContent(InspectorFactory::makeInspector(record(at(10, 30), 1800), m_popover));
        m_popover->showRelativeTo(QRect(10, 10, 280, 30));
        // Taken straight after the show, before the posted events have run. If a later layout pass
        // moved or resized the popover, the comparison below would see it.
        const QRect shown = m_popover->geometry();
        // The layout passes a show sets off come as posted events, each posting the next.
        for (int pass = 0; pass < 5; ++pass)
            QCoreApplication::sendPostedEvents();
        QCOMPARE(m_popover->geometry(), shown);
        QCOMPARE(m_popover->size(), m_popover->sizeHint());
        // (The test platform puts a window 2 px off where it was told, as if it had a frame.)
        QVERIFY2(m_popover->geometry().right() <= m_host->geometry().left() + 2,
            qPrintable(QStringLiteral("popover %1..%2, window from %3")
                           .arg(m_popover->x())
                           .arg(m_popover->geometry().right())
                           .arg(m_host->geometry().left())));
    }

    // The timeline pop-up's list is as wide as its longest title, however narrow the pop-up.
    void timelineListShowsWholeTitles()
    {
        auto *longer = context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        longer->setTitle(u"Globex Annual Report Design and Website"_qs);
        TimeRecordInfoViewController *inspector = showInspector(record(at(10, 30), 1800));
        QComboBox *timelines = inspector->timelineInfoViewController()->popupButton();
        QCOMPARE(timelines->count(), 2);
        // Measured with the list's own font; the check adds the width of an icon, since text width
        // alone would leave the title cut where an icon stands before it.
        const int textWidth = timelines->view()->fontMetrics().horizontalAdvance(longer->title());
        QVERIFY2(timelines->view()->minimumWidth() >= textWidth + timelines->iconSize().width(),
            qPrintable(u"%1 for %2"_qs.arg(timelines->view()->minimumWidth()).arg(textWidth)));
        QVERIFY(timelines->view()->textElideMode() != Qt::ElideMiddle);
    }

    // Escape in a pop-up button's open list closes that list alone, also when the window system
    // hands the key on to the inspector once the list has gone; a second Escape closes it.
    void escapeInAnOpenListClosesOnlyTheList_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("timeline") << u"timeline"_qs;
        QTest::newRow("currency") << u"currency"_qs;
    }
    void escapeInAnOpenListClosesOnlyTheList()
    {
        QFETCH(QString, button);
        context()->insertNewObject<TimelineMO>(TimelineMO::EntityName)->setTitle(u"Second"_qs);
        TimeRecordInfoViewController *inspector = showInspector(record(at(10, 30), 1800));
        QComboBox *combo = inspector->timelineInfoViewController()->popupButton();
        // The currency pop-up belongs to the revenue section, which is expanded first so that its
        // controls can be reached; the timeline pop-up can be opened without that.
        if (button == u"currency") {
            inspector->handleMousePress(centreOf(inspector->revenueInfoViewController()));
            combo = inspector->revenueInfoViewController()->currencyPopupButton();
        }
        combo->showPopup();
        QTRY_VERIFY(combo->view()->isVisible());
        QWidget *list = QApplication::activePopupWidget();
        // The list is a popup window of its own on top of the popover; if both were the same, the
        // Escape below would test nothing.
        QVERIFY(list && list != m_popover);
        // Makes an Escape event with a chosen timestamp. The time is what tells one key press
        // handed on from a second press: the events at 1000 are one press, the one at 1200 is the
        // next.
        auto escape = [](QWidget *to, QEvent::Type type, quint64 time) {
            QKeyEvent key(type, Qt::Key_Escape, Qt::NoModifier);
            key.setTimestamp(time);
            QApplication::sendEvent(to, &key);
        };
        QWidget *listFocus = list->focusWidget() ? list->focusWidget() : list;
        // Qt sends a ShortcutOverride before the KeyPress of a key, so the list gets both, in that
        // order.
        escape(listFocus, QEvent::ShortcutOverride, 1000);
        escape(listFocus, QEvent::KeyPress, 1000);
        QTRY_VERIFY(!combo->view()->isVisible());
        // The same press, now at the button since the list has gone. The popover has to take it as
        // used up and stay open.
        escape(combo, QEvent::KeyPress, 1000);
        QCoreApplication::processEvents();
        QVERIFY(m_popover->isVisible());
        escape(combo, QEvent::KeyPress, 1200);
        QTRY_VERIFY(!m_popover->isVisible());
    }

    // The link section keeps the work-time's link and opens it, but only a web or mail link.
    void linkSectionKeepsAndOpensTheLink_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("opens");
        // The blanks around the address are cut before it is stored.
        QTest::newRow("a web page") << u" https://example.com/ticket/42 "_qs << u"https://example.com/ticket/42"_qs
                                    << true;
        QTest::newRow("a mail address") << u"mailto:client@example.com"_qs << u"mailto:client@example.com"_qs << true;
        // Kept as typed but not opened: the section stores the text it gets and decides by the
        // scheme whether it may be opened.
        QTest::newRow("a local file") << u"file:///etc/passwd"_qs << u"file:///etc/passwd"_qs << false;
        QTest::newRow("a script") << u"javascript:alert(1)"_qs << u"javascript:alert(1)"_qs << false;
        QTest::newRow("nothing") << QString() << QString() << false;
    }

    void linkSectionKeepsAndOpensTheLink()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, opens);
        QList<QUrl> opened;
        // Collects the addresses instead of handing them to the desktop. The opener is static,
        // shared by all link sections, so the test sets it back to an empty one at its end.
        TRURLViewController::setUrlOpener([&opened](const QUrl &url) { opened.append(url); });
        TimeRecordMO *work = record(at(10, 30), 1800);
        work->setUrl(u"https://old.example.com"_qs);
        TimeRecordInfoViewController *inspector = showInspector(work);
        TRURLViewController *link = inspector->urlViewController();
        QCOMPARE(link->trInfoViewController(), inspector);
        QCOMPARE(link->urlField()->text(), u"https://old.example.com"_qs);
        inspector->handleMousePress(centreOf(link));
        QCOMPARE(inspector->currentViewController(), link);
        link->urlField()->selectAll();
        // Deleted separately, since the row with nothing to type would otherwise leave the old
        // link in the field.
        QTest::keyClick(link->urlField(), Qt::Key_Delete);
        QTest::keyClicks(link->urlField(), typed);
        QTest::keyClick(link->urlField(), Qt::Key_Return);
        QCOMPARE(work->url(), stored);
        QCOMPARE(link->openButton()->isEnabled(), opens);
        // Called directly, past the button, so that the check is shown to hold in openLink()
        // itself and not just in the disabled button.
        link->openLink();
        QCOMPARE(opened, opens ? QList<QUrl> { QUrl(stored) } : QList<QUrl> {});
        TRURLViewController::setUrlOpener({});
    }

    void editsShowAtOnceAndClosingStoresTypingAndPostsOnce()
    {
        TimeRecordMO *work = record(at(10, 30), 1800);
        TimeRecordInfoViewController *inspector = showInspector(work);
        ResizingTextView *title = inspector->titleInfoViewController()->resizingTextView();
        title->setFocus();
        title->selectAll();
        QTest::keyClicks(title, QStringLiteral("Review"));
        // The title is written to the record as it is typed; no Return and no change of focus was
        // needed.
        QCOMPARE(work->title(), u"Review"_qs);
        // Return inserts nothing into a title.
        QTest::keyClick(title, Qt::Key_Return);
        QCOMPARE(work->title(), u"Review"_qs);

        ResizingTextView *note = inspector->noteInfoViewController()->resizingTextView();
        QVERIFY(inspector->noteInfoViewController()->placeholderShown());
        note->setFocus();
        QTest::keyClicks(note, QStringLiteral("typed just before"));
        QVERIFY(!inspector->noteInfoViewController()->placeholderShown());
        // Title and note have been typed by now, yet nothing has been posted: the notification
        // waits for the close.
        QCOMPARE(m_modelChanged, 0);

        // An outside click closes the popover the same way.
        m_popover->close();
        QCOMPARE(work->note(), u"typed just before"_qs);
        QCOMPARE(m_modelChanged, 1);
        // Closing again, by either call, must not post a second time; the count stays 1.
        inspector->close();
        inspector->popoverDidClose();
        QCOMPARE(m_modelChanged, 1);
        QVERIFY(!inspector->isShown());
    }

    void revenueEditorLeavesTheRateAsItWas_data()
    {
        QTest::addColumn<float>("rate");
        QTest::newRow("150") << 150.0f;
        QTest::newRow("250") << 250.0f;
        QTest::newRow("a million") << 1e6f;
    }

    void revenueEditorLeavesTheRateAsItWas()
    {
        QFETCH(float, rate);
        TimeRecordMO *work = record(at(10, 30), 1800);
        work->setRevenueBase(rate);
        TimeRecordInfoViewController *inspector = showInspector(work);
        RevenueInfoViewController *revenue = inspector->revenueInfoViewController();
        inspector->handleMousePress(centreOf(revenue));
        // Opens the shared editor filled with the formatted rate. Escape closes it and stores what
        // the field shows, so the rate survives only if its text, with group signs for a million,
        // reads back as the same number.
        revenue->revenueAction();
        RevenueEditorWindowController *editor = RevenueEditorWindowController::sharedWindowController();
        QVERIFY(editor->isVisible());
        QTest::keyClick(editor->revenue(), Qt::Key_Escape);
        QVERIFY(!editor->isVisible());
        QCOMPARE(work->revenueBase(), rate);
    }

    // Every date and time of one inspector, the date editor's included, in one form: the
    // user's locale, its own 12- or 24-hour clock.
    void oneDateAndTimeFormatPerInspector_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("day");
        QTest::addColumn<bool>("twelveHours");
        QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << u"Mon, Jan 5, 2026"_qs << true;
        QTest::newRow("de_DE") << QByteArray("de_DE.UTF-8") << u"Mo., 5. Jan. 2026"_qs << false;
    }

    void oneDateAndTimeFormatPerInspector()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QString, day);
        QFETCH(bool, twelveHours);
        qputenv("LC_ALL", locale);
        // The first five characters are language and country: "de_DE.UTF-8" gives "de_DE". The
        // variable and Qt's default are both set, so that no code can still find the old locale in
        // one of them.
        QLocale::setDefault(QLocale(QString::fromLatin1(locale.left(5))));
        // 11:30 to 13:15 local time.
        TimeRecordMO *work = record(at(10, 30), 6300);
        TimeRecordInfoViewController *inspector = showInspector(work);
        TimeInfoViewController *time = inspector->timeInfoViewController();
        inspector->handleMousePress(centreOf(time));
        const QString start = InspectorDateFormat::timeText(work->startDate());
        const QString end = InspectorDateFormat::timeText(work->endDate());
        QCOMPARE(InspectorDateFormat::dayText(work->startDate()), day);
        QCOMPARE(start.contains(u"PM") || start.contains(u"AM"), twelveHours);
        // 11:30 plus 6300 seconds, an hour and 45 minutes, is 13:15, written as 1:15 on a 12-hour
        // clock.
        QCOMPARE(end.startsWith(twelveHours ? u"1:15"_qs : u"13:15"_qs), true);
        QCOMPARE(time->startButton()->text(), day + u"  "_qs + start);
        QCOMPARE(time->endButton()->text(), day + u"  "_qs + end);
        time->dateStartAction();
        const QString typed = DateEditorWindowController::sharedWindowController()->textualDatePicker()->text();
        QVERIFY2(typed.startsWith(day + u' '), qPrintable(typed));
        QCOMPARE(typed.contains(u"PM") || typed.contains(u"AM"), twelveHours);
        // The editor shows seconds as well. 11:30 reads the same on both clocks, so one text
        // serves for both rows.
        QVERIFY2(typed.contains(u"11:30:00"_qs), qPrintable(typed));
        DateEditorWindowController::sharedWindowController()->removeWindow();
        // Collapses the time section, whose short form puts day, start and end in a single label.
        inspector->handleMousePress(centreOf(inspector->titleInfoViewController()));
        const QString shortText = time->findChildren<QLabel *>().first()->text();
        QVERIFY2(
            shortText.startsWith(day) && shortText.contains(start) && shortText.contains(end), qPrintable(shortText));
    }

    void revenueEditorReadsTheUsersNumbers()
    {
        const QByteArray userLocale = qgetenv("LC_ALL");
        // Set before the inspector is made, so the field is filled and read the German way: comma
        // for the decimals, point for the thousands.
        qputenv("LC_ALL", "de_DE.UTF-8");
        TimeRecordMO *work = record(at(10, 30), 1800);
        TimeRecordInfoViewController *inspector = showInspector(work);
        RevenueInfoViewController *revenue = inspector->revenueInfoViewController();
        inspector->handleMousePress(centreOf(revenue));
        revenue->revenueAction();
        QLineEdit *field = RevenueEditorWindowController::sharedWindowController()->revenue();
        QCOMPARE(field->text(), u"250,00 €"_qs);
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("1.234,50"));
        // Escape keeps what was typed.
        QTest::keyClick(field, Qt::Key_Escape);
        // The group point is dropped and the comma read as the decimal sign, so "1.234,50" is
        // 1234.5; English rules would not give this number.
        QCOMPARE(work->revenueBase(), 1234.5f);
        qputenv("LC_ALL", userLocale);
    }

    // An amount beyond any real one, or no amount at all, is refused with a note that says why;
    // the work-time keeps its rate, and no sum of it can turn infinite.
    void revenueEditorRefusesImpossibleAmounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<float>("stored");
        QTest::addColumn<bool>("refused");
        // 1e39 is more than a float can hold, about 3.4e38, and would be stored as infinity. 1e9
        // in the next row fits a float but lies above the limit of 100,000,000 that the note
        // names.
        QTest::newRow("beyond single precision") << u"1e39"_qs << 250.0f << true;
        QTest::newRow("beyond any rate") << u"1e9"_qs << 250.0f << true;
        QTest::newRow("no amount") << u"lots"_qs << 250.0f << true;
        // The limit itself is still accepted, and 1e8 has an exact float value.
        QTest::newRow("the largest") << u"100000000"_qs << 1e8f << false;
        QTest::newRow("written with an exponent") << u"1.5e3"_qs << 1500.0f << false;
    }
    void revenueEditorRefusesImpossibleAmounts()
    {
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        TimeRecordMO *work = record(at(10, 30), 1800);
        TimeRecordInfoViewController *inspector = showInspector(work);
        RevenueInfoViewController *revenue = inspector->revenueInfoViewController();
        inspector->handleMousePress(centreOf(revenue));
        revenue->revenueAction();
        QLineEdit *field = RevenueEditorWindowController::sharedWindowController()->revenue();
        field->selectAll();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        // QTEST compares with the "stored" column directly, so that column needs no QFETCH.
        QTEST(work->revenueBase(), "stored");
        // An accepted amount leaves no notice at all, so the pointer alone tells refused from
        // stored.
        const FieldNotice *notice = FieldNotice::current();
        QCOMPARE(notice != nullptr, refused);
        if (refused)
            QVERIFY2(notice->text().contains(u"€100,000,000.00"_qs), qPrintable(notice->text()));
        FieldNotice::hide();
    }

    void closingWithTheRateEditorOpenStoresTheTypedAmountFirst()
    {
        TimeRecordMO *work = record(at(10, 30), 1800);
        TimeRecordInfoViewController *inspector = showInspector(work);
        RevenueInfoViewController *revenue = inspector->revenueInfoViewController();
        inspector->handleMousePress(centreOf(revenue));
        revenue->revenueAction();
        QLineEdit *field = RevenueEditorWindowController::sharedWindowController()->revenue();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("99"));
        float stored = 0;
        // Listens to this inspector alone and reads the rate at the moment of the notification. If
        // the editor's text were stored after it, 250 would be found here instead of 99.
        NotificationCenter::defaultCenter()->addObserver(this, ModelNotifications::ModelChangedNotification, inspector,
            [&stored, work](const auto &) { stored = work->revenueBase(); });
        m_popover->close();
        QCOMPARE(stored, 99.0f);
        QCOMPARE(m_modelChanged, 1);
    }

    // Short, the billing section shows its whole text on one line; expanding it reveals the
    // button below, at its own size.
    void billingSectionFitsItsText()
    {
        TimeRecordMO *work = record(at(10, 30), 1800);
        work->setBilled(at(12, 0));
        TimeRecordInfoViewController *inspector = showInspector(work);
        BillingInfoViewController *billing = inspector->billingInfoViewController();
        QCoreApplication::processEvents();
        QLabel *label = billing->findChild<QLabel *>();
        QCOMPARE(billing->height(), 32);
        QCOMPARE(label->text(), u"Billed: %1"_qs.arg(InspectorDateFormat::dayText(at(12, 0))));
        // Puts the label's rectangle into the section's coordinates; a label in a nested widget
        // has a position that could not be compared with the section's own rectangle.
        const QRect labelInSection(label->mapTo(billing, QPoint(0, 0)), label->size());
        QVERIFY(billing->rect().contains(labelInSection));
        QVERIFY(label->height() >= label->sizeHint().height());
        QVERIFY(label->width() >= label->sizeHint().width());
        QPushButton *button = billing->unbilledButton();
        QVERIFY(button->height() >= button->sizeHint().height());
        QVERIFY(button->width() >= button->sizeHint().width());
        // Collapsed, the section is 32 high, so a button that starts at y 32 or more is laid out
        // at full size but out of sight.
        QVERIFY(button->mapTo(billing, QPoint(0, 0)).y() >= 32);

        inspector->handleMousePress(centreOf(billing));
        // Grown to 58, the section now takes in the whole button.
        QCOMPARE(billing->height(), 58);
        const QRect buttonInSection(button->mapTo(billing, QPoint(0, 0)), button->size());
        QVERIFY(billing->rect().contains(buttonInSection));
    }

    void markAsUnbilledClearsAndKeepsCleared()
    {
        TimeRecordMO *work = record(at(10, 30), 1800);
        work->setBilled(at(12, 0));
        TimeRecordInfoViewController *inspector = showInspector(work);
        BillingInfoViewController *billing = inspector->billingInfoViewController();
        QVERIFY(billing);
        QVERIFY(billing->unbilledButton()->isEnabled());
        billing->markAsUnbilled();
        QVERIFY(!work->billed().isValid());
        // The section follows the work-time: nothing is left to mark as unbilled.
        QVERIFY(!billing->unbilledButton()->isEnabled());
        // A second call finds nothing billed and must leave it so, not set a date again.
        billing->markAsUnbilled();
        QVERIFY(!work->billed().isValid());
        // The section stays until the inspector opens again.
        QVERIFY(inspector->viewControllerArray().contains(billing));
    }

    void dateEditorTakesTheRecordsBoundsAndValidation()
    {
        // A 9:00-10:00, B 10:30-11:00, C 11:30-12:00; the clock at 13:00.
        record(at(9, 0), 3600)->setTitle(u"Design"_qs);
        TimeRecordMO *b = record(at(10, 30), 1800);
        record(at(11, 30), 1800)->setTitle(u"Calls"_qs);
        TimeRecordInfoViewController *inspector = showInspector(b);
        TimeInfoViewController *time = inspector->timeInfoViewController();
        inspector->handleMousePress(centreOf(time));
        DateEditorWindowController *editor = DateEditorWindowController::sharedWindowController();

        time->dateEndAction();
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->keyPath(), u"endDate"_qs);
        // The calendar ends on the day of the next start. It works with local days, hence the
        // conversion from UTC.
        QCOMPARE(editor->grapicalDatePicker()->maximumDate(), at(11, 30).toLocalTime().date());
        // 12:15 is 45 minutes past the start of Calls, so the end is cut to 11:30, with one beep.
        editor->pickDate(at(12, 15));
        QCOMPARE(b->endDate(), at(11, 30));
        QCOMPARE(m_hooks->beep->beeps, 1);
        // The beep comes with the reason, beside the field.
        QVERIFY(FieldNotice::current());
        QCOMPARE(FieldNotice::current()->field(), editor->textualDatePicker());
        QCOMPARE(FieldNotice::current()->text(),
            u"ends before “Calls” starts at %1"_qs.arg(InspectorDateFormat::timeText(at(11, 30))));
        // The toggle: the same action closes the open editor.
        time->dateEndAction();
        QVERIFY(!editor->isVisible());

        // The edited end kept the length, so b stands at 11:00-11:30 by now. Setting the start
        // alone brings back 10:30-11:00 for the second half.
        b->setCStartDate(at(10, 30));
        time->dateStartAction();
        QCOMPARE(editor->keyPath(), u"startDate"_qs);
        // No limit of the end editor is left over: the start's own bounds hold.
        QCOMPARE(editor->grapicalDatePicker()->minimumDate(), at(10, 0).toLocalTime().date());
        QCOMPARE(editor->grapicalDatePicker()->maximumDate(), at(11, 0).toLocalTime().date());
        editor->pickDate(at(9, 45));
        QCOMPARE(b->startDate(), at(10, 0));
        QCOMPARE(b->endDate(), at(11, 0));
        QCOMPARE(editor->grapicalDatePicker()->selectedDate(), at(10, 0).toLocalTime().date());
        QCOMPARE(FieldNotice::current()->text(),
            u"starts after “Design” ends at %1"_qs.arg(InspectorDateFormat::timeText(at(10, 0))));
        // Collapsing the section closes its editors.
        inspector->handleMousePress(centreOf(inspector->titleInfoViewController()));
        QVERIFY(!editor->isVisible());
    }

    // Typing in the date editor is written when it is committed, and a clamp says why beside the
    // field, or beside the control when the commit closed the editor. One click into a part of
    // the date chooses that part for typing, as Tab or the arrows do.
    void typedDatesAreWrittenOnCommit_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("clicked");
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("note");
        // Local times are an hour ahead of these (Europe/Berlin in January).
        QTest::newRow("minutes in the room, Return")
            << u"startDate"_qs << false << int(QDateTimeEdit::MinuteSection) << u"45"_qs << u"Return"_qs << at(10, 45)
            << at(11, 0) << QString();
        // 10 in the hour part makes 10:30 local, 9:30 UTC, which is inside Design; the start is
        // cut to its end at 10:00 UTC.
        QTest::newRow("an hour before the previous end, Return")
            << u"startDate"_qs << false << int(QDateTimeEdit::HourSection) << u"10"_qs << u"Return"_qs << at(10, 0)
            << at(11, 0) << u"starts after “Design” ends at %1"_qs;
        QTest::newRow("an hour before the previous end, a pause")
            << u"startDate"_qs << false << int(QDateTimeEdit::HourSection) << u"10"_qs << u"pause"_qs << at(10, 0)
            << at(11, 0) << u"starts after “Design” ends at %1"_qs;
        // The end shows 12:00 PM local. A typed 1 makes it 1:00 PM, 12:00 UTC, past the start of
        // Calls, so the end is cut to 11:30 and the start follows by the kept length to 11:00.
        QTest::newRow("an end past the next start, Escape")
            << u"endDate"_qs << false << int(QDateTimeEdit::HourSection) << u"1"_qs << u"Escape"_qs << at(11, 0)
            << at(11, 30) << u"ends before “Calls” starts at %1"_qs;
        QTest::newRow("minutes after one click, Return")
            << u"startDate"_qs << true << int(QDateTimeEdit::MinuteSection) << u"45"_qs << u"Return"_qs << at(10, 45)
            << at(11, 0) << QString();
        QTest::newRow("the hour after one click, a pause")
            << u"startDate"_qs << true << int(QDateTimeEdit::HourSection) << u"10"_qs << u"pause"_qs << at(10, 0)
            << at(11, 0) << u"starts after “Design” ends at %1"_qs;
    }

    void typedDatesAreWrittenOnCommit()
    {
        QFETCH(QString, key);
        QFETCH(bool, clicked);
        QFETCH(int, section);
        QFETCH(QString, typed);
        QFETCH(QString, commit);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, note);
        record(at(9, 0), 3600)->setTitle(u"Design"_qs);
        TimeRecordMO *b = record(at(10, 30), 1800);
        record(at(11, 30), 1800)->setTitle(u"Calls"_qs);
        TimeRecordInfoViewController *inspector = showInspector(b);
        TimeInfoViewController *time = inspector->timeInfoViewController();
        inspector->handleMousePress(centreOf(time));
        if (key == u"startDate")
            time->dateStartAction();
        else
            time->dateEndAction();
        DateEditorWindowController *editor = DateEditorWindowController::sharedWindowController();
        QDateTimeEdit *textual = editor->textualDatePicker();
        if (clicked) {
            // Into the middle of the part, where a click leaves the cursor between its digits.
            auto *line = textual->findChild<QLineEdit *>();
            // Selects the part just to learn where its text stands; one character further is the
            // middle of its two digits.
            textual->setSelectedSection(QDateTimeEdit::Section(section));
            line->setCursorPosition(line->selectionStart() + 1);
            // Turns the cursor position into a pixel position for the click.
            const QPoint inside = line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            // Goes back to the first part, so that it is the click and not this preparation that
            // chooses the part.
            textual->setSelectedSection(textual->sectionAt(0));
            QTest::mouseClick(line, Qt::LeftButton, {}, inside);
        } else {
            textual->setSelectedSection(QDateTimeEdit::Section(section));
        }
        QTest::keyClicks(textual, typed);
        // Nothing is written while the user types.
        QCOMPARE(b->startDate(), at(10, 30));
        QCOMPARE(b->endDate(), at(11, 0));
        // A pause is played by moving the clock by PauseSeconds, which commits the typing but
        // leaves the editor open; Return and Escape commit and close.
        if (commit == u"pause")
            m_store->env().advance(DateEditorWindowController::PauseSeconds);
        else
            QTest::keyClick(textual, commit == u"Return" ? Qt::Key_Return : Qt::Key_Escape);
        QCOMPARE(b->startDate(), start);
        QCOMPARE(b->endDate(), end);
        QCOMPARE(editor->isVisible(), commit == u"pause");
        const QDateTime limit = key == u"startDate" ? at(10, 0) : at(11, 30);
        if (note.isEmpty()) {
            QVERIFY(!FieldNotice::current());
        } else {
            QVERIFY(FieldNotice::current());
            QCOMPARE(FieldNotice::current()->text(), note.arg(InspectorDateFormat::timeText(limit)));
            // After Return or Escape the editor is gone, so the note has to stand at the button
            // that opened it.
            QWidget *control = key == u"startDate" ? static_cast<QWidget *>(time->startButton()) : time->endButton();
            QCOMPARE(FieldNotice::current()->field(), commit == u"pause" ? static_cast<QWidget *>(textual) : control);
        }
        editor->removeWindow();
    }

    // On the night the clocks go back, New York shows 01:00 to 02:00 twice. Minutes typed into
    // a start in either of those hours keep it in that one.
    void typedMinutesKeepTheRepeatedHourTheyWereIn_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("typedStart");
        // New York leaves daylight-saving time at 06:00 UTC on 7 November 2027, so 5:30 UTC and
        // 6:30 UTC both show as 01:30 there.
        const auto utc
            = [](int hour, int minute) { return QDateTime(QDate(2027, 11, 7), QTime(hour, minute), Qt::UTC); };
        QTest::newRow("the first 01:30, in daylight-saving time") << utc(5, 30) << utc(5, 15);
        QTest::newRow("the second 01:30, in standard time") << utc(6, 30) << utc(6, 15);
    }
    void typedMinutesKeepTheRepeatedHourTheyWereIn()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, typedStart);
        // Takes the place of the Berlin setting for this test; it has to come before the inspector
        // is made, so that the editor shows New York times.
        const PinnedLocale newYork("en_US.UTF-8", "America/New_York");
        TimeRecordMO *work = record(start, 1200);
        TimeRecordInfoViewController *inspector = showInspector(work);
        TimeInfoViewController *time = inspector->timeInfoViewController();
        inspector->handleMousePress(centreOf(time));
        time->dateStartAction();
        DateEditorWindowController *editor = DateEditorWindowController::sharedWindowController();
        QDateTimeEdit *textual = editor->textualDatePicker();
        textual->setSelectedSection(QDateTimeEdit::MinuteSection);
        QTest::keyClicks(textual, u"15"_qs);
        QTest::keyClick(textual, Qt::Key_Return);
        // The shown time 01:15 fits two instants; the right one is a quarter of an hour before the
        // old start, in the same offset from UTC.
        QCOMPARE(work->startDate(), typedStart);
        editor->removeWindow();
    }

    // Whatever anchor is chosen, each kind of edit keeps what the anchors' and the duration's tips
    // say it keeps: the other end, the start, or the length (the whole work-time moves).
    void anchorsSayWhatEachEditKeeps_data()
    {
        QTest::addColumn<TimeRecordMO::DateEditMode>("mode");
        QTest::newRow("start anchor") << TimeRecordMO::DateEditMode::Start;
        QTest::newRow("end anchor") << TimeRecordMO::DateEditMode::End;
    }

    void anchorsSayWhatEachEditKeeps()
    {
        QFETCH(TimeRecordMO::DateEditMode, mode);
        TimeRecordMO *b = record(at(10, 30), 1800);
        TimeRecordInfoViewController *inspector = showInspector(b);
        TimeInfoViewController *time = inspector->timeInfoViewController();
        inspector->handleMousePress(centreOf(time));
        (mode == TimeRecordMO::DateEditMode::End ? time->endModeButton() : time->startModeButton())->click();
        QCOMPARE(b->dateEditMode(), mode);
        // What an edit kept, in the words of the tips.
        const auto kept = [b] {
            // The start is asked first, then the end, and the length last, because a work-time
            // moved as a whole has neither end in place but still its 1800 seconds.
            if (b->startDate() == at(10, 30))
                return u"keeps the start"_qs;
            if (b->endDate() == at(11, 0))
                return u"keeps the end"_qs;
            return b->cDuration() == 1800.0f ? u"moves the whole work-time"_qs : u"keeps nothing"_qs;
        };
        // Back to 10:30-11:00, the times kept() compares with, so that each kind of edit is judged
        // from the same state.
        const auto reset = [b] {
            b->setCStartDate(at(10, 30));
            b->setCDuration(1800);
        };
        DateEditorWindowController *dates = DateEditorWindowController::sharedWindowController();

        // Three kinds of edit and a swipe follow; what each one kept is compared with the tip of
        // the control it belongs to.
        time->dateStartAction();
        dates->pickDate(at(10, 20));
        dates->removeWindow();
        QVERIFY2(time->startModeButton()->toolTip().startsWith(u"Changing the start " + kept()),
            qPrintable(time->startModeButton()->toolTip()));
        reset();

        time->dateEndAction();
        dates->pickDate(at(11, 10));
        dates->removeWindow();
        QVERIFY2(time->endModeButton()->toolTip().startsWith(u"Changing the end " + kept()),
            qPrintable(time->endModeButton()->toolTip()));
        reset();

        time->durationAction();
        DurationEditorWindowController *duration = DurationEditorWindowController::sharedWindowController();
        QVERIFY(duration->isVisible());
        duration->minutes()->setFocus();
        duration->minutes()->selectAll();
        QTest::keyClicks(duration->minutes(), u"40"_qs);
        QTest::keyClick(duration->minutes(), Qt::Key_Return);
        QCOMPARE(b->cDuration(), 2400.0f);
        QVERIFY2(time->durationTextField()->toolTip().contains(u"Typing a duration " + kept()),
            qPrintable(time->durationTextField()->toolTip()));
        reset();

        // Sets the length in seconds through the same field that a touchpad swipe works on,
        // without wheel events.
        time->durationTextField()->setSwipeValue(2400);
        QCOMPARE(b->cDuration(), 2400.0f);
        QVERIFY2(time->durationTextField()->toolTip().contains(u"Swiping it " + kept()),
            qPrintable(time->durationTextField()->toolTip()));
    }

    void tabInTheNoteKeepsItsSectionExpanded()
    {
        TimeRecordInfoViewController *inspector = showInspector(record(at(10, 30), 1800));
        NoteInfoViewController *note = inspector->noteInfoViewController();
        inspector->handleMousePress(centreOf(note));
        QCOMPARE(inspector->currentViewController(), note);
        // A Qt text view inserts a tab character by default. Here Tab has to leave the text empty
        // and still not take the expansion away from the section.
        QTest::keyClick(note->resizingTextView(), Qt::Key_Tab);
        QCOMPARE(inspector->currentViewController(), note);
        QCOMPARE(note->displayMode(), InfoSection::DisplayMode::Details);
        QVERIFY(note->resizingTextView()->toPlainText().isEmpty());
        QCOMPARE(note->drawnBackgroundMode(), InfoSection::BackgroundMode::Selected);
    }

    void durationEditorFieldsCarryAndCycle()
    {
        TimeRecordMO *work = record(at(8, 0), 59 * 60);
        TimeRecordInfoViewController *inspector = showInspector(work);
        TimeInfoViewController *time = inspector->timeInfoViewController();
        inspector->handleMousePress(centreOf(time));
        time->durationAction();
        DurationEditorWindowController *editor = DurationEditorWindowController::sharedWindowController();
        QVERIFY(editor->isVisible());
        QLineEdit *minutes = editor->minutes();
        minutes->setFocus();
        QCoreApplication::processEvents();
        // Taking the focus selects the whole part, so typing replaces it.
        QCOMPARE(minutes->selectedText(), u"59"_qs);
        // The Up key carries: 59 minutes and one more are 1:00, with the start kept at 8:00.
        QTest::keyClick(minutes, Qt::Key_Up);
        QCOMPARE(work->durationHours(), 1);
        QCOMPARE(work->durationMinutes(), 0);
        QCOMPARE(work->startDate(), at(8, 0));
        // The stepper steps the part alone and wraps.
        editor->stepperStep(-1);
        // From 1:00 one step down gives 1:59, since the stepper does not borrow from the hours; by
        // time it would have been 0:59.
        QCOMPARE(work->durationMinutes(), 59);
        QCOMPARE(work->durationHours(), 1);

        // Left and Right walk round in a ring: from hours Left goes to seconds, and from seconds
        // Right goes to hours.
        QTest::keyClick(minutes, Qt::Key_Left);
        QVERIFY(editor->hours()->hasFocus());
        QTest::keyClick(editor->hours(), Qt::Key_Left);
        QVERIFY(editor->seconds()->hasFocus());
        QTest::keyClick(editor->seconds(), Qt::Key_Right);
        QVERIFY(editor->hours()->hasFocus());

        // Typed hours are capped by the next work-time (none: now, 13:00).
        editor->hours()->selectAll();
        // 9 hours and the 59 minutes still in place would end at 17:59; the clock cuts that to
        // 13:00.
        QTest::keyClicks(editor->hours(), QStringLiteral("9"));
        QTest::keyClick(editor->hours(), Qt::Key_Return);
        QVERIFY(!editor->isVisible());
        QCOMPARE(work->endDate(), at(13, 0));

        // A counting work-time opens no duration editor.
        work->setCState(TimeRecordMO::WorkTimeState::Counting);
        time->durationAction();
        QVERIFY(!editor->isVisible());
    }

    // A press past the open date editor closes it and reaches what it was aimed at.
    void pressPastAnOpenEditorActsOnWhatWasClicked_data()
    {
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("editorKey");
        QTest::newRow("another section becomes current") << u"start"_qs << u"revenue"_qs << u"revenue"_qs << QString();
        QTest::newRow("the control that opened it only closes it")
            << u"start"_qs << u"start"_qs << u"time"_qs << QString();
        // One press closes the editor of the end and opens that of the start. Both are the same
        // shared window, so its key path tells which date it now edits.
        QTest::newRow("another date control opens its editor")
            << u"end"_qs << u"start"_qs << u"time"_qs << u"startDate"_qs;
    }

    void pressPastAnOpenEditorActsOnWhatWasClicked()
    {
        QFETCH(QString, opened);
        QFETCH(QString, target);
        QFETCH(QString, current);
        QFETCH(QString, editorKey);
        TimeRecordInfoViewController *inspector = showInspector(record(at(10, 30), 1800));
        TimeInfoViewController *time = inspector->timeInfoViewController();
        inspector->handleMousePress(centreOf(time));
        DateEditorWindowController *editor = DateEditorWindowController::sharedWindowController();
        if (opened == u"start")
            time->dateStartAction();
        else
            time->dateEndAction();
        QVERIFY(editor->isVisible());
        // Aimed at the left of a section (the editor opens at the controls), or at the part of a
        // date control right of the editor's tab.
        QWidget *aim = target == u"revenue" ? static_cast<QWidget *>(inspector->revenueInfoViewController())
                                            : static_cast<QWidget *>(time->startButton());
        const QPoint local = target == u"revenue" ? QPoint(6, 8) : QPoint(aim->width() - 4, aim->height() / 2);
        const QPoint global = aim->mapToGlobal(local);
        const QPointF outside = editor->mapFromGlobal(global);
        // While the editor is open it receives the press, at a position outside its own area, as a
        // popup does when the mouse goes down elsewhere. So the event is sent to the editor and
        // carries both the outside point and the global one.
        QMouseEvent press(
            QEvent::MouseButtonPress, outside, outside, QPointF(global), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(editor, &press);
        QVERIFY(!editor->isPresented());
        // The press goes on through the event loop; its release follows as the user's would.
        QTRY_COMPARE(inspector->currentViewController(),
            current == u"revenue" ? static_cast<InfoSection *>(inspector->revenueInfoViewController()) : time);
        QCoreApplication::sendPostedEvents();
        // A button acts on a full click, so the release has to follow; the posted events are sent
        // first so that the press has arrived by then.
        QTest::mouseRelease(aim, Qt::LeftButton, {}, local);
        // An empty key in the row stands for no editor at the end, as when the pressed control is
        // the one that had opened it.
        QCOMPARE(editor->isVisible(), !editorKey.isEmpty());
        if (!editorKey.isEmpty())
            QCOMPARE(editor->keyPath(), editorKey);
        editor->removeWindow();
    }

    // The duration editor says why it refused a keystroke or stored another part than typed.
    void durationEditorSaysWhy_data()
    {
        // 0 is the hours field and 1 the minutes field; the number is cast to the editor's Part.
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("next");
        QTest::addColumn<float>("seconds");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("besideField");
        // The 4 is taken and the x refused on the spot. Nothing is committed in this row, so the
        // length stays at 59 minutes, 3540 seconds.
        QTest::newRow("a letter") << 1 << u"4x"_qs << false << 3540.0f << u"0 to 59 minutes, digits only"_qs << true;
        QTest::newRow("minutes over 59") << 1 << u"75"_qs << false << 3540.0f << u"at most 59 minutes"_qs << false;
        // 9:59 from 8:00 would pass the clock, so the length is cut to the 5 hours up to 13:00,
        // 18000 seconds. With Calls at 9:30 the next row leaves 1.5 hours, 5400 seconds.
        QTest::newRow("hours past now") << 0 << u"9"_qs << false << 18000.0f << u"cannot end after now (%1)"_qs
                                        << false;
        QTest::newRow("hours into the next work-time")
            << 0 << u"2"_qs << true << 5400.0f << u"ends before “Calls” starts at %1"_qs << false;
    }

    void durationEditorSaysWhy()
    {
        QFETCH(int, part);
        QFETCH(QString, typed);
        QFETCH(bool, next);
        QFETCH(float, seconds);
        QFETCH(QString, note);
        QFETCH(bool, besideField);
        // 8:00 for 59 minutes; the clock at 13:00; "Calls" maybe at 9:30.
        TimeRecordMO *work = record(at(8, 0), 59 * 60);
        if (next)
            record(at(9, 30), 600)->setTitle(u"Calls"_qs);
        TimeRecordInfoViewController *inspector = showInspector(work);
        TimeInfoViewController *time = inspector->timeInfoViewController();
        inspector->handleMousePress(centreOf(time));
        time->durationAction();
        DurationEditorWindowController *editor = DurationEditorWindowController::sharedWindowController();
        QLineEdit *field = editor->field(DurationEditorWindowController::Part(part));
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, typed);
        // A commit closes the editor, and the note then stands at the section's duration field.
        // The row with the refused letter stops before it, while the note is beside the editor's
        // own field.
        if (!besideField)
            QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(work->cDuration(), seconds);
        QCOMPARE(work->startDate(), at(8, 0));
        QVERIFY(FieldNotice::current());
        QCOMPARE(FieldNotice::current()->text(), note.arg(InspectorDateFormat::timeText(next ? at(9, 30) : at(13, 0))));
        QCOMPARE(
            FieldNotice::current()->field(), besideField ? static_cast<QWidget *>(field) : time->durationTextField());
        editor->removeWindow();
    }

    // A touchpad's swipe, as the window system delivers it (a begin with no travel, updates
    // with pixel deltas, an end), moves the duration field and the sliding date picker alike: in
    // whole minutes (two pixels each) from the value at the start of the gesture, cut to whole
    // seconds. What does not swipe: upward scrolling goes on to the enclosing views, sideways
    // scrolling goes no further.
    void swipesFollowTheGestureRule_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QList<QPoint>>("travel"); // one update event each
        QTest::addColumn<bool>("phases");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("passedOn");
        // 60 pixels in all, at 2 pixels a minute 30 minutes; the small vertical parts must not end
        // the swipe.
        const QList<QPoint> right { { 8, 1 }, { 12, -1 }, { 40, 0 } };
        for (const QString &control : { u"duration"_qs, u"date"_qs }) {
            const QByteArray name = control.toLatin1();
            QTest::addRow("%s: a swipe to the right", name.constData()) << control << right << true << 30 << false;
            // -40 pixels are 20 minutes back: the length falls from 1800 to 600 seconds, and the
            // picker goes from 11:00 to 10:40.
            QTest::addRow("%s: to the left", name.constData())
                << control << QList<QPoint> { { -20, 0 }, { -20, 0 } } << true << -20 << false;
            QTest::addRow("%s: less than a minute", name.constData())
                << control << QList<QPoint> { { 1, 0 } } << true << 0 << false;
            QTest::addRow("%s: without phases", name.constData()) << control << right << false << 30 << false;
            // The first step goes mostly up, so the gesture changes nothing and is passed on; its
            // 2 sideways pixels, a minute's worth, do not count.
            QTest::addRow("%s: upward", name.constData())
                << control << QList<QPoint> { { 2, 30 }, { 0, 30 } } << true << 0 << true;
        }
        // The field takes the swipe without using it: no change, and nothing passed on.
        QTest::newRow("duration: a counting work-time") << u"counting"_qs << right << true << 0 << false;
    }

    void swipesFollowTheGestureRule()
    {
        QFETCH(QString, control);
        QFETCH(QList<QPoint>, travel);
        QFETCH(bool, phases);
        QFETCH(int, minutes);
        QFETCH(bool, passedOn);
        // The 0.6 of a second shows when the cut to whole seconds happens: a swipe of 30 minutes
        // gives 1800 + 1800 = 3600, one of less than a minute leaves 1800.6 as it was.
        TimeRecordMO *work = record(at(10, 0), 1800.6f);
        work->setDateEditMode(TimeRecordMO::DateEditMode::End);
        if (control == u"counting")
            work->setCState(TimeRecordMO::WorkTimeState::Counting);
        QWidget host;
        TimeSliderTextField field(&host);
        field.setTimeRecord(work);
        SlideDatePicker picker(&host);
        picker.setDateTime(at(11, 0));
        QList<QDateTime> picked;
        // Connected after the first setDateTime(), so the list holds the changes made by the swipe
        // alone.
        connect(
            &picker, &QDateTimeEdit::dateTimeChanged, this, [&picked](const QDateTime &date) { picked.append(date); });
        QWidget *target = control == u"date" ? static_cast<QWidget *>(&picker) : &field;
        const float startDuration = work->cDuration();
        int passed = 0;
        const auto send = [target, &passed](Qt::ScrollPhase phase, QPoint pixels) {
            const QPointF at(4, 4);
            QWheelEvent event(
                at, target->mapToGlobal(at), pixels, pixels * 2, Qt::NoButton, Qt::NoModifier, phase, false);
            // A new event counts as accepted in Qt. Cleared here, it is accepted afterwards if the
            // target or its host took it, and `passed` counts the rest.
            event.setAccepted(false);
            QCoreApplication::sendEvent(target, &event);
            passed += event.isAccepted() ? 0 : 1;
        };
        if (phases)
            send(Qt::ScrollBegin, {});
        // The beginning alone changes nothing.
        QCOMPARE(work->cDuration(), startDuration);
        for (const QPoint &step : travel)
            send(phases ? Qt::ScrollUpdate : Qt::NoScrollPhase, step);
        if (phases)
            send(Qt::ScrollEnd, {});
        QCOMPARE(passed > 0, passedOn);
        if (control == u"date") {
            // The picker holds local time; compared in UTC, 11:00 has to have moved by the whole
            // minutes of the row.
            QCOMPARE(picker.dateTime().toUTC(), at(11, 0).addSecs(60 * minutes));
            QCOMPARE(picked.isEmpty(), minutes == 0);
        } else if (control == u"duration") {
            QCOMPARE(work->cDuration(), minutes == 0 ? startDuration : 1800.0f + 60.0f * float(minutes));
            QCOMPARE(work->startDate(), at(10, 0));
        } else {
            QCOMPARE(work->startDate(), at(10, 0));
        }
    }

    void swipesOnTheDurationChangeWholeMinutes()
    {
        TimeRecordMO *work = record(at(10, 0), 1800);
        work->setDateEditMode(TimeRecordMO::DateEditMode::End);
        TimeSliderTextField field;
        field.setTimeRecord(work);
        // One gesture step with pixel travel and no phase. The result says whether the field kept
        // the event.
        const auto wheel = [&field](QPoint pixels) {
            QWheelEvent event(QPointF(5, 5), field.mapToGlobal(QPointF(5, 5)), pixels, pixels * 2, Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&field, &event);
            return event.isAccepted();
        };
        // 20 pixels are 10 minutes, 600 seconds. The start stays although the end is the anchor.
        QVERIFY(wheel(QPoint(20, 0)));
        QCOMPARE(work->cDuration(), 1800.0f + 600.0f);
        QCOMPARE(work->startDate(), at(10, 0));
        // A vertical scroll is left to the list.
        m_store->env().advance(1);
        // The clock was moved before this, which ends the first gesture; a vertical step inside a
        // running sideways one would prove nothing about vertical scrolling.
        QVERIFY(!wheel(QPoint(0, 20)));
        QCOMPARE(work->cDuration(), 2400.0f);
        // A counting work-time's times do not change; the swipe goes no further.
        work->setCState(TimeRecordMO::WorkTimeState::Counting);
        const QDateTime start = work->startDate();
        QVERIFY(wheel(QPoint(40, 0)));
        QCOMPARE(work->startDate(), start);
    }

    // The row's adjust popover stays with its row in the real list: it follows the row when a
    // new one comes in above or the window moves, and closes when its row leaves the list or the
    // view, so that it never sits over another work-time.
    void adjustPopoverFollowsItsRowOrCloses()
    {
        TimeRecordMO *first = record(at(9, 0), 600);
        TimeRecordMO *mine = record(at(10, 0), 1800);
        TimeRecordMO *started = record(at(11, 0), 60);
        ListTableModel model;
        model.setRows({ first, mine });
        ListTableView view;
        view.setModel(&model);
        view.resize(360, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        ListDurationSwipe swipe;
        swipe.install();
        // Aims 50 pixels from the right edge of a row, which lies on the duration field of the
        // list.
        const auto fieldCentre = [&view, &model](int row) {
            const QRect rect = view.visualRect(model.index(row));
            return QPoint(rect.right() - 50, rect.center().y());
        };
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, fieldCentre(1));
        QVERIFY(swipe.adjustPopover());
        QCOMPARE(swipe.timeRecord(), mine);
        const QPoint opened = swipe.adjustPopover()->pos();

        // A work-time starts: its row comes in at the top and pushes the others down.
        model.setRows({ started, first, mine });
        // repaint() paints at once instead of in a later turn, so the popover's new place can be
        // checked on the lines that follow.
        view.viewport()->repaint();
        QVERIFY(swipe.adjustPopover());
        // The distance between two rows, taken from the view, as the work-time's row moved down by
        // exactly one place.
        const int shift = view.visualRect(model.index(2)).top() - view.visualRect(model.index(1)).top();
        QCOMPARE(swipe.adjustPopover()->pos(), opened + QPoint(0, shift));

        // The window moves.
        const QPoint before = swipe.adjustPopover()->pos();
        view.move(view.pos() + QPoint(30, 20));
        // The pointer is asked again on each try, because a popover that closed in the meantime
        // would be null; the move is given time to arrive through the event loop.
        QTRY_COMPARE(swipe.adjustPopover() ? swipe.adjustPopover()->pos() : QPoint(), before + QPoint(30, 20));

        // Scrolled out of view, or gone from the list: the popover closes.
        view.resize(360, view.visualRect(model.index(1)).bottom());
        // The view now ends with its second row, so the third, which is this work-time's, is no
        // longer visible.
        view.viewport()->repaint();
        QVERIFY(!swipe.adjustPopover());
        view.resize(360, 200);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, fieldCentre(2));
        QCOMPARE(swipe.timeRecord(), mine);
        model.setRows({ started, first });
        view.viewport()->repaint();
        QVERIFY(!swipe.adjustPopover());
    }

    void rowDurationSwipesOnlyWhileItsPopoverIsOpen()
    {
        TimeRecordMO *work = record(at(10, 0), 1800);
        FakeListViewport list;
        list.resize(300, 40);
        list.show();
        // Given the two functions, the swipe finds rows in this plain widget: one leads from a
        // position to a work-time, the other from the work-time back to its field.
        ListDurationSwipe swipe(oneRowLocator(&list, work), oneRowField(&list, work));
        swipe.install();
        const auto scroll = [&list](QPoint at, QPoint pixels) {
            QWheelEvent event(
                at, list.mapToGlobal(at), pixels, pixels * 2, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            // Sent to the list itself; what install() set up has to take it before the viewport
            // counts it in `scrolls`.
            QApplication::sendEvent(&list, &event);
        };

        // Closed: the swipe scrolls the list and changes nothing.
        scroll(QPoint(250, 20), QPoint(20, 0));
        QCOMPARE(list.scrolls, 1);
        QCOMPARE(work->cDuration(), 1800.0f);

        QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(250, 20));
        QVERIFY(swipe.adjustPopover());
        QVERIFY(swipe.adjustPopover()->isVisible());
        // Sets the end as the anchor from within the popover. The swipe after it still keeps the
        // start, at 10:00.
        swipe.adjustPopover()->endModeAction();
        QCOMPARE(work->dateEditMode(), TimeRecordMO::DateEditMode::End);
        scroll(QPoint(250, 20), QPoint(20, 0));
        // 20 pixels over the field are 10 minutes now, where the same scroll changed nothing while
        // the popover was closed.
        QCOMPARE(work->cDuration(), 2400.0f);
        QCOMPARE(work->startDate(), at(10, 0));
        QCOMPARE(list.scrolls, 1);
        m_store->env().advance(1);
        // Vertical, and scrolling beside the field, still reach the list.
        scroll(QPoint(250, 20), QPoint(0, 20));
        // x 50 is left of the field, which starts at 200. With the vertical scroll just before,
        // the count goes from 1 to 3.
        scroll(QPoint(50, 20), QPoint(20, 0));
        QCOMPARE(list.scrolls, 3);
        QCOMPARE(work->cDuration(), 2400.0f);

        // A counting work-time's times do not change, and the swipe does not go to the list.
        work->setCState(TimeRecordMO::WorkTimeState::Counting);
        const QDateTime start = work->startDate();
        scroll(QPoint(250, 20), QPoint(40, 0));
        QCOMPARE(work->startDate(), start);
        QCOMPARE(list.scrolls, 3);
        work->setCState(TimeRecordMO::WorkTimeState::Stopped);

        // A click elsewhere closes the popover; swipes scroll again.
        QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(50, 20));
        QVERIFY(!swipe.adjustPopover());
        scroll(QPoint(250, 20), QPoint(20, 0));
        QCOMPARE(list.scrolls, 4);
    }

    // While a row's adjust popover is open, sideways scrolling over its duration field belongs
    // to the field: none of it reaches the list, whose own sideways gesture would start counting.
    void sidewaysScrollingOverAnOpenFieldStaysThere_data()
    {
        QTest::addColumn<QPoint>("pixels");
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("reachesList");
        QTest::addColumn<float>("seconds");
        // This wheel has an angle but no pixels, so the length does not change; still the list
        // must not see it.
        QTest::newRow("a sideways mouse wheel")
            << QPoint() << QPoint(120, 0) << int(Qt::NoScrollPhase) << false << 1800.0f;
        // The first of the five steps is a begin without travel, so four steps of 20 pixels count:
        // 80 pixels, 40 minutes, 1800 + 2400 = 4200 seconds.
        QTest::newRow("a touchpad swipe")
            << QPoint(20, 0) << QPoint(40, 0) << int(Qt::ScrollUpdate) << false << 4200.0f;
        QTest::newRow("a vertical mouse wheel")
            << QPoint() << QPoint(0, 120) << int(Qt::NoScrollPhase) << true << 1800.0f;
        QTest::newRow("a vertical touchpad scroll")
            << QPoint(0, 20) << QPoint(0, 40) << int(Qt::ScrollUpdate) << true << 1800.0f;
    }

    void sidewaysScrollingOverAnOpenFieldStaysThere()
    {
        QFETCH(QPoint, pixels);
        QFETCH(QPoint, angle);
        QFETCH(int, phase);
        QFETCH(bool, reachesList);
        QFETCH(float, seconds);
        TimeRecordMO *work = record(at(10, 0), 1800);
        work->setDateEditMode(TimeRecordMO::DateEditMode::End);
        FakeListViewport list;
        list.resize(300, 40);
        list.show();
        ListDurationSwipe swipe(oneRowLocator(&list, work), oneRowField(&list, work));
        swipe.install();
        QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(250, 20));
        QVERIFY(swipe.adjustPopover());
        const QPoint spot(250, 20);
        // Five steps of one gesture, as the window system delivers them.
        for (int step = 0; step < 5; ++step) {
            // Without phases all steps are alike. A touchpad gesture begins with ScrollBegin and
            // goes on with the phase of the row.
            const Qt::ScrollPhase stepPhase = phase == Qt::NoScrollPhase ? Qt::NoScrollPhase
                : step == 0                                              ? Qt::ScrollBegin
                                                                         : Qt::ScrollPhase(phase);
            QWheelEvent event(spot, list.mapToGlobal(spot), stepPhase == Qt::ScrollBegin ? QPoint() : pixels, angle,
                Qt::NoButton, Qt::NoModifier, stepPhase, false);
            QApplication::sendEvent(&list, &event);
        }
        // Asks for more than zero rather than five: for a scroll that belongs to the list it
        // matters that it arrives, not how many of the steps do.
        QCOMPARE(list.scrolls > 0, reachesList);
        QCOMPARE(work->cDuration(), seconds);
        QCOMPARE(work->startDate(), at(10, 0));
    }

    void reminderActionsActOnTheItem_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("deletes");
        QTest::addColumn<bool>("closes");
        QTest::newRow("complete") << u"complete"_qs << true << true;
        QTest::newRow("show") << u"show"_qs << true << true;
        QTest::newRow("delete") << u"delete"_qs << true << true;
        QTest::newRow("failed delete") << u"delete"_qs << false << false;
    }

    void reminderActionsActOnTheItem()
    {
        QFETCH(QString, action);
        QFETCH(bool, deletes);
        QFETCH(bool, closes);
        FakeReminderItem item;
        item.deletes = deletes;
        m_host = std::make_unique<QWidget>();
        m_host->show();
        m_popover = new ListInfoPopover(m_host.get());
        // The item is no model object: a QObject with the reminder interface is enough for the
        // factory to make an addition inspector of the reminder kind.
        auto inspector = qobject_cast<AdditionInfoViewController *>(InspectorFactory::makeInspector(&item, m_popover));
        QVERIFY(inspector);
        QCOMPARE(inspector->kind(), AdditionDetail::Kind::Reminder);
        m_popover->setContent(inspector);
        m_popover->showRelativeTo(QRect(0, 0, 200, 30));
        QCOMPARE(inspector->titleInfoViewController()->resizingTextView()->text(), u"Call the bank"_qs);
        // Typing goes to the item; the header above follows the title as typed.
        QTest::keyClicks(inspector->noteViewController()->resizingTextView(), QStringLiteral("ask for Anna"));
        QCOMPARE(item.notes(), u"ask for Anna"_qs);
        ResizingTextView *title = inspector->titleInfoViewController()->resizingTextView();
        title->moveCursor(QTextCursor::End);
        QTest::keyClicks(title, u" today"_qs);
        QCOMPARE(item.title(), u"Call the bank today"_qs);
        QCOMPARE(inspector->actionViewController()->titleLabel()->text(), u"Call the bank today"_qs);

        // The calendar pop-up offers the sources' calendars; source titles cannot be chosen.
        QComboBox *calendars = inspector->calendarInfoViewController()->popupButton();
        QCOMPARE(calendars->count(), 3);
        QCOMPARE(calendars->currentText(), u"Office"_qs);
        QVERIFY(calendars->isEnabled());
        // Emits the signal that a choice by the user gives; index 2 is Home.
        calendars->activated(2);
        // takeLast() also removes the entry, so that the check of `calls` further down finds the
        // action alone.
        QCOMPARE(item.calls.takeLast(), u"calendar home"_qs);

        AdditionActionInfoViewController *section = inspector->actionViewController();
        if (action == u"complete")
            section->completeAction();
        else if (action == u"show")
            section->showAction();
        else
            section->deleteAction();
        QCOMPARE(item.calls, QStringList { action });
        // Failure keeps the popover open so that the message in the section can be read.
        QCOMPARE(m_popover->isVisible(), !closes);
        QCOMPARE(section->messageLabel()->isVisible(), !closes);
        if (!closes)
            QCOMPARE(section->messageLabel()->text(), u"The reminder could not be deleted."_qs);
        // The item turns invalid after a delete that worked. Complete and show close the popover
        // too but leave the reminder there.
        QCOMPARE(inspector->validItem(), !(action == u"delete" && deletes));
        // Addition inspectors leave the notices to the item's source.
        QCOMPARE(m_modelChanged, 0);
    }

    // A nearby place's row of the search opens the place's inspector: its place section.
    void placeRowOpensThePlacesInspector()
    {
        Placemark mark;
        mark.name = u"Stephansplatz 1"_qs;
        // The name is in the address as well, yet the field shows locality and country alone.
        mark.addressDictionary
            = { { u"Name"_qs, mark.name }, { u"Locality"_qs, u"Wien"_qs }, { u"Country"_qs, u"Austria"_qs } };
        mark.location = { 48.2, 16.37 };
        LocationItem place(mark);
        m_host = std::make_unique<QWidget>();
        auto inspector
            = qobject_cast<AdditionInfoViewController *>(InspectorFactory::makeInspector(&place, m_host.get()));
        QVERIFY(inspector);
        QCOMPARE(inspector->kind(), AdditionDetail::Kind::Location);
        QVERIFY(inspector->locationInfoViewController());
        QCOMPARE(inspector->locationInfoViewController()->locationTextField()->text(), u"Wien, Austria"_qs);
    }

    void goneReminderShowsItsSnapshotReadOnly()
    {
        TimeRecordMO *work = record(at(10, 30), 1800);
        auto reminder = context()->insertNewObject<AdditionReminderMO>(AdditionReminderMO::EntityName);
        // The copy the record keeps of the reminder. It has no notes, and no live reminder stands
        // behind it, so the inspector shows these texts and locks the fields.
        reminder->setSnapshot({ { u"title"_qs, u"Pay invoice"_qs }, { u"calendarTitle"_qs, u"Office"_qs } });
        work->addAdditionsObject(reminder);
        TimeRecordInfoViewController *inspector = showInspector(work);
        QVERIFY(!inspector->validReminder());
        AdditionActionInfoViewController *section = inspector->reminderViewController();
        QVERIFY(inspector->handleMousePress(section->mapToGlobal(QPoint(8, 8))));
        const QList<InfoSection *> details = inspector->currentDetailViewArray();
        // No notes to show: title, priority, calendar.
        QCOMPARE(details.size(), 3);
        auto *title = qobject_cast<TitleInfoViewController *>(details.at(0));
        QVERIFY(title);
        QCOMPARE(title->resizingTextView()->text(), u"Pay invoice"_qs);
        QVERIFY(title->resizingTextView()->isReadOnly());
        QCOMPARE(title->backgroundMode(), InfoSection::BackgroundMode::BottomLine);
        auto *calendar = qobject_cast<CalendarInfoViewController *>(details.at(2));
        QVERIFY(calendar);
        QCOMPARE(calendar->popupButton()->currentText(), u"Office"_qs);
        QVERIFY(!calendar->popupButton()->isEnabled());
        // Deleting a gone reminder fails and says so; the inspector stays.
        section->deleteAction();
        QVERIFY(m_popover->isVisible());
        QVERIFY(section->messageLabel()->isVisible());

        // Another section takes the details away again.
        inspector->handleMousePress(centreOf(inspector->titleInfoViewController()));
        QVERIFY(inspector->currentDetailViewArray().isEmpty());
    }

    // A work-time counted on a to-do: the inspector opens at once with what the record last
    // saw, read-only, and shows the to-do's own title and notes when the to-do manager answers;
    // typing then renames the to-do there, and the complete segment completes it.
    void workTimesToDoSectionActsOnTheToDo()
    {
        auto source = std::make_shared<FakeThingsSource>();
        ThingsSourceInterface::setShared(source);
        TimeRecordMO *work = record(at(10, 30), 1800);
        auto things = context()->insertNewObject<AdditionThingsMO>(AdditionThingsMO::EntityName);
        // The identifier of the fake's to-do, which find() will match; the display string below is
        // the older name shown until the answer is in.
        things->setIdentGlobal(u"t1"_qs);
        things->setPersistentDisplayString(u"Pricing"_qs);
        work->addAdditionsObject(things);
        TimeRecordInfoViewController *inspector = showInspector(work);
        AdditionActionInfoViewController *section = inspector->thingsInfoViewController();
        QVERIFY(section);
        QCOMPARE(section->titleLabel()->text(), u"Pricing"_qs);
        QVERIFY(inspector->handleMousePress(section->mapToGlobal(QPoint(8, 8))));
        // Collects the title and note views anew on each call, since the details may be replaced
        // when the answer comes; other sections are passed over.
        auto detailTexts = [inspector] {
            QList<ResizingTextView *> views;
            for (InfoSection *detail : inspector->currentDetailViewArray()) {
                if (auto *title = qobject_cast<TitleInfoViewController *>(detail))
                    views.append(title->resizingTextView());
                else if (auto *notes = qobject_cast<NoteInfoViewController *>(detail))
                    views.append(notes->resizingTextView());
            }
            return views;
        };
        QCOMPARE(detailTexts().size(), 2);
        QCOMPARE(detailTexts().at(0)->text(), u"Pricing"_qs);
        // Read-only until the to-do is known: there is nothing yet that typing could rename.
        QVERIFY(detailTexts().at(0)->isReadOnly());

        // From here the section shows the to-do's own texts and lets them be edited. Up to this
        // line the request was open.
        source->answer();
        QCOMPARE(section->titleLabel()->text(), u"Write the pricing page"_qs);
        const QList<ResizingTextView *> details = detailTexts();
        QCOMPARE(details.size(), 2);
        ResizingTextView *title = details.at(0);
        QCOMPARE(title->text(), u"Write the pricing page"_qs);
        QCOMPARE(details.at(1)->text(), u"two tiers"_qs);
        QVERIFY(!title->isReadOnly());
        title->moveCursor(QTextCursor::End);
        QTest::keyClicks(title, u" now"_qs);
        // The typed text went on to updateTitleForItem(), which replaced the fake's record.
        QCOMPARE(source->toDo.value(u"itemName"_qs).toString(), u"Write the pricing page now"_qs);
        QCOMPARE(section->titleLabel()->text(), u"Write the pricing page now"_qs);

        section->completeAction();
        QCOMPARE(source->calls.last(), u"complete t1"_qs);
        QVERIFY(!m_popover->isVisible());
        // The whole run got by on the request with a handler; not once did the inspector wait for
        // a read.
        QCOMPARE(source->waitingReads, 0);
    }

    void archivingAContextClosesItsInspector()
    {
        auto writing = context()->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName);
        writing->setTitle(QStringLiteral("Writing"));
        QVERIFY(writing->favorite());
        m_host = std::make_unique<QWidget>();
        m_host->show();
        m_popover = new ListInfoPopover(m_host.get());
        auto inspector
            = qobject_cast<AdditionInfoViewController *>(InspectorFactory::makeInspector(writing, m_popover));
        m_popover->setContent(inspector);
        m_popover->showRelativeTo(QRect(0, 0, 200, 30));
        QVERIFY(inspector->noteViewController()->bottomMode());
        // Typed without placing the cursor first; it stands at the end of the title, so " books"
        // follows "Writing".
        QTest::keyClicks(inspector->titleInfoViewController()->resizingTextView(), QStringLiteral(" books"));
        QCOMPARE(writing->title(), u"Writing books"_qs);
        inspector->contextViewController()->archiveAction();
        QVERIFY(!writing->favorite());
        QVERIFY(!m_popover->isVisible());
        // A context is an object of the model, and its inspector posts the change once on closing;
        // the reminder inspectors above post none.
        QCOMPARE(m_modelChanged, 1);
    }
};

// Makes a full QApplication, as widgets, popups and focus need one.
QTEST_MAIN(InspectorWidgetTest)
#include "InspectorWidgetTest.moc"
