/*
 * Fills a read-only form with the totals of the timeline and, below them, those of its client. The
 * rows are built once in the constructor; prepaireForDisplay then sets the texts and shows or
 * hides the client part, so figures are as fresh as the last preparation.
 */
#include "timelines/TimelineStatsViewController.h"

#include "model/ClientMO.h"
#include "model/TimelineMO.h"

#include <QFormLayout>
#include <QLabel>

TimelineStatsViewController::TimelineStatsViewController(QWidget *parent)
    : TimelinePane(parent)
{
    setObjectName(QStringLiteral("timelineStatsViewController"));
    auto *form = new QFormLayout(this);
    form->setContentsMargins(10, 12, 10, 6);
    form->setLabelAlignment(Qt::AlignRight);
    const auto value = [this](const QString &name) {
        auto *label = new QLabel(this);
        label->setObjectName(name);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    m_hours = value(QStringLiteral("totalWorkingHours"));
    m_revenue = value(QStringLiteral("totalRevenue"));
    form->addRow(tr("Working hours:"), m_hours);
    form->addRow(tr("Revenue:"), m_revenue);
    m_clientCaption = new QLabel(this);
    m_clientCaption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    // Added without a field, the caption spans both columns and later has to be shown or hidden by
    // itself.
    form->addRow(m_clientCaption);
    m_clientHours = value(QStringLiteral("clientWorkingHours"));
    m_clientRevenue = value(QStringLiteral("clientRevenue"));
    form->addRow(tr("Working hours:"), m_clientHours);
    form->addRow(tr("Revenue:"), m_clientRevenue);
}

void TimelineStatsViewController::prepaireForDisplay()
{
    TimelineMO *line = timeline();
    if (!line)
        return;
    // One text for a total that cannot be converted, the timeline's and its client's alike.
    const auto revenueText
        = [this](const QString &total) { return total.isEmpty() ? tr("No exchange rate for every currency") : total; };
    m_hours->setText(line->totalWorkingHours());
    m_revenue->setText(revenueText(line->totalRevenue()));
    ClientMO *client = line->client();
    const bool hasClient = client != nullptr;
    // Set in both directions, as the same pane may be prepared first for a timeline with a client
    // and then for one without.
    m_clientCaption->setVisible(hasClient);
    m_clientHours->setVisible(hasClient);
    m_clientRevenue->setVisible(hasClient);
    if (auto *form = qobject_cast<QFormLayout *>(layout())) {
        for (QLabel *label : { m_clientHours, m_clientRevenue }) {
            // The form made these captions from plain strings, so they can be reached only through
            // their fields; left alone, they would stay visible beside hidden values.
            if (QWidget *caption = form->labelForField(label))
                caption->setVisible(hasClient);
        }
    }
    if (!hasClient)
        return;
    m_clientCaption->setText(tr("All timelines of %1").arg(client->title()));
    m_clientHours->setText(client->totalWorkingHours());
    m_clientRevenue->setText(revenueText(client->totalRevenue()));
}
