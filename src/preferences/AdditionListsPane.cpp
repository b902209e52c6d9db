/*
 * Keeps a scrolling list of settings rows in step with the maps a subclass supplies, changing only
 * what differs. refreshView() gives each map an identity, reuses the view that had it before,
 * creates views for new identities and fades out those that are gone. m_shown holds the identities
 * and views of the last pass and is what the next pass compares against. Clicks reach the subclass
 * through setRowListed() with the kind of the row. start() must run first, as it creates the
 * widgets and the fixed rows that stay above the list.
 */
#include "preferences/AdditionListsPane.h"

#include "platform/NotificationCenter.h"
#include "platform/calendar/CalendarItems.h"
#include "preferences/DetailGroupRowView.h"
#include "preferences/PreferencesLog.h"
#include "store/ModelNotifications.h"
#include "widgets/Animation.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

using CellKind = AdditionCheckBoxRowView::CellKind;

namespace {

const QString HeaderTitle = QStringLiteral("headerTitle");
const QString SectionTitle = QStringLiteral("sectionTitle");
const QString EntryIdent = QStringLiteral("entryIdent");

} // namespace

AdditionListsPane::AdditionListsPane(QWidget *parent)
    : QWidget(parent)
{
}

// Calls virtual methods of the subclass, so it belongs in the subclass's constructor and not in
// this one's. The size hints fall back to those of QWidget until it has run.
void AdditionListsPane::start()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    m_rows = new QWidget(m_scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    addFixedRows(m_rowsLayout);
    // Counted before the stretch is added: this is the layout index at which refreshView() starts
    // to insert, so fixed rows are neither moved nor rebuilt.
    m_fixedRows = m_rowsLayout->count();
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_rows);
    // The scroll area keeps what its rows ask for to itself: the pane passes it on.
    m_rows->installEventFilter(this);
    NotificationCenter::defaultCenter()->addObserver(
        this, ModelNotifications::ModelChangedNotification, nullptr, [this](const auto &) { refreshView(); });
    refreshView();
}

QSize AdditionListsPane::sizeHint() const
{
    if (!m_rows)
        return QWidget::sizeHint();
    const QSize rows = m_rows->sizeHint();
    // Room for the scroll bar either way, so that no text moves under it when the rows scroll.
    const int bar = m_scroll->verticalScrollBar()->sizeHint().width();
    // Caps the width in proportion to the font: at a font height of 16 pixels, rows wider than 576
    // are cut to 576, and the scroll bar's width is added on top.
    const int widest = 36 * fontMetrics().height();
    return QSize(std::min(rows.width(), widest) + bar, std::min(rows.height(), FitRows * RowHeight));
}

QSize AdditionListsPane::minimumSizeHint() const
{
    if (!m_rows)
        return QWidget::minimumSizeHint();
    const QSize wanted = sizeHint();
    // Only the height may shrink, down to three rows, because the list scrolls vertically; with
    // the horizontal bar switched off, a narrower pane would cut the rows.
    return QSize(wanted.width(), std::min(wanted.height(), 3 * RowHeight));
}

