#pragma once

#include <QFrame>
#include <QPointer>

class QPushButton;
class TimeRecordMO;

// The small adjust popover of a row's duration: two buttons choose which end of the work-time
// a change of its duration keeps. It takes no keyboard and grabs no pointer, so that scrolling
// still reaches the list beneath while it is open.
class TimeRecordDurationAdjustViewController : public QFrame {
    Q_OBJECT

public:
    explicit TimeRecordDurationAdjustViewController(TimeRecordMO *record, QWidget *parent = nullptr);

    TimeRecordMO *timeRecord() const;
    QPushButton *startModeButton() const { return m_startMode; }
    QPushButton *endModeButton() const { return m_endMode; }
    void startModeAction();
    void endModeAction();

Q_SIGNALS:
    void closed();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();

    QPointer<TimeRecordMO> m_record;
    QPushButton *m_startMode = nullptr;
    QPushButton *m_endMode = nullptr;
};
