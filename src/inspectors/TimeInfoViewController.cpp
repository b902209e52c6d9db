#include "inspectors/TimeInfoViewController.h"

#include "inspectors/InfoPopoverContainer.h"
#include "inspectors/editors/DateEditorWindowController.h"
#include "inspectors/editors/DurationEditorWindowController.h"
#include "inspectors/editors/TimeSliderTextField.h"
#include "model/TimeRecordMO.h"

#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

namespace {
QPushButton *flatButton(QWidget *parent)
{
    auto button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 1px 4px; color: #1a1a1a; }"
                                         "QPushButton:hover { background: #ececec; border-radius: 4px; }"));
    return button;
}

QPushButton *anchorButton(const QString &text, const QString &tip, QWidget *parent)
{
    auto button = new QPushButton(text, parent);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tip);
    button->setFixedSize(22, 18);
    button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #c8c8c8; border-radius: 4px; color: #777; }"
                                         "QPushButton:checked { background: #4a90d9; color: white; }"));
    return button;
}

} // namespace

TimeInfoViewController::TimeInfoViewController(InfoPopoverContainer *container, QWidget *parent)
    : ShortDetailsInfoSection(container, parent)
{
    QWidget *details = detailsView();
    QGridLayout *grid = detailsGrid();
    grid->setHorizontalSpacing(6);
    m_startMode = anchorButton(QStringLiteral("⇤"), tr("Edits keep the end"), details);
    m_endMode = anchorButton(QStringLiteral("⇥"), tr("Edits keep the start"), details);
    m_start = flatButton(details);
    m_end = flatButton(details);
    m_duration = new TimeSliderTextField(details);
    QFont durationFont = m_duration->font();
    durationFont.setPixelSize(18);
    m_duration->setFont(durationFont);
    auto startCaption = new QLabel(tr("Start"), details);
    auto endCaption = new QLabel(tr("End"), details);
    setDimmedText(startCaption);
    setDimmedText(endCaption);
    grid->addWidget(startCaption, 0, 0);
    grid->addWidget(m_startMode, 0, 1);
    grid->addWidget(m_start, 0, 2);
    grid->addWidget(endCaption, 1, 0);
    grid->addWidget(m_endMode, 1, 1);
    grid->addWidget(m_end, 1, 2);
    grid->addWidget(m_duration, 0, 3, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    grid->setColumnStretch(2, 1);

    connect(m_start, &QPushButton::clicked, this, &TimeInfoViewController::dateStartAction);
    connect(m_end, &QPushButton::clicked, this, &TimeInfoViewController::dateEndAction);
    connect(m_duration, &QPushButton::clicked, this, &TimeInfoViewController::durationAction);
    connect(m_startMode, &QPushButton::clicked, this, &TimeInfoViewController::startModeAction);
    connect(m_endMode, &QPushButton::clicked, this, &TimeInfoViewController::endModeAction);
}

void TimeInfoViewController::setTimeRecord(TimeRecordMO *record)
{
    if (m_record)
        disconnect(m_record, nullptr, this, nullptr);
    m_record = record;
    m_duration->setTimeRecord(record);
    if (record)
        connect(record, &ManagedObject::valueChanged, this, [this] { refresh(); });
    refresh();
}

void TimeInfoViewController::refresh()
{
    if (!m_record)
        return;
    shortLeadingLabel()->setText(m_record->fromToTimeStringAlt());
    shortTrailingLabel()->setText(m_record->durationHMSString());
    m_start->setText(m_record->startDateDateString() + QStringLiteral("  ") + m_record->startTimeString());
    const QString endTime = m_record->counting()
        ? QString()
        : QStringLiteral("  ") + QLocale().toString(m_record->endDate().toLocalTime().time(), QLocale::ShortFormat);
    m_end->setText(m_record->endDateDateString() + endTime);
    const bool endAnchor = m_record->dateEditMode() == TimeRecordMO::DateEditMode::End;
    m_startMode->setChecked(!endAnchor);
    m_endMode->setChecked(endAnchor);
    m_duration->setEnabled(!m_record->counting());
}

QList<FloatingEditorWindow *> TimeInfoViewController::editors() const
{
    return { DurationEditorWindowController::sharedWindowController(),
        DateEditorWindowController::sharedWindowController() };
}

void TimeInfoViewController::dateStartAction()
{
    auto *editor = DateEditorWindowController::sharedWindowController();
    if (closeEditorIfOpen(editor) || !m_record)
        return;
    // The start edit keeps or moves the end as the anchor says, within the record's bounds.
    editor->presentForControl(m_start, m_record, QStringLiteral("startDate"), QStringLiteral("startDateMin"),
        QStringLiteral("startDateMax"), QPointF(0, 20));
}

void TimeInfoViewController::dateEndAction()
{
    auto *editor = DateEditorWindowController::sharedWindowController();
    if (closeEditorIfOpen(editor) || !m_record)
        return;
    editor->presentForControl(m_end, m_record, QStringLiteral("endDate"), QStringLiteral("endDateMin"),
        QStringLiteral("endDateMax"), QPointF(-0.5, 19.5));
}

double TimeInfoViewController::durationEditorOffsetX(int hours)
{
    if (hours < 10)
        return -21.5;
    if (hours < 100)
        return -14.5;
    return -7.5;
}

void TimeInfoViewController::durationAction()
{
    auto *editor = DurationEditorWindowController::sharedWindowController();
    if (closeEditorIfOpen(editor) || !m_record || m_record->counting())
        return;
    editor->presentForControl(m_duration, m_record, QPointF(durationEditorOffsetX(m_record->durationHours()) + 30, 20));
}

void TimeInfoViewController::startModeAction()
{
    if (m_record)
        m_record->setDateEditMode(TimeRecordMO::DateEditMode::Start);
    refresh();
}

void TimeInfoViewController::endModeAction()
{
    if (m_record)
        m_record->setDateEditMode(TimeRecordMO::DateEditMode::End);
    refresh();
}

TimeRecordMO *TimeInfoViewController::timeRecord() const
{
    return m_record.data();
}