bool AdditionListsPane::eventFilter(QObject *watched, QEvent *event)
{
    // A layout request on the rows means that their wanted size may have changed, so the layout
    // around the pane is told to ask for its hints again. The event itself is still passed on.
    if (watched == m_rows && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

QString AdditionListsPane::sourceRowText(const QVariantMap &row) const
{
    Q_UNUSED(row)
    return tr("Show all of this Source");
}

QString AdditionListsPane::listRowText(const QVariantMap &row) const
{
    return row.value(QStringLiteral("calendar")).value<CalendarInfo>().title;
}

QColor AdditionListsPane::listRowColor(const QVariantMap &row) const
{
    return row.value(QStringLiteral("calendar")).value<CalendarInfo>().color;
}

QWidget *AdditionListsPane::makeNoticeRow(const QVariantMap &row, QWidget *parent) const
{
    Q_UNUSED(row)
    return new QLabel(parent);
}

QList<QWidget *> AdditionListsPane::rowViews() const
{
    QList<QWidget *> views;
    for (const Shown &shown : m_shown)
        views.append(shown.view);
    return views;
}

QStringList AdditionListsPane::headerTitles() const
{
    QStringList titles;
    for (const Shown &shown : m_shown) {
        if (auto *header = qobject_cast<DetailGroupRowView *>(shown.view))
            titles.append(header->title());
    }
    return titles;
}

QWidget *AdditionListsPane::makeRow(const QVariantMap &row, CellKind kind, QWidget *parent)
{
    QString text;
    QColor color;
    switch (kind) {
    case CellKind::ShowAll:
        text = showAllText();
        break;
    case CellKind::Source:
        text = sourceRowText(row);
        break;
    case CellKind::List:
        text = listRowText(row);
        color = listRowColor(row);
        break;
    }
    auto *view = new AdditionCheckBoxRowView(row, kind, text, color, parent);
    if (kind == CellKind::ShowAll)
        view->setFixedHeight(showAllHeight());
    // The row's signal does not carry its kind, so the handler captures it for setRowListed().
    connect(view, &AdditionCheckBoxRowView::activationChanged, this,
        [this, kind](const QVariantMap &changed, bool listed) { setRowListed(changed, kind, listed); });
    return view;
}

// Works in three steps: match the new maps to old views, work out where leaving rows stand among
// them, then put all of them back into the layout in that order.
void AdditionListsPane::refreshView()
{
    QHash<QString, QWidget *> previous;
    QHash<QString, qsizetype> previousIndex;
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        previous.insert(m_shown.at(i).identity, m_shown.at(i).view);
        previousIndex.insert(m_shown.at(i).identity, i);
    }
    QList<Shown> next;
    QSet<QString> identities;
    m_checkBoxRows.clear();
    bool first = true;
    for (const QVariantMap &row : settingsRows()) {
        // What a row is and which row it stays across rebuilds.
        QString identity;
        std::optional<CellKind> kind;
        if (isNoticeRow(row)) {
            identity = u"notice"_qs;
        } else if (row.contains(HeaderTitle)) {
            identity = u"header:"_qs + row.value(HeaderTitle).toString();
        } else {
            // Only check-box rows clear the flag, so the first of them is the show-all row even
            // after a notice or header. The kind is part of the identity: an entry "x" gives "1:x"
            // as a source and "2:x" as a list, and a view is never reused for another kind.
            kind = first ? CellKind::ShowAll : row.contains(SectionTitle) ? CellKind::Source : CellKind::List;
            identity = QString::number(int(*kind)) + u':' + row.value(EntryIdent).toString();
            first = false;
        }
        const QString base = identity;
        // Equal identities are numbered in order of appearance: three rows "2:x" become "2:x",
        // "2:x#2" and "2:x#3". Without this, two rows would claim the same view.
        for (int n = 2; identities.contains(identity); ++n)
            identity = base + u'#' + QString::number(n);
        identities.insert(identity);

        // take() also removes the entry, so after the loop previous holds just the rows that are
        // gone. It gives null for a new identity.
        QWidget *view = previous.take(identity);
        if (auto *checkBoxRow = qobject_cast<AdditionCheckBoxRowView *>(view); checkBoxRow && kind) {
            const QString text = *kind == CellKind::ShowAll ? showAllText()
                : *kind == CellKind::Source                 ? sourceRowText(row)
                                                            : listRowText(row);
            // A reused check-box row gets its state, text and colour anew, as these can change
            // under the same identity. A header needs no such update, because its title is its
            // identity.
            checkBoxRow->setRow(row, text, *kind == CellKind::List ? listRowColor(row) : QColor());
        }
        if (!view) {
            if (isNoticeRow(row))
                view = makeNoticeRow(row, m_rows);
            else if (!kind)
                view = new DetailGroupRowView(row.value(HeaderTitle).toString(), m_rows);
            else
                view = makeRow(row, *kind, m_rows);
            if (m_shownOnce)
                fadeIn(view);
        }
        if (auto *checkBoxRow = qobject_cast<AdditionCheckBoxRowView *>(view))
            m_checkBoxRows.append(checkBoxRow);
        next.append({ identity, view });
    }

    // The order of the table: the new rows, each row that went just after the row it followed.
    QList<QWidget *> order;
    for (const Shown &shown : std::as_const(next))
        order.append(shown.view);
    // Going from A B C D to A D, the order starts as A D. B goes after A, then C finds B already
    // placed and goes after it, which gives A B C D again, so the rows fade where they stood. A
    // leaving row with no earlier row still in the order goes to the top.
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        const Shown &old = m_shown.at(i);
        if (!previous.contains(old.identity))
            continue;
        qsizetype at = 0;
        for (qsizetype before = i - 1; before >= 0; --before) {
            const qsizetype found = order.indexOf(m_shown.at(before).view);
            if (found >= 0) {
                at = found + 1;
                break;
            }
        }
        order.insert(at, old.view);
        fadeOut(old.view);
    }
    // Every view is detached before any is inserted, so that the insert indexes are not shifted by
    // views still at their old places.
    for (QWidget *view : std::as_const(order))
        m_rowsLayout->removeWidget(view);
    for (qsizetype i = 0; i < order.size(); ++i)
        m_rowsLayout->insertWidget(int(m_fixedRows + i), order.at(i));
    // Leaving rows are not recorded here, so the next pass does not find them; fadeOut() deletes
    // them by itself.
    m_shown = next;
    // The first rows a pane shows are there at once; later changes fade.
    m_shownOnce = m_shownOnce || !next.isEmpty();
    qCDebug(lcPreferences) << "settings pane" << objectName() << "shows" << m_shown.size() << "rows";
}

// The effect is removed through a queued call because setGraphicsEffect(nullptr) deletes it, and
// that must not happen inside the callback of the animation that drives it.
void AdditionListsPane::fadeIn(QWidget *view)
{
    auto *effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(0.0);
    view->setGraphicsEffect(effect);
    Animation::animateProperty(
        effect, "opacity", 1.0, FadeSeconds, Easing::EaseInEaseOut,
        [view](AnimationEnd end) {
            // A row drawn through an effect draws into a pixmap first: done, it draws itself.
            if (end == AnimationEnd::Finished)
                QMetaObject::invokeMethod(
                    view, [view] { view->setGraphicsEffect(nullptr); }, Qt::QueuedConnection);
        },
        view);
}

void AdditionListsPane::fadeOut(QWidget *view)
{
    // A row on its way out takes no more clicks, so it cannot report a change for an entry that
    // has left the list.
    view->setEnabled(false);
    // A row that is still fading in already has an effect. Reusing it lets the fade start from the
    // current opacity instead of jumping to 1 first.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(1.0);
        view->setGraphicsEffect(effect);
    }
    // The view is deleted however the animation ends, finished or not, so an interrupted fade does
    // not leave a disabled row behind.
    Animation::animateProperty(
        effect, "opacity", 0.0, FadeSeconds, Easing::EaseInEaseOut, [view](AnimationEnd) { view->deleteLater(); },
        view);
}
