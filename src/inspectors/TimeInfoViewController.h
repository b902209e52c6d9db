#pragma once

#include "inspectors/ShortDetailsInfoSection.h"

class QPushButton;
class TimeRecordMO;
class TimeSliderTextField;

// The times of a work-time: short, its day and times; expanded, the start and end (each
// opening the date editor), the duration (opening the duration editor, and swiped in whole
// minutes) and the two anchor buttons that choose what an edit of the start or the end keeps.
// The chosen anchor's field changes the length and keeps the other end ("⇤" or "⇥"); the other
// field moves the whole work-time ("⇆"). Their tips, and the duration's, say what each edit keeps.
class TimeInfoViewController : public ShortDetailsInfoSection {
    Q_OBJECT

public:
    explicit TimeInfoViewController(InfoPopoverContainer *container, QWidget *parent = nullptr);

    void setTimeRecord(TimeRecordMO *record) override;

    QPushButton *startButton() const { return m_start; }
    QPushButton *endButton() const { return m_end; }
    TimeSliderTextField *durationTextField() const { return m_duration; }
    QPushButton *startModeButton() const { return m_startMode; }
    QPushButton *endModeButton() const { return m_endMode; }

    void dateStartAction();
    void dateEndAction();
    void durationAction();
    void startModeAction();
    void endModeAction();
    // The duration editor's x offset for the hours shown, so its fields lie over the digits.
    static double durationEditorOffsetX(int hours);

protected:
    void refresh() override;
    QList<FloatingEditorWindow *> editors() const override;

private:
    // Opens the date editor on the record's `key`, bounded by its `key`Min and `key`Max.
    void presentDateEditor(QPushButton *control, const QString &key, const QPointF &offset);
    QPushButton *m_start = nullptr;
    QPushButton *m_end = nullptr;
    TimeSliderTextField *m_duration = nullptr;
    QPushButton *m_startMode = nullptr;
    QPushButton *m_endMode = nullptr;
};
