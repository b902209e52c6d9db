/*
 * Ties the text of a line edit to one key of a model and checks what passes in each direction. A
 * source joins the model, its change signal, the key and a getter; bind() applies the current
 * value and then follows the signal. With a write-back function, edits go from the field through
 * the validator to the model. The remaining tests cover how a binding ends: replaced, unbound, or
 * with either object destroyed.
 */
#include "widgets/Binding.h"
#include "KeyValueModel.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class BindingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void appliesChangesOfItsKeyOnly();
    void bindingAgainReplacesTheEarlierBinding();
    void endsWhenEitherSideIsDestroyed_data();
    void endsWhenEitherSideIsDestroyed();
    void writesBackOnlyWhenAskedAndValid_data();
    void writesBackOnlyWhenAskedAndValid();
    void refusesASignalWithoutAKey();
};

namespace {
const QString kTitle = QStringLiteral("title");

// The getter holds a plain pointer to the model, so it must not be called once the model is gone.
Binding::Source titleOf(KeyValueModel *model)
{
    return Binding::Source::of(
        model, &KeyValueModel::valueChanged, kTitle, [model](const QString &key) { return model->value(key); });
}
} // namespace

void BindingTest::appliesChangesOfItsKeyOnly()
{
    KeyValueModel model;
    // Set before binding, so the field can only get it from the initial transfer and not from a
    // change signal.
    model.setValue(kTitle, u"first"_qs);
    QLineEdit edit;
    QVERIFY(Binding::bind(&edit, "text", titleOf(&model)));
    QCOMPARE(edit.text(), u"first"_qs);

    // The signal fires for this key too; the binding has to compare the key it carries with its
    // own.
    model.setValue(u"other"_qs, u"ignored"_qs);
    QCOMPARE(edit.text(), u"first"_qs);
    model.setValue(kTitle, u"second"_qs);
    QCOMPARE(edit.text(), u"second"_qs);

    QLineEdit later;
    later.setText(u"own"_qs);
    QVERIFY(Binding::bind(&later, "text", titleOf(&model), Binding::InitialValue::Skip));
    QCOMPARE(later.text(), u"own"_qs);
}

void BindingTest::bindingAgainReplacesTheEarlierBinding()
{
    KeyValueModel first;
    KeyValueModel second;
    QLineEdit edit;
    Binding::bind(&edit, "text", titleOf(&first));
    Binding *binding = Binding::bind(&edit, "text", titleOf(&second));

    first.setValue(kTitle, u"from first"_qs);
    // The second model has no title yet, so the field is empty, and the change in the first model
    // no longer arrives.
    QCOMPARE(edit.text(), QString());
    second.setValue(kTitle, u"from second"_qs);
    QCOMPARE(edit.text(), u"from second"_qs);
    // The replaced binding has to be gone at once, not left as a second child of the field.
    QCOMPARE(edit.findChildren<Binding *>().size(), 1);
    QCOMPARE(Binding::bindingFor(&edit, "text"), binding);
    QCOMPARE(binding->observedObject(), &second);

    // Ends the updates but leaves the last text in the field.
    Binding::unbind(&edit, "text");
    second.setValue(kTitle, u"after unbinding"_qs);
    QCOMPARE(edit.text(), u"from second"_qs);
    QVERIFY(!Binding::bindingFor(&edit, "text"));
}

void BindingTest::endsWhenEitherSideIsDestroyed_data()
{
    QTest::addColumn<bool>("destroyModel");
    QTest::newRow("observed object destroyed") << true;
    QTest::newRow("target destroyed") << false;
}

void BindingTest::endsWhenEitherSideIsDestroyed()
{
    QFETCH(bool, destroyModel);
    auto model = std::make_unique<KeyValueModel>();
    auto edit = std::make_unique<QLineEdit>();
    Binding::bind(edit.get(), "text", titleOf(model.get()));

    if (destroyModel) {
        model.reset();
        // The lookup has to fail right away, even if the binding object itself is deleted later.
        QVERIFY(!Binding::bindingFor(edit.get(), "text"));
        edit->setText(u"still usable"_qs);
        // The test does not return to an event loop here, so a pending deferred deletion has to be
        // delivered by hand before the children are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(edit->findChildren<Binding *>().isEmpty());
    } else {
        edit.reset();
        model->setValue(kTitle, u"nobody listens"_qs); // must not reach the destroyed field
    }
}

void BindingTest::writesBackOnlyWhenAskedAndValid_data()
{
    QTest::addColumn<bool>("writeBack");
    QTest::addColumn<bool>("validatorAccepts");
    QTest::addColumn<QString>("modelAfterEdit");
    QTest::addColumn<QString>("fieldAfterEdit");

    // Without write-back the two sides may differ: the field keeps the typed text and the model
    // its stored value.
    QTest::newRow("no write-back") << false << true << u"stored"_qs << u"typed"_qs;
    QTest::newRow("valid value written") << true << true << u"typed"_qs << u"typed"_qs;
    QTest::newRow("refused value not written, field restored") << true << false << u"stored"_qs << u"stored"_qs;
}

void BindingTest::writesBackOnlyWhenAskedAndValid()
{
    QFETCH(bool, writeBack);
    QFETCH(bool, validatorAccepts);
    QFETCH(QString, modelAfterEdit);
    QFETCH(QString, fieldAfterEdit);

    KeyValueModel model;
    model.setValue(kTitle, u"stored"_qs);
    QLineEdit edit;
    Binding::Options options;
    int writes = 0;
    // Otherwise the function stays empty, which is how a binding is told not to write back.
    if (writeBack) {
        options.writeBack = [&](const QString &key, const QVariant &value) {
            ++writes;
            // The model announces this change in turn, and the binding hears it. The count of one
            // write below shows that this does not go round in a loop.
            model.setValue(key, value);
        };
    }
    options.validate = [&](const QVariant &) { return validatorAccepts; };
    Binding::bind(&edit, "text", titleOf(&model), std::move(options));
    QCOMPARE(writes, 0); // setting the initial value is not an edit

    // setText() emits textChanged just as typing does, so the binding takes it for an edit.
    edit.setText(u"typed"_qs);
    QCOMPARE(model.value(kTitle).toString(), modelAfterEdit);
    QCOMPARE(edit.text(), fieldAfterEdit);
    QCOMPARE(writes, modelAfterEdit == u"typed"_qs ? 1 : 0);
}

void BindingTest::refusesASignalWithoutAKey()
{
    KeyValueModel model;
    QLineEdit edit;
    Binding::Source source = titleOf(&model);
    // destroyed() carries a QObject pointer and no key, so the binding could not tell which value
    // had changed.
    source.changedSignal = QMetaMethod::fromSignal(&QObject::destroyed);
    // Has to be announced before the call. The test also fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot bind"_qs));
    QVERIFY(!Binding::bind(&edit, "text", source));
}

QTEST_MAIN(BindingTest)
#include "BindingTest.moc"
