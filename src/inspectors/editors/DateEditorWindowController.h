#pragma once

#include "inspectors/editors/FloatingEditorWindow.h"

class ManagedObject;
class QCalendarWidget;
class QDateTimeEdit;

// The floating date editor: a textual and a graphical picker of one date of a record. A picked
// date goes through the record's validation before it is set (a work-time's start stays
// between its neighbours and not after now), and the pickers take their limits from the
// record's bounds of that date, read again after every edit.
class DateEditorWindowController : public FloatingEditorWindow {
    Q_OBJECT

public:
    static DateEditorWindowController *sharedWindowController();
    // Takes the shared one down (at quit, while the application exists).
    static void releaseSharedWindowController();

    // `minKeyPath`/`maxKeyPath`: keys of the record that answer the bounds; empty for none.
    void presentForControl(QWidget *control, ManagedObject *object, const QString &keyPath, const QString &minKeyPath,
        const QString &maxKeyPath, const QPointF &offset);

    QDateTimeEdit *textualDatePicker() const { return m_textual; }
    QCalendarWidget *grapicalDatePicker() const { return m_graphical; }
    ManagedObject *represendetObject() const;
    QString keyPath() const { return m_keyPath; }
    // Sets the date as a pick of the user would.
    void pickDate(const QDateTime &date);

protected:
    void unbind() override;

private:
    DateEditorWindowController();
    void refresh();

    QDateTimeEdit *m_textual = nullptr;
    QCalendarWidget *m_graphical = nullptr;
    QPointer<ManagedObject> m_object;
    QString m_keyPath;
    QString m_minKeyPath;
    QString m_maxKeyPath;
    bool m_refreshing = false;
};
