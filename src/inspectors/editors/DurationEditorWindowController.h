#pragma once

#include "inspectors/editors/DurationParts.h"
#include "inspectors/editors/FloatingEditorWindow.h"

class QLineEdit;
class TimeRecordMO;

// The floating duration editor: hours, minutes and seconds of a stopped work-time in three
// fields and one stepper for the field in focus. Every edit keeps the work-time's start (the
// end anchor buttons of the time section do not apply here) and stays within the limits of
// DurationParts. A field that takes the focus is selected whole; Left and Right cycle through
// the fields; Up and Down step the focused part and carry into the others.
class DurationEditorWindowController : public FloatingEditorWindow {
    Q_OBJECT

public:
    using Part = DurationParts::Part;

    static DurationEditorWindowController *sharedWindowController();
    // Takes the shared one down (at quit, while the application exists).
    static void releaseSharedWindowController();

    void presentForControl(QWidget *control, TimeRecordMO *record, const QPointF &offset);

    QLineEdit *hours() const { return m_fields[0]; }
    QLineEdit *minutes() const { return m_fields[1]; }
    QLineEdit *seconds() const { return m_fields[2]; }
    QLineEdit *field(Part part) const { return m_fields[int(part)]; }
    TimeRecordMO *represendetObject() const;
    // The part the stepper steps: the one that last took the focus.
    Part stepperPart() const { return m_stepperPart; }
    // The stepper's arrows: the part alone, wrapping minutes and seconds between 59 and 0.
    void stepperStep(int delta);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void commitEditing() override;
    void unbind() override;

private:
    DurationEditorWindowController();
    void refresh();
    void commitField(Part part);
    void focusField(Part part);
    Part partOf(const QObject *field) const;

    QLineEdit *m_fields[3] = {};
    QPointer<TimeRecordMO> m_record;
    Part m_stepperPart = Part::Hours;
    bool m_refreshing = false;
};
