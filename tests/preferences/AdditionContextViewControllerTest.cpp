#include "preferences/AdditionContextViewController.h"

#include "additions/AdditionTypeEvent.h"
#include "additions/context/AdditionTypeContext.h"
#include "model/AdditionContextMO.h"
#include "platform/NotificationCenter.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "store/ModelNotifications.h"
#include "support/ModelStoreFixture.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>

// The contexts pane against a real store.
class AdditionContextViewControllerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ModelStoreFixture> m_store;

    AdditionContextMO *context(const QString &title)
    {
        auto *record = m_store->context()->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName);
        record->setTitle(title);
        record->setFavorite(true);
        return record;
    }

    // The fields the pane shows now (rows a rebuild replaced are gone).
    static QStringList fieldTexts(const QWidget &pane)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList texts;
        for (const QLineEdit *field : pane.findChildren<QLineEdit *>())
            texts.append(field->text());
        return texts;
    }

private Q_SLOTS:
    void init() { m_store = std::make_unique<ModelStoreFixture>(); }
    void cleanup() { m_store.reset(); }

    // Text typed into a field and not yet committed stays through any change notice; the
    // other rows take what changed elsewhere.
    void typedTextSurvivesAChangeNotice_data()
    {
        QTest::addColumn<bool>("fromCalendars");
        QTest::newRow("a calendar change") << true;
        QTest::newRow("another context renamed elsewhere") << false;
    }

    void typedTextSurvivesAChangeNotice()
    {
        QFETCH(bool, fromCalendars);
        AdditionContextMO *writing = context(u"Writing"_qs);
        AdditionContextMO *calls = context(u"Calls"_qs);
        QVERIFY(m_store->save());
        AdditionTypeContext source;
        AdditionContextViewController pane;
        pane.setAdditionType(&source);
        QCOMPARE(fieldTexts(pane), (QStringList { u"Calls"_qs, QString(), u"Writing"_qs, QString() }));

        QLineEdit *title = nullptr;
        for (QLineEdit *field : pane.findChildren<QLineEdit *>())
            if (field->text() == u"Writing")
                title = field;
        QVERIFY(title);
        title->setFocus();
        QTest::keyClicks(title, u" drafts"_qs);
        if (fromCalendars) {
            NotificationCenter::defaultCenter()->post(
                ModelNotifications::ModelChangedNotification, AdditionTypeEvent::sharedAdditionType());
        } else {
            calls->setTitle(u"Phone calls"_qs);
            QVERIFY(m_store->save());
            NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, nullptr);
        }
        const QString callsTitle = fromCalendars ? u"Calls"_qs : u"Phone calls"_qs;
        QCOMPARE(fieldTexts(pane), (QStringList { callsTitle, QString(), u"Writing drafts"_qs, QString() }));
        QCOMPARE(writing->title(), u"Writing"_qs);

        // Return commits it; later changes elsewhere show in the field again.
        QTest::keyClick(title, Qt::Key_Return);
        QCOMPARE(writing->title(), u"Writing drafts"_qs);
        writing->setTitle(u"Letters"_qs);
        QVERIFY(m_store->save());
        NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, nullptr);
        QVERIFY(fieldTexts(pane).contains(u"Letters"_qs));
    }
};

QTEST_MAIN(AdditionContextViewControllerTest)
#include "AdditionContextViewControllerTest.moc"
