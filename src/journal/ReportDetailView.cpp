/*
 * Builds the form of the report's settings and connects it to a ReportDetailViewController, which
 * holds the report. A user's change goes to the controller, which writes it to the report and
 * answers with reportDisplayChanged, and refresh then reads the values back into the controls. The
 * title is the exception: it is written here and then announced through the controller. The
 * controls show nothing of a report until the controller has one and refresh has run.
 */
#include "journal/ReportDetailView.h"

#include "inspectors/InspectorDateFormat.h"
#include "inspectors/editors/DateEditorWindowController.h"
#include "journal/ReportDetailViewController.h"
#include "model/ReportCalendar.h"
#include "model/ReportMO.h"
#include "widgets/ComboBoxPopup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeZone>
#include <QToolButton>

namespace {
// The report's own form of its dates, as the report list writes them.
const QString DateTemplate = QStringLiteral("yyyyMMdd");

// An invalid date gives an empty text, so a date button stays blank.
QString dateText(const QDateTime &date)
{
    return date.isValid() ? ReportCalendar().formatTemplate(DateTemplate, date) : QString();
}
} // namespace

// The controller is a child of the popover and is destroyed with it, so code that may outlive the
// popover has to watch it with a QPointer.
ReportDetailView::ReportDetailView(JournalListInterface *list, QWidget *anchor)
    : JournalPopover(anchor)
    , m_controller(new ReportDetailViewController(list, this))
{
    setObjectName(QStringLiteral("reportDetailPopover"));
    auto *form = new QFormLayout(this);
    form->setContentsMargins(12, 10, 12, 10);
    form->setVerticalSpacing(6);

    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("reportTitle"));
    form->addRow(tr("Title"), m_title);

    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    const QString names[] = { tr("Day"), tr("Week"), tr("Month"), tr("Year") };
    // The index of a button is its place in names, in bits and in the controller's
    // segmentStates(); all three run day, week, month, year and have to stay in that order.
    for (int i = 0; i < 4; ++i) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("dateModeSegment%1").arg(i));
        button->setText(names[i]);
        button->setCheckable(true);
        button->setMinimumWidth(52);
        button->setStyleSheet(
            QStringLiteral("QToolButton { border: 1px solid #a0a0a0; background: white; padding: 2px 6px; }"
                           "QToolButton:checked { background: #4586d2; color: white; }"));
        segments->addWidget(button);
        m_segments.append(button);
        // clicked comes from the user only, so the setChecked calls in syncSegments do not lead
        // back here.
        connect(button, &QToolButton::clicked, this, [this] {
            static const int bits[] = { ReportDetailViewController::DayBit, ReportDetailViewController::WeekBit,
                ReportDetailViewController::MonthBit, ReportDetailViewController::YearBit };
            // Sends the whole set, not the clicked button. With Day stored, a click on Week sends
            // both bits, and the controller finds Week as the difference.
            int set = 0;
            for (int k = 0; k < 4; ++k)
                set |= m_segments.at(k)->isChecked() ? bits[k] : 0;
            m_controller->dateModeAction(set);
            // The click has already toggled the button, so the buttons are set again from the mode
            // the controller has settled on.
            refresh();
        });
    }
    form->addRow(tr("Period"), segments);

    m_from = new QPushButton(this);
    m_from->setObjectName(QStringLiteral("reportFrom"));
    m_to = new QPushButton(this);
    m_to->setObjectName(QStringLiteral("reportTo"));
    for (QPushButton *button : { m_from, m_to }) {
        // Without a focus policy a click leaves the focus in the title field and does not finish
        // its editing.
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 2px 6px; border: 1px solid #c8c8c8;"
                           " border-radius: 4px; background: white; }"
                           "QPushButton:hover { background: #f0f0f0; }"));
    }
    connect(m_from, &QPushButton::clicked, this, [this] { toggleDateEditor(m_from, RangeEnd::Start); });
    connect(m_to, &QPushButton::clicked, this, [this] { toggleDateEditor(m_to, RangeEnd::End); });
    form->addRow(tr("From"), m_from);
    form->addRow(tr("To"), m_to);

    m_groupBy = new QComboBox(this);
    m_groupBy->setObjectName(QStringLiteral("reportGroupBy"));
    // The position of an entry is the stored groupBy value, from 0 for single work-times to 4 for
    // years, so the order must not change.
    m_groupBy->addItems({ tr("Work-times"), tr("Days"), tr("Weeks"), tr("Months"), tr("Years") });
    // activated is sent for a user's choice only, so setCurrentIndex in refresh does not write the
    // value back. The other two combo boxes rely on this too.
    connect(m_groupBy, &QComboBox::activated, this, [this](int index) { m_controller->setGroupBy(index); });
    form->addRow(tr("Group by"), m_groupBy);

    m_combineTimelines = new QCheckBox(tr("Combine Timelines"), this);
    m_combineAdditions = new QCheckBox(tr("Combine Additions"), this);
    connect(m_combineTimelines, &QCheckBox::clicked, m_controller, &ReportDetailViewController::setCombineTimelines);
    connect(m_combineAdditions, &QCheckBox::clicked, m_controller, &ReportDetailViewController::setCombineAdditions);
    form->addRow(QString(), m_combineTimelines);
    form->addRow(QString(), m_combineAdditions);

    m_billing = new QComboBox(this);
    m_billing->setObjectName(QStringLiteral("reportBilling"));
    // Here too the position is the stored value, the billing mode from 0 to 2.
    m_billing->addItems({ tr("All Work-times"), tr("Billed"), tr("Billable") });
    connect(m_billing, &QComboBox::activated, m_controller, &ReportDetailViewController::setBillingMode);
    form->addRow(tr("Billing"), m_billing);

    // Starts empty; refresh fills it from the controller's timeline menu.
    m_timeline = new QComboBox(this);
    m_timeline->setObjectName(QStringLiteral("reportTimeline"));
    connect(m_timeline, &QComboBox::activated, m_controller, &ReportDetailViewController::chooseTimeline);
    form->addRow(tr("Timeline"), m_timeline);

    // editingFinished also comes when the field merely loses the focus, so an unchanged title is
    // filtered out and does not rebuild the journal.
    connect(m_title, &QLineEdit::editingFinished, this, [this] {
        if (ReportMO *report = m_controller->report(); report && report->title() != m_title->text()) {
            report->setTitle(m_title->text());
            m_controller->reportParameterChange();
        }
    });
    connect(m_controller, &ReportDetailViewController::segmentsChanged, this, &ReportDetailView::syncSegments);
    connect(m_controller, &ReportDetailViewController::reportDisplayChanged, this, &ReportDetailView::refresh);
    // The controller saves the report on this signal, which is sent before the popover is deleted.
    connect(this, &JournalPopover::closed, m_controller, &ReportDetailViewController::popoverDidClose);
}

