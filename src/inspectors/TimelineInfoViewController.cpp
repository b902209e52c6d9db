/*
 * Fills a pop-up with the timelines found in the work-time's object context and writes the user's
 * choice back to the work-time. setTimeRecord moves the change connection to the new record and
 * fills the list; later changes of the timeline key fill it again. While fill() rebuilds the
 * entries, m_filling keeps timelineChosen from writing to the record.
 */
#include "inspectors/TimelineInfoViewController.h"

#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "widgets/ComboBoxPopup.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace {
// An invalid colour gives a grey dot. The 8-pixel circle starts at 1, which leaves a transparent
// pixel around it in the 10-pixel square.
QIcon dotIcon(const QColor &color)
{
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color.isValid() ? color : QColor(160, 160, 160));
    painter.drawEllipse(1, 1, 8, 8);
    return QIcon(pixmap);
}
} // namespace

TimelineInfoViewController::TimelineInfoViewController(InfoPopoverContainer *container, QWidget *parent)
    : InfoSection(container, parent)
{
    setFocusPolicy(Qt::ClickFocus);
    m_label = new QLabel(tr("Timeline"), this);
    m_popup = new QComboBox(this);
    m_popup->setFocusPolicy(Qt::NoFocus);
    m_popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layOutCaptionRow(m_label, m_popup);
    // activated comes from a user's choice only, not from setCurrentIndex in fill().
    connect(m_popup, &QComboBox::activated, this, &TimelineInfoViewController::timelineChosen);
}

void TimelineInfoViewController::setTimeRecord(TimeRecordMO *record)
{
    // Without this, changes of the previous record would go on refilling the pop-up.
    if (m_record)
        disconnect(m_record, nullptr, this, nullptr);
    m_record = record;
    if (record)
        connect(record, &ManagedObject::valueChanged, this, [this](const QString &key) {
            if (key == ModelKeys::timeline)
                fill();
        });
    fill();
}

void TimelineInfoViewController::fill()
{
    m_filling = true;
    m_popup->clear();
    if (m_record) {
        const QList<TimelineMO *> timelines = TimelineMO::allTimelinesInContext(m_record->managedObjectContext());
        for (TimelineMO *timeline : timelines)
            m_popup->addItem(dotIcon(timeline->displayColor()), timeline->title(),
                QVariant::fromValue(static_cast<QObject *>(timeline)));
        // A current timeline that the list lacks is appended, so that findData can select it; with
        // no current timeline the index becomes -1 and nothing is selected.
        TimelineMO *current = m_record->timeline();
        if (current && !timelines.contains(current))
            m_popup->addItem(dotIcon(current->displayColor()), current->title(),
                QVariant::fromValue(static_cast<QObject *>(current)));
        m_popup->setCurrentIndex(m_popup->findData(QVariant::fromValue(static_cast<QObject *>(current))));
    }
    ComboBoxPopup::fitToEntries(m_popup);
    m_filling = false;
}

void TimelineInfoViewController::timelineChosen(int index)
{
    if (m_filling || !m_record || index < 0)
        return;
    // Entries are stored as QObject pointers, so they are read back as that type and then cast.
    auto *timeline = qobject_cast<TimelineMO *>(m_popup->itemData(index).value<QObject *>());
    if (timeline && timeline != m_record->timeline())
        m_record->setTimeline(timeline);
}

bool TimelineInfoViewController::insensitiveForPoint(const QPoint &globalPoint) const
{
    return pointIsOnControl(globalPoint, m_popup);
}
