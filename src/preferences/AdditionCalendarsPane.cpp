/*
 * Fills a scrolling column with settings rows, and throws the column away and builds it anew on
 * each model change. A subclass supplies the row maps, the show-all text and the reaction to a
 * click. A click travels from the row view through activationChanged to setRowListed(), which gets
 * the row's map with its new state.
 */
#include "preferences/AdditionCalendarsPane.h"

#include "platform/NotificationCenter.h"
#include "platform/calendar/CalendarItems.h"
#include "preferences/AdditionCheckBoxRowView.h"
#include "preferences/DetailGroupRowView.h"
#include "store/ModelNotifications.h"

#include <QScrollArea>
#include <QVBoxLayout>

AdditionCalendarsPane::AdditionCalendarsPane(QWidget *parent)
    : QWidget(parent)
{
}

// Must run before refreshView() or headerTitles(), since both use widgets made here. It is
// separate from the constructor because the first fill calls pure virtual methods, which cannot
// reach a subclass while the base is still being constructed.
void AdditionCalendarsPane::start()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    m_rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    scroll->setWidget(m_rows);
    NotificationCenter::defaultCenter()->addObserver(
        this, ModelNotifications::ModelChangedNotification, nullptr, [this](const auto &) { refreshView(); });
    refreshView();
}

QStringList AdditionCalendarsPane::headerTitles() const
{
    QStringList titles;
    for (const DetailGroupRowView *header : m_rows->findChildren<DetailGroupRowView *>())
        titles.append(header->title());
    return titles;
}

void AdditionCalendarsPane::refreshView()
{
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        // The trailing stretch has no widget, so only its layout item is deleted. Widgets go
        // through deleteLater() because a rebuild may run inside the click signal of one of these
        // rows.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_checkBoxRows.clear();
    addFixedRows(m_rowsLayout);
    bool first = true;
    for (const QVariantMap &row : settingsRows()) {
        if (row.contains(QStringLiteral("headerTitle"))) {
            m_rowsLayout->addWidget(
                new DetailGroupRowView(row.value(QStringLiteral("headerTitle")).toString(), m_rows));
            continue;
        }
        AdditionCheckBoxRowView *view = nullptr;
        // Headers leave this flag alone, so the first check-box row becomes the show-all row even
        // when a header precedes it.
        if (first) {
            view = new AdditionCheckBoxRowView(
                row, AdditionCheckBoxRowView::CellKind::ShowAll, showAllText(), {}, m_rows);
            view->setFixedHeight(34);
        } else if (row.contains(QStringLiteral("sectionTitle"))) {
            view = new AdditionCheckBoxRowView(
                row, AdditionCheckBoxRowView::CellKind::Source, tr("Show all of this Source"), {}, m_rows);
        } else {
            const CalendarInfo calendar = row.value(QStringLiteral("calendar")).value<CalendarInfo>();
            view = new AdditionCheckBoxRowView(
                row, AdditionCheckBoxRowView::CellKind::List, calendar.title, calendar.color, m_rows);
        }
        first = false;
        connect(view, &AdditionCheckBoxRowView::activationChanged, this,
            [this](const QVariantMap &changed, bool listed) { setRowListed(changed, listed); });
        m_rowsLayout->addWidget(view);
        m_checkBoxRows.append(view);
    }
    m_rowsLayout->addStretch(1);
}