// Describes one end of the range to the shared date editor through callbacks: the current value,
// the allowed limits and the write. The write returns an empty text if the date was taken as
// given, otherwise a message on what was wrong with it.
void ReportDetailView::toggleDateEditor(QPushButton *control, RangeEnd end)
{
    DateEditorWindowController *editor = DateEditorWindowController::sharedWindowController();
    // A second click on the control closes the editor.
    if (editor->isVisible()) {
        editor->close();
        return;
    }
    ReportMO *report = m_controller->report();
    if (!report)
        return;
    // The editor is shared and can keep these callbacks after the popover has gone, so they watch
    // both objects and return an invalid date or an empty text once one is missing.
    QPointer<ReportMO> observed(report);
    QPointer<ReportDetailViewController> controller(m_controller);
    DateEditorWindowController::Target target;
    target.object = report;
    target.displayFormat = InspectorDateFormat::editorFormatForTemplate(DateTemplate);
    if (end == RangeEnd::Start) {
        target.value = [observed] { return observed ? observed->dateFrom() : QDateTime(); };
        target.minimum = [] { return ReportMO::longAgo(); };
        target.maximum = [controller] { return controller ? controller->lastDate() : QDateTime(); };
        target.write = [controller](const QDateTime &date) {
            if (!controller)
                return QString();
            // The range never runs backwards: a start after its end is kept at the end's period.
            const QDateTime last = controller->lastDate();
            // In a monthly report that ends on 31 March, a start of 5 April is replaced by the
            // last second of March, which gives the range of March alone, and the message names
            // the end.
            if (date > last) {
                controller->dateStartAction(last);
                return tr("cannot start after the range's end on %1").arg(dateText(last));
            }
            controller->dateStartAction(date);
            return QString();
        };
    } else {
        target.value = [controller] { return controller ? controller->lastDate() : QDateTime(); };
        target.minimum = [observed] { return observed ? observed->dateFrom() : QDateTime(); };
        target.maximum = [] { return ReportMO::tomorrow(); };
        target.write = [observed, controller](const QDateTime &date) {
            if (!observed || !controller)
                return QString();
            // Read before the write, because dateEndAction can move the start to the beginning of
            // its period. With a monthly range from 1 March, an end of 20 February leaves March as
            // the range and returns the message.
            const QDateTime start = observed->dateFrom();
            controller->dateEndAction(date);
            // The range never runs backwards: an end before its start keeps one period.
            return date < start ? tr("cannot end before the range's start on %1").arg(dateText(start)) : QString();
        };
    }
    editor->presentForControl(control, std::move(target),
        end == RangeEnd::Start ? QStringLiteral("dateFrom") : QStringLiteral("dateTo"), QPointF(16, 25));
}

// value() returns false for a missing state, so a shorter list only leaves buttons unchecked.
void ReportDetailView::syncSegments()
{
    const QList<bool> states = m_controller->segmentStates();
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments.at(i)->setChecked(states.value(i));
}

void ReportDetailView::refresh()
{
    ReportMO *report = m_controller->report();
    if (!report)
        return;
    m_syncing = true;
    syncSegments();
    // A refresh can arrive while the user types, so a title field with the focus keeps its text.
    if (!m_title->hasFocus())
        m_title->setText(report->title());
    m_from->setText(dateText(report->dateFrom()));
    // The report's end is the first moment after the range, so the button shows the last day
    // inside it: 31 March for an end of 1 April at midnight.
    m_to->setText(dateText(m_controller->lastDate()));
    // The clamp keeps a stored value outside the list from clearing the box; it shows the nearest
    // entry instead.
    m_groupBy->setCurrentIndex(std::clamp(report->groupBy(), 0, 4));
    m_combineTimelines->setChecked(report->combineTimelines());
    m_combineAdditions->setChecked(report->combineAdditions());
    m_billing->setCurrentIndex(std::clamp(report->billingMode(), 0, 2));
    // The box is refilled in the controller's order, because chooseTimeline takes the position in
    // that same menu.
    m_timeline->clear();
    for (const ReportDetailViewController::TimelineMenuEntry &entry : m_controller->timelineMenu())
        m_timeline->addItem(entry.title);
    m_timeline->setCurrentIndex(m_controller->timelineMenuSelectedIndex());
    // Fits the popup to the entries, so it has to follow the refill.
    ComboBoxPopup::fitToEntries(m_timeline);
    m_syncing = false;
}
