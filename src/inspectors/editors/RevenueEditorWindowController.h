#pragma once

#include "inspectors/editors/FloatingEditorWindow.h"

#include <memory>

class ManagedObject;
class QLineEdit;
class RevenueAmountFormat;

// The floating revenue editor: the amount of a record (a work-time's rate or fixed amount) in
// one field formatted in the record's currency with the user's conventions, and a stepper of
// one unit. Only what the user types or steps is written; opening and closing leave the amount
// exactly as it was, whatever its size.
class RevenueEditorWindowController : public FloatingEditorWindow {
    Q_OBJECT

public:
    static RevenueEditorWindowController *sharedWindowController();
    // Takes the shared one down (at quit, while the application exists).
    static void releaseSharedWindowController();

    // `localeIdentifier` empty: the user's locale.
    void presentForControl(QWidget *control, ManagedObject *object, const QString &revenueKeyPath,
        const QString &localKeyPath, const QPointF &offset, const QString &localeIdentifier = {});

    QLineEdit *revenue() const { return m_field; }
    ManagedObject *represendetObject() const;
    const RevenueAmountFormat *revenueFormatter() const { return m_format.get(); }
    void stepperStep(int delta);

protected:
    void commitEditing() override;
    void unbind() override;

private:
    RevenueEditorWindowController();
    ~RevenueEditorWindowController() override;
    void refresh();

    QLineEdit *m_field = nullptr;
    QPointer<ManagedObject> m_object;
    QString m_keyPath;
    std::unique_ptr<RevenueAmountFormat> m_format;
    bool m_refreshing = false;
};
