/*
 * Puts two choice boxes above the calendar rows and connects them all to the event source. The
 * boxes are filled from the source once, when the pane is built; a choice is written to the source
 * first and archiveAction() then has the source archive itself with a refresh. The calendar rows
 * come from the source and their clicks go back to it, while the base class builds and updates the
 * views.
 */
#include "preferences/AdditionEventsViewController.h"

#include "additions/AdditionTypeEvent.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

AdditionEventsViewController::AdditionEventsViewController(AdditionTypeEvent *source, QWidget *parent)
    : AdditionListsPane(parent)
    , m_source(source)
{
    setObjectName(QStringLiteral("AdditionEventsViewController"));
    // Called here and not in the base constructor, because it runs the overrides of this class,
    // which read m_source.
    start();
}

QList<QVariantMap> AdditionEventsViewController::settingsRows() const
{
    return m_source ? m_source->settingsDisplayArray() : QList<QVariantMap>();
}

void AdditionEventsViewController::setRowListed(const QVariantMap &row, AdditionCheckBoxRowView::CellKind, bool listed)
{
    if (m_source)
        m_source->setRowListed(row, listed);
}

void AdditionEventsViewController::addFixedRows(QVBoxLayout *layout)
{
    // Must be called after a box has its stored choice, so that the first tooltip shows it; later
    // changes update the tooltip through the signal. Adding the box to the row's layout also makes
    // the row its parent.
    auto fixedRow = [this, layout](const QString &label, QComboBox *box) {
        auto *row = new QWidget(this);
        row->setFixedHeight(RowHeight);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 0, 8, 0);
        rowLayout->addWidget(new QLabel(label, row));
        box->setFixedHeight(RowHeight - 2);
        // A long choice is cut short inside its box, so that the box keeps within the pane.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(6);
        const auto showWhole = [box] { box->setToolTip(box->currentText()); };
        showWhole();
        connect(box, &QComboBox::currentIndexChanged, box, showWhole);
        rowLayout->addWidget(box, 1);
        layout->addWidget(row);
    };
    m_adjustment = new QComboBox(this);
    m_adjustment->addItem(tr("No adjustment"), 0);
    m_adjustment->addItem(tr("Event follows work-time"), 1);
    m_adjustment->addItem(tr("Work-time follows event"), 2);
    m_eventsDisplayed = new QComboBox(this);
    m_eventsDisplayed->addItem(tr("Happening now"), 0);
    for (int hours : { 1, 2, 4, 8, 12 })
        m_eventsDisplayed->addItem(tr("Now ± %n hour(s)", nullptr, hours), hours);
    m_eventsDisplayed->addItem(tr("All of today"), AdditionTypeEvent::EventsDisplayedToday);
    if (m_source) {
        // findData() gives -1 for a value not in the list, and the maximum turns that into index
        // 0, "No adjustment".
        m_adjustment->setCurrentIndex(std::max(0, m_adjustment->findData(m_source->adjustment())));
        const int shown = m_eventsDisplayed->findData(m_source->eventsDisplayed());
        // A stored value that is not on offer gets its own entry, so the pane does not show a
        // different choice. A stored 3, for example, adds "Now ± 3 hour(s)" at the end, and the
        // next lookup finds it.
        if (shown < 0)
            m_eventsDisplayed->addItem(
                tr("Now ± %n hour(s)", nullptr, m_source->eventsDisplayed()), m_source->eventsDisplayed());
        m_eventsDisplayed->setCurrentIndex(m_eventsDisplayed->findData(m_source->eventsDisplayed()));
    }
    // activated() is emitted for a user's choice and not for setCurrentIndex(), so restoring the
    // stored values writes nothing back.
    connect(m_adjustment, &QComboBox::activated, this, [this] {
        if (m_source)
            m_source->setAdjustment(m_adjustment->currentData().toInt());
        archiveAction();
    });
    connect(m_eventsDisplayed, &QComboBox::activated, this, [this] {
        if (m_source)
            m_source->setEventsDisplayed(m_eventsDisplayed->currentData().toInt());
        archiveAction();
    });
    fixedRow(tr("On stop:"), m_adjustment);
    fixedRow(tr("Show events:"), m_eventsDisplayed);
}

void AdditionEventsViewController::archiveAction()
{
    if (m_source)
        m_source->archiveAdditionTypeWithRefresh(AdditionTypeEvent::Refresh::Yes);
}
