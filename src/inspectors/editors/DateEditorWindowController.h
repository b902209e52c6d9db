#pragma once

#include "inspectors/editors/FloatingEditorWindow.h"

#include <QDateTime>

#include <functional>

class ManagedObject;
class QCalendarWidget;
class QDateTimeEdit;
class SlideDatePicker;

// The floating date editor: a textual and a graphical picker of one date of a record. Typing in
// the textual picker is written when the user commits it (Return, Escape, leaving the editor or
// a pause in typing), never keystroke by keystroke; a picked day is written at once. What is
// written goes through the record's validation (a work-time's start stays between its
// neighbours and not after now); when the record keeps another date, the pickers show it and a
// note beside the field, or beside the control once the editor has closed, says why.
class DateEditorWindowController : public FloatingEditorWindow {
    Q_OBJECT

public:
    // Seconds without a keystroke after which typing is written.
    static constexpr double PauseSeconds = 1.5;

    // What the editor edits: how it reads the date and its bounds (invalid: open), and how it
    // writes a date, answering why the date kept differs from it (empty when it does not).
    struct Target {
        QPointer<QObject> object;
        std::function<QDateTime()> value;
        std::function<QDateTime()> minimum;
        std::function<QDateTime()> maximum;
        std::function<QString(const QDateTime &)> write;
        // The textual picker's display format; empty: the inspector's day and time.
        QString displayFormat;
    };

    static DateEditorWindowController *sharedWindowController();
    // Takes the shared one down (at quit, while the application exists).
    static void releaseSharedWindowController();

    // `minKeyPath`/`maxKeyPath`: keys of the record that answer the bounds; empty for none.
    void presentForControl(QWidget *control, ManagedObject *object, const QString &keyPath, const QString &minKeyPath,
        const QString &maxKeyPath, const QPointF &offset);
    // `keyPath` names what is edited, for callers that toggle the editor per control.
    void presentForControl(QWidget *control, Target target, const QString &keyPath, const QPointF &offset);

    // Swiped sideways, its date moves in whole minutes.
    SlideDatePicker *textualDatePicker() const { return m_textual; }
    QCalendarWidget *grapicalDatePicker() const { return m_graphical; }
    QObject *represendetObject() const;
    QString keyPath() const { return m_keyPath; }
    // Writes the date as a pick of the user would.
    void pickDate(const QDateTime &date);

protected:
    void commitEditing() override;
    void unbind() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DateEditorWindowController();
    void refresh();
    void commitTyping();

    SlideDatePicker *m_textual = nullptr;
    QCalendarWidget *m_graphical = nullptr;
    Target m_target;
    QString m_keyPath;
    bool m_refreshing = false;
    bool m_typing = false;
};
