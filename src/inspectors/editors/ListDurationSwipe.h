#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QWidget;
class SwipeTracker;
class TimeRecordDurationAdjustViewController;
class TimeRecordMO;

// The duration field of the main list's work-time rows as a swipe control: a click on it opens
// the row's adjust popover, and while that is open a horizontal two-finger swipe over the field
// changes the work-time's duration in whole minutes (through its validation and end anchor).
// Vertical scrolling, and any scrolling elsewhere, still reaches the list; a counting
// work-time's times do not change. A click anywhere else or Escape closes the popover. The
// popover stays with its row: whenever the list draws anew or its window moves, it moves to the
// row's field, or closes when the row has left the list or the visible part of it.
class ListDurationSwipe : public QObject {
    Q_OBJECT

public:
    // Where a point of a list's viewport lies: the work-time of the row whose duration field
    // holds the point, and that field in viewport coordinates; no work-time elsewhere.
    struct Hit {
        TimeRecordMO *record = nullptr;
        QRect field;
    };
    using Locator = std::function<Hit(QWidget *viewport, const QPoint &position)>;
    // Where the work-time's duration field lies now in the viewport; nothing when the work-time
    // has no row there, or its field is not wholly in view.
    using FieldOf = std::function<std::optional<QRect>(QWidget *viewport, const TimeRecordMO *record)>;

    // `locator` and `fieldOf` empty: the main list's rows.
    explicit ListDurationSwipe(Locator locator = {}, FieldOf fieldOf = {}, QObject *parent = nullptr);
    ~ListDurationSwipe() override;

    // Watches the application's events; the shell installs one for the run.
    void install();

    TimeRecordDurationAdjustViewController *adjustPopover() const;
    TimeRecordMO *timeRecord() const;
    void closePopover();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openPopover(QWidget *viewport, const Hit &hit);
    void placePopover();
    // Moves the popover to its row's field, or closes it when the row is gone or out of view.
    void followRow();

    Locator m_locator;
    FieldOf m_fieldOf;
    QPointer<QWidget> m_viewport;
    QPointer<TimeRecordMO> m_record;
    QRect m_field;
    QPointer<TimeRecordDurationAdjustViewController> m_popover;
    SwipeTracker *m_tracker = nullptr;
};
