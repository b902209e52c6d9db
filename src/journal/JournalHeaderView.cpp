/*
 * Draws the journal's first row and keeps its date strip in step with the report of the shown
 * item. Signals of the item lead to updateTexts, or through refreshColection also to synchronise,
 * which has the strip's model compare itself with the report and arms the new selection and the
 * scroll with the Scheduler. A pick goes the other way: handlePicked passes it to the model
 * together with the report, then arms the glide. Delayed calls look at m_item only when they run,
 * so they check it again.
 */
#include "journal/JournalHeaderView.h"

#include "journal/DateCollectionView.h"
#include "journal/JournalHeaderItem.h"
#include "journal/JournalLog.h"
#include "model/ReportMO.h"
#include "platform/Scheduler.h"
#include "services/MissingRateText.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace {
// The view and one of these names together identify a delayed call, so a starting scroll gesture
// can cancel the return to the selection alone. synchronise and handlePicked share AdjustOperation
// because both position the strip.
const QString SetIndexOperation = QStringLiteral("setIndexAfterDelay");
const QString AdjustOperation = QStringLiteral("adjustForIndex");
const QString AdjustSelectionOperation = QStringLiteral("adjustSelection");
const QString InfoButtonOperation = QStringLiteral("updateInfoButton");

// Gives the "#rrggbb" form a style sheet accepts, without alpha: 0.25 in each channel becomes
// #404040.
QString colorText(const QColor &color)
{
    return color.name(QColor::HexRgb);
}
} // namespace

JournalHeaderView::JournalHeaderView(QWidget *parent)
    : QWidget(parent)
{
    // Has to run before the icon path under ":/journal/" is used below.
    initJournalResources();
    setObjectName(QStringLiteral("journalHeader"));
    setFixedHeight(HeaderHeight);
    setAttribute(Qt::WA_Hover);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("journalTitle"));
    m_title->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px;").arg(colorText(QColor::fromRgbF(0.25f, 0.25f, 0.25f, 1.0f))));
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("journalTotal"));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_total->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 600;")
                               .arg(colorText(QColor::fromRgbF(0.26953125f, 0.5234375f, 0.82421875f, 1.0f))));
    m_rateMark = new QLabel(QString(QChar(MissingRateText::Mark)), this);
    m_rateMark->setObjectName(QStringLiteral("journalRateMark"));
    m_rateMark->setAlignment(Qt::AlignCenter);
    m_rateMark->setStyleSheet(QStringLiteral("color: #c0392b; font-size: 14px;"));
    m_rateMark->hide();
    m_infoButton = new QToolButton(this);
    m_infoButton->setObjectName(QStringLiteral("journalInfoButton"));
    m_infoButton->setIcon(QIcon(QStringLiteral(":/journal/reportInfo.svg")));
    m_infoButton->setIconSize(QSize(16, 16));
    m_infoButton->setToolTip(tr("Choose Period"));
    m_infoButton->setAutoRaise(true);
    m_infoButton->setFixedSize(18, 18);
    m_infoButton->hide();
    connect(m_infoButton, &QToolButton::clicked, this, &JournalHeaderView::infoRequested);
    m_strip = new DateCollectionView(this);
    connect(m_strip, &DateCollectionView::selectionPicked, this, &JournalHeaderView::handlePicked);
    // Browsing is free; two seconds after the last gesture the strip returns to the selection.
    connect(m_strip, &DateCollectionView::scrollGestureBegan, this,
        [this] { Scheduler::shared()->cancelOperation(this, AdjustSelectionOperation); });
    // The -1 is resolved when the call runs, so the strip returns to what is selected then, not to
    // what was selected when the gesture ended.
    connect(m_strip, &DateCollectionView::scrollGestureEnded, this, [this] {
        Scheduler::shared()->rearm(this, AdjustSelectionOperation, {}, 2.0, [this] { adjustForIndex(-1); });
    });
}

// Ignores its event, which lets updateTexts call it with null when only the rate mark has changed.
void JournalHeaderView::resizeEvent(QResizeEvent *)
{
    // isHidden() tells the mark's own state even before the window is shown, where isVisible()
    // would still be false. At a width of 600 the title ends at 480 without the mark and at 460
    // with it, just where the mark begins.
    m_title->setGeometry(10, 2, width() - (!m_rateMark->isHidden() ? 150 : 130), 20);
    m_rateMark->setGeometry(width() - 140, 2, 20, 20);
    m_infoButton->move(width() - 118, 3);
    m_total->setGeometry(width() - 96, 2, 88, 20);
    // The strip stops one pixel above the bottom edge, which leaves room for the line drawn in
    // paintEvent.
    m_strip->setGeometry(0, HeaderHeight - DateStripModel::ItemHeight - 1, width(), DateStripModel::ItemHeight);
}

// Connections change only with the item, so repeated calls with the same item refresh the row
// without connecting twice. A null item just drops the old connections.
void JournalHeaderView::setObjectValue(JournalHeaderItem *item)
{
    if (m_item != item) {
        // m_item is already null if the old item was destroyed; Qt has then removed its
        // connections itself.
        if (m_item)
            disconnect(m_item, nullptr, this, nullptr);
        m_item = item;
        if (item) {
            connect(item, &JournalHeaderItem::subText3Changed, this, &JournalHeaderView::updateTexts);
            connect(item, &JournalHeaderItem::totalsComputed, this, &JournalHeaderView::updateTexts);
            connect(item, &JournalHeaderItem::reportChanged, this, &JournalHeaderView::refreshColection);
        }
    }
    if (item)
        refreshColection();
}

