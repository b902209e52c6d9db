#include "journal/ReportDetailView.h"

#include "journal/ReportDetailViewController.h"
#include "model/ReportMO.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimeZone>
#include <QToolButton>

namespace {
QDate localDate(const QDateTime &date)
{
    return date.toLocalTime().date();
}

QDateTime startOfLocalDay(const QDate &date)
{
    return date.startOfDay().toUTC();
}
} // namespace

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
        connect(button, &QToolButton::clicked, this, [this] {
            static const int bits[] = { ReportDetailViewController::DayBit, ReportDetailViewController::WeekBit,
                ReportDetailViewController::MonthBit, ReportDetailViewController::YearBit };
            int set = 0;
            for (int k = 0; k < 4; ++k)
                set |= m_segments.at(k)->isChecked() ? bits[k] : 0;
            m_controller->dateModeAction(set);
            refresh();
        });
    }
    form->addRow(tr("Period"), segments);

    m_from = new QDateEdit(this);
    m_from->setObjectName(QStringLiteral("reportFrom"));
    m_to = new QDateEdit(this);
    m_to->setObjectName(QStringLiteral("reportTo"));
    for (QDateEdit *edit : { m_from, m_to }) {
        edit->setCalendarPopup(true);
        edit->setDateRange(localDate(ReportMO::longAgo()), localDate(ReportMO::tomorrow()));
    }
    connect(m_from, &QDateEdit::editingFinished, this, [this] {
        if (!m_syncing)
            m_controller->dateStartAction(startOfLocalDay(m_from->date()));
        refresh();
    });
    connect(m_to, &QDateEdit::editingFinished, this, [this] {
        if (!m_syncing)
            m_controller->dateEndAction(startOfLocalDay(m_to->date()));
        refresh();
    });
    form->addRow(tr("From"), m_from);
    form->addRow(tr("To"), m_to);

    m_groupBy = new QComboBox(this);
    m_groupBy->setObjectName(QStringLiteral("reportGroupBy"));
    m_groupBy->addItems({ tr("Work-times"), tr("Days"), tr("Weeks"), tr("Months"), tr("Years") });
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
    m_billing->addItems({ tr("All Work-times"), tr("Billed"), tr("Billable") });
    connect(m_billing, &QComboBox::activated, m_controller, &ReportDetailViewController::setBillingMode);
    form->addRow(tr("Billing"), m_billing);

    m_timeline = new QComboBox(this);
    m_timeline->setObjectName(QStringLiteral("reportTimeline"));
    connect(m_timeline, &QComboBox::activated, m_controller, &ReportDetailViewController::chooseTimeline);
    form->addRow(tr("Timeline"), m_timeline);

    connect(m_title, &QLineEdit::editingFinished, this, [this] {
        if (ReportMO *report = m_controller->report(); report && report->title() != m_title->text()) {
            report->setTitle(m_title->text());
            m_controller->reportParameterChange();
        }
    });
    connect(m_controller, &ReportDetailViewController::segmentsChanged, this, &ReportDetailView::syncSegments);
    connect(m_controller, &ReportDetailViewController::reportDisplayChanged, this, &ReportDetailView::refresh);
    connect(this, &JournalPopover::closed, m_controller, &ReportDetailViewController::popoverDidClose);
}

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
    if (!m_title->hasFocus())
        m_title->setText(report->title());
    {
        const QSignalBlocker a(m_from);
        const QSignalBlocker b(m_to);
        m_from->setDate(localDate(report->dateFrom()));
        m_to->setDate(localDate(m_controller->lastDate()));
    }
    m_groupBy->setCurrentIndex(std::clamp(report->groupBy(), 0, 4));
    m_combineTimelines->setChecked(report->combineTimelines());
    m_combineAdditions->setChecked(report->combineAdditions());
    m_billing->setCurrentIndex(std::clamp(report->billingMode(), 0, 2));
    m_timeline->clear();
    for (const ReportDetailViewController::TimelineMenuEntry &entry : m_controller->timelineMenu())
        m_timeline->addItem(entry.title);
    m_timeline->setCurrentIndex(m_controller->timelineMenuSelectedIndex());
    m_syncing = false;
}
