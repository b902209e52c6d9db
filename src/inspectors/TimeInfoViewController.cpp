/*
 * Shows the start, end and duration of a work-time and hands their editing to shared floating
 * editors. refresh redraws the short row, the buttons and the tips from the record. A click on the
 * start or the end goes through presentDateEditor, one on the duration through durationAction, and
 * both close an editor that is already open. The two mode buttons write the record's date edit
 * mode and then call refresh, so the record holds the choice and the buttons merely mirror it.
 */
#include "inspectors/TimeInfoViewController.h"

#include "inspectors/InfoPopoverContainer.h"
#include "inspectors/InspectorDateFormat.h"
#include "inspectors/editors/DateEditorWindowController.h"
#include "inspectors/editors/DurationEditorWindowController.h"
#include "inspectors/editors/TimeSliderTextField.h"
#include "model/TimeRecordMO.h"

#include <QGridLayout>
#include <QLabel>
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

// The look of an anchor whose field moves the whole work-time.
const QString MovesWholeGlyph = QStringLiteral("⇆");

QPushButton *anchorButton(QWidget *parent)
{
    auto button = new QPushButton(parent);
    // A checkable button flips its own state on a click, before clicked is emitted. The mode
    // actions therefore end in refresh, which sets both buttons again; without it, clicking the
    // anchor already chosen would leave it unchecked.
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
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
    m_startMode = anchorButton(details);
    m_endMode = anchorButton(details);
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
    // The duration spans both rows at the right of the start and end lines.
    grid->addWidget(m_duration, 0, 3, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    // The column of the date buttons takes the spare width, which keeps the duration at the right
    // edge.
    grid->setColumnStretch(2, 1);

    connect(m_start, &QPushButton::clicked, this, &TimeInfoViewController::dateStartAction);
    connect(m_end, &QPushButton::clicked, this, &TimeInfoViewController::dateEndAction);
    connect(m_duration, &QPushButton::clicked, this, &TimeInfoViewController::durationAction);
    connect(m_startMode, &QPushButton::clicked, this, &TimeInfoViewController::startModeAction);
    connect(m_endMode, &QPushButton::clicked, this, &TimeInfoViewController::endModeAction);
}

void TimeInfoViewController::setTimeRecord(TimeRecordMO *record)
{
    // The duration field gets the record itself, because refresh sets its tip and enabled state
    // but not its time.
    m_duration->setTimeRecord(record);
    WorkTimeInfoSection::setTimeRecord(record);
}

void TimeInfoViewController::refresh()
{
    // Without a record the texts last shown stay as they are.
    TimeRecordMO *record = timeRecord();
    if (!record)
        return;
    shortLeadingLabel()->setText(record->fromToTimeStringAlt());
    shortTrailingLabel()->setText(record->durationHMSString());
    // The inspector's one form of dates and times, also the date editor's.
    m_start->setText(InspectorDateFormat::dayAndTimeText(record->startDate()));
    m_end->setText(
        record->counting() ? record->endDateDateString() : InspectorDateFormat::dayAndTimeText(record->endDate()));
    // One flag drives both buttons, so exactly one is checked; a mode other than End counts as
    // Start.
    const bool endAnchor = record->dateEditMode() == TimeRecordMO::DateEditMode::End;
    m_startMode->setChecked(!endAnchor);
    m_endMode->setChecked(endAnchor);
    // What the work-time does with each edit in this mode (a running one always ends now).
    const bool startMovesWhole = endAnchor && !record->counting();
    // For a finished work-time, the End anchor gives "⇆" at the start and "⇥" at the end, and the
    // Start anchor gives "⇤" and "⇆". For a running one the start shows "⇤" under either anchor.
    m_startMode->setText(startMovesWhole ? MovesWholeGlyph : QStringLiteral("⇤"));
    m_startMode->setToolTip(startMovesWhole
            ? tr("Changing the start moves the whole work-time and keeps its duration. Click to keep the end instead.")
            : tr("Changing the start keeps the end."));
    m_endMode->setText(endAnchor ? QStringLiteral("⇥") : MovesWholeGlyph);
    m_endMode->setToolTip(endAnchor
            ? tr("Changing the end keeps the start.")
            : tr(
                "Changing the end moves the whole work-time and keeps its duration. Click to keep the start instead."));
    m_duration->setToolTip(endAnchor ? tr("Typing a duration keeps the start. Swiping it keeps the start.")
                                     : tr("Typing a duration keeps the start. Swiping it keeps the end."));
    // The duration of a running work-time cannot be edited; durationAction checks the same
    // condition again for direct calls.
    m_duration->setEnabled(!record->counting());
}

QList<FloatingEditorWindow *> TimeInfoViewController::editors() const
{
    // These are the same shared editors that the click actions open, so a new kind of editor used
    // here must be added to this list.
    return { DurationEditorWindowController::sharedWindowController(),
        DateEditorWindowController::sharedWindowController() };
}

void TimeInfoViewController::dateStartAction()
{
    // The start edit keeps or moves the end as the anchor says, within the record's bounds.
    presentDateEditor(m_start, QStringLiteral("startDate"), QPointF(0, 20));
}

void TimeInfoViewController::dateEndAction()
{
    presentDateEditor(m_end, QStringLiteral("endDate"), QPointF(-0.5, 19.5));
}

void TimeInfoViewController::presentDateEditor(QPushButton *control, const QString &key, const QPointF &offset)
{
    TimeRecordMO *record = timeRecord();
    auto *editor = DateEditorWindowController::sharedWindowController();
    // Closing is tried before the record is checked, so an open editor can be closed even with no
    // record. Start and end share one editor: if it is still open for the start, a click on the
    // end closes it and does not move it over.
    if (closeEditorIfOpen(editor) || !record)
        return;
    // The bounds are found by name: "startDate" is limited by "startDateMin" and "startDateMax". A
    // new key needs both companions on the record.
    editor->presentForControl(control, record, key, key + QStringLiteral("Min"), key + QStringLiteral("Max"), offset);
}

double TimeInfoViewController::durationEditorOffsetX(int hours)
{
    // The offset grows by 7 for each further digit of the hours: 5 gives -21.5, 12 gives -14.5 and
    // 100 gives -7.5. durationAction adds 30, which makes 8.5, 15.5 and 22.5.
    if (hours < 10)
        return -21.5;
    if (hours < 100)
        return -14.5;
    return -7.5;
}

void TimeInfoViewController::durationAction()
{
    TimeRecordMO *record = timeRecord();
    auto *editor = DurationEditorWindowController::sharedWindowController();
    if (closeEditorIfOpen(editor) || !record || record->counting())
        return;
    editor->presentForControl(m_duration, record, QPointF(durationEditorOffsetX(record->durationHours()) + 30, 20));
}

void TimeInfoViewController::startModeAction()
{
    // With no record nothing is stored, and refresh then returns early.
    if (TimeRecordMO *record = timeRecord())
        record->setDateEditMode(TimeRecordMO::DateEditMode::Start);
    refresh();
}

void TimeInfoViewController::endModeAction()
{
    if (TimeRecordMO *record = timeRecord())
        record->setDateEditMode(TimeRecordMO::DateEditMode::End);
    refresh();
}