void JournalHeaderView::refreshColection()
{
    updateTexts();
    synchronise();
}

void JournalHeaderView::updateTexts()
{
    ReportMO *report = m_item ? m_item->report() : nullptr;
    if (!report) {
        m_title->clear();
        m_total->clear();
        m_rateMark->hide();
        return;
    }
    const QString sub = report->displayTitleSub();
    m_title->setText(sub.isEmpty() ? report->displayTitle() : report->displayTitle() % u" · " % sub);
    m_total->setText(m_item->subText3());
    // An empty tip means that there is nothing to mark, so the tip alone decides whether the mark
    // shows.
    const QString rateTip = MissingRateText::toolTip(report->unconvertedCurrencies(), report->currency());
    m_rateMark->setToolTip(rateTip);
    // True only when the mark's state has to flip, for example hidden while there is a tip. No
    // resize event follows from that, so the title's width is set again by hand.
    if (m_rateMark->isHidden() != rateTip.isEmpty()) {
        m_rateMark->setVisible(!rateTip.isEmpty());
        resizeEvent(nullptr);
    }
}

// Without a report the strip keeps its entries and its selection.
void JournalHeaderView::synchronise()
{
    ReportMO *report = m_item ? m_item->report() : nullptr;
    if (!report)
        return;
    const DateStripModel::Synchronisation sync = m_strip->model().synchronise(report);
    // New entries need a repaint even if the selection stays the same and the method returns
    // below.
    if (sync.contentReplaced)
        m_strip->update();
    if (!sync.selectionChanges)
        return;
    Scheduler *scheduler = Scheduler::shared();
    // The call runs later, so it takes its own copy of the indexes. It reads the first one, so a
    // reported change has to carry at least one index.
    const QList<int> selection = sync.selection;
    // Armed ahead of the scroll, because a negative position makes the scroll fall back on the
    // first selected entry.
    scheduler->arm(this, SetIndexOperation, {}, 0, [this, selection] {
        m_strip->model().setSelection(selection);
        m_strip->update();
        const DateSelectorEntry entry = m_strip->model().entries().value(selection.first());
        qCDebug(lcJournal) << "date strip selects" << entry.date().date().toString(Qt::ISODate) << entry.label2();
    });
    const int index = sync.positionIndex;
    // After a replacement the old offset belongs to other entries, so the strip jumps; with the
    // same entries it glides after 0.3 seconds.
    if (sync.contentReplaced)
        scheduler->arm(this, AdjustOperation, {}, 0, [this, index] { adjustForIndexDry(index); });
    else
        scheduler->arm(this, AdjustOperation, {}, 0.3, [this, index] { adjustForIndex(index); });
}

// A negative index stands for the first selected entry; with no selection the strip stays where it
// is and the item's new-report flag is kept.
void JournalHeaderView::adjustForIndex(int index)
{
    const int i = index < 0 ? m_strip->model().firstSelected() : index;
    if (i < 0)
        return;
    m_strip->glideTo(DateStripModel::offsetForIndex(i));
    if (m_item)
        m_item->setNewReport(false);
}

// Follows the same index rules as adjustForIndex but sets the offset directly, without the glide.
void JournalHeaderView::adjustForIndexDry(int index)
{
    const int i = index < 0 ? m_strip->model().firstSelected() : index;
    if (i < 0)
        return;
    m_strip->setScrollOffset(DateStripModel::offsetForIndex(i));
    if (m_item)
        m_item->setNewReport(false);
}

// A negative index from the model, for instance, ends the pick without a scroll.
void JournalHeaderView::handlePicked()
{
    ReportMO *report = m_item ? m_item->report() : nullptr;
    const int index = m_strip->model().applySelection(report);
    if (index < 0)
        return;
    Scheduler::shared()->arm(this, AdjustOperation, {}, 0.1, [this, index] { adjustForIndex(index); });
}

void JournalHeaderView::enterEvent(QEnterEvent *)
{
    // The flag changes at once and the button later. updateInfoButton reads the flag when it runs,
    // so a pointer that leaves after 0.1 seconds never makes the button appear.
    m_mouseInside = true;
    Scheduler::shared()->arm(this, InfoButtonOperation, {}, 0.3, [this] { updateInfoButton(); });
}

void JournalHeaderView::leaveEvent(QEvent *)
{
    m_mouseInside = false;
    Scheduler::shared()->arm(this, InfoButtonOperation, {}, 0.2, [this] { updateInfoButton(); });
}

void JournalHeaderView::updateInfoButton()
{
    qCDebug(lcJournal) << (m_mouseInside ? "period button shows" : "period button hides");
    m_infoButton->setVisible(m_mouseInside);
}

void JournalHeaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.96f, 0.96f, 0.96f, 1.0f));
    painter.setPen(QColor::fromRgbF(0.85f, 0.85f, 0.85f, 1.0f));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}
