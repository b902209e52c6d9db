#pragma once

#include "journal/JournalPopover.h"

#include <QList>

class JournalListInterface;
class ReportDetailViewController;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

// The settings popover's widgets; every control passes its change to the controller.
class ReportDetailView : public JournalPopover {
    Q_OBJECT

public:
    ReportDetailView(JournalListInterface *list, QWidget *anchor);

    ReportDetailViewController *controller() const { return m_controller; }
    // Shows the report's values in the controls.
    void refresh();

private:
    void syncSegments();
    // Opens the date editor for the range's start or end at `control`, or closes it.
    enum class RangeEnd { Start, End };
    void toggleDateEditor(QPushButton *control, RangeEnd end);

    ReportDetailViewController *m_controller = nullptr;
    QLineEdit *m_title = nullptr;
    QList<QToolButton *> m_segments;
    QPushButton *m_from = nullptr;
    QPushButton *m_to = nullptr;
    QComboBox *m_groupBy = nullptr;
    QCheckBox *m_combineTimelines = nullptr;
    QCheckBox *m_combineAdditions = nullptr;
    QComboBox *m_billing = nullptr;
    QComboBox *m_timeline = nullptr;
    bool m_syncing = false;
};
