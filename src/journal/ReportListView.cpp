/*
 * Draws the report rows from the controller's data and turns mouse and key events into calls on
 * it. The view keeps no copy of the reports: each paint reads them again, and the controller's
 * signals only ask for a repaint. The state it does hold is the row under the pointer, which
 * together with the controller's selected row decides whether the menu button shows. That decision
 * is made in one place, reached after a delay when the pointer moves and directly when the rows,
 * the selection or the size change. Painting depends on it too, since the total gives way to the
 * button.
 */
#include "journal/ReportListView.h"

#include "journal/ReportListViewController.h"
#include "journal/ReportRowText.h"
#include "model/ReportMO.h"
#include "platform/Scheduler.h"
#include "services/AttributedTitle.h"
#include "widgets/Animation.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace {
// One name for both the show and the hide delay, so setHoverRow() rearms a single operation
// whichever way the pointer goes.
const QString MenuButtonOperation = QStringLiteral("updateMenuButton");
constexpr int MenuButtonSize = 18;
// The total on a row whose button shows stands left of the button.
constexpr int MenuButtonRoom = MenuButtonSize + 4;

// The pixmap has twice the pixels and a ratio of 2, so the painter works in points: the three dots
// stand at x 4.5, 9 and 13.5 of the 18-point square.
QIcon dotsIcon(const QColor &color)
{
    QPixmap pixmap(MenuButtonSize * 2, MenuButtonSize * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (int i = -1; i <= 1; ++i)
        painter.drawEllipse(QPointF(MenuButtonSize / 2.0 + i * 4.5, MenuButtonSize / 2.0), 1.6, 1.6);
    return QIcon(pixmap);
}

QFont pixelFont(const QString &family, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}
} // namespace

ReportListView::ReportListView(ReportListViewController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("reportList"));
    setFocusPolicy(Qt::StrongFocus);
    // QWidget::update() is overloaded, so the version without arguments has to be named for the
    // signal to connect.
    connect(controller, &ReportListViewController::rowsChanged, this, qOverload<>(&QWidget::update));
    connect(controller, &ReportListViewController::selectionChanged, this, qOverload<>(&QWidget::update));
    connect(controller, &ReportListViewController::rowContentChanged, this, [this](int row) { update(rowRect(row)); });
    connect(controller, &ReportListViewController::beepRequested, this, [] { QApplication::beep(); });
    // The selection or the rows can change while the pointer rests, when no move event would come
    // to bring the button up to date.
    connect(controller, &ReportListViewController::selectionChanged, this, [this] { updateMenuButton(); });
    connect(controller, &ReportListViewController::rowsChanged, this, [this] { updateMenuButton(); });
    // Without tracking, move events come only while a mouse button is held down, and the hover row
    // would not follow the pointer.
    setMouseTracking(true);

    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("reportMenuButton"));
    m_menuButton->setIcon(dotsIcon(Qt::white));
    m_menuButton->setIconSize(QSize(MenuButtonSize, MenuButtonSize));
    m_menuButton->setFixedSize(MenuButtonSize, MenuButtonSize);
    m_menuButton->setToolTip(tr("Report Menu"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setFocusPolicy(Qt::NoFocus);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 9px; }"
                                               "QToolButton:hover { background: rgba(255, 255, 255, 40); }"));
    // updateMenuButton() casts the button's effect to this type without a check, so the two must
    // stay in step. The button owns the effect.
    m_menuButton->setGraphicsEffect(new QGraphicsOpacityEffect(m_menuButton));
    m_menuButton->hide();
    connect(m_menuButton, &QToolButton::clicked, this,
        [this] { popUpMenu(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height()))); });

    m_createButton = new QToolButton(this);
    m_createButton->setObjectName(QStringLiteral("createReportButton"));
    m_createButton->setText(QStringLiteral("+"));
    m_createButton->setToolTip(tr("New Report"));
    m_createButton->setAutoRaise(true);
    m_createButton->setFocusPolicy(Qt::NoFocus);
    m_createButton->setFixedSize(22, 22);
    m_createButton->setStyleSheet(
        QStringLiteral("QToolButton { color: #c0c0c0; font-size: 16px; border: none; border-radius: 4px; }"
                       "QToolButton:hover { background: rgba(255, 255, 255, 30); color: white; }"));
    connect(m_createButton, &QToolButton::clicked, this, [this] {
        if (m_controller)
            m_controller->createReport();
    });
}

// No layout places the two buttons. The menu button hangs on the row's right edge, so a new width
// has to move it as well.
void ReportListView::resizeEvent(QResizeEvent *)
{
    m_createButton->move(6, height() - m_createButton->height() - 6);
    updateMenuButton();
}

void ReportListView::mouseMoveEvent(QMouseEvent *event)
{
    setHoverRow(rowAt(int(event->position().y())));
    QWidget::mouseMoveEvent(event);
}

void ReportListView::leaveEvent(QEvent *event)
{
    // The button itself is part of its row.
    if (!m_menuButton->underMouse())
        setHoverRow(-1);
    QWidget::leaveEvent(event);
}

// Moves within the same row return early and so do not start the delay again. The row is stored
// before the delay begins, and updateMenuButton() reads it when the delay ends, so the row reached
// last is the one that counts.
void ReportListView::setHoverRow(int row)
{
    if (row == m_hoverRow)
        return;
    const bool entering = row >= 0;
    m_hoverRow = row;
    Scheduler::shared()->rearm(this, MenuButtonOperation, {}, entering ? MenuButtonShowDelay : MenuButtonHideDelay,
        [this] { updateMenuButton(); });
}

// Shows the button when the hover row is the selected row and otherwise fades it out; calling it
// again in the same state is fine. Both rows can be -1 at once, which is why the selected row is
// also tested for being at least 0.
void ReportListView::updateMenuButton()
{
    const int selected = m_controller ? m_controller->selectedRow() : -1;
    auto *opacity = static_cast<QGraphicsOpacityEffect *>(m_menuButton->graphicsEffect());
    if (selected >= 0 && m_hoverRow == selected) {
        const QRect row = rowRect(selected);
        // For row 0 the centre is y 19, so the button's top is 19 - 9 + 1 = 11: its 18 points
        // leave 11 free above and 11 below in the 40-point row.
        m_menuButton->move(row.right() - MenuButtonSize - 4, row.center().y() - MenuButtonSize / 2 + 1);
        // isHidden() tells whether the button itself was hidden, even while the whole window is
        // not on screen, which isVisible() would not. The opacity is set to 0 before show() so
        // that the button does not flash up at full strength.
        if (m_menuButton->isHidden()) {
            opacity->setOpacity(0.0);
            m_menuButton->show();
        }
        // Also takes over from a fade-out that had begun.
        if (opacity->opacity() < 1.0)
            Animation::animateProperty(opacity, "opacity", 1.0, Animation::defaultDuration, Easing::EaseInEaseOut);
        // The total has to be drawn again, now left of the button.
        update(row);
    } else if (!m_menuButton->isHidden()) {
        // The button counts as shown until its fade has finished; an animation that ends in
        // another way leaves it in place. The repaint afterwards moves the total back to the right
        // edge.
        Animation::animateProperty(
            opacity, "opacity", 0.0, Animation::defaultDuration, Easing::EaseInEaseOut,
            [this](AnimationEnd end) {
                if (end == AnimationEnd::Finished) {
                    m_menuButton->hide();
                    update();
                }
            },
            this);
    }
}

// Rows are stacked from the top without scrolling: row 2 covers y 80 to 119. The row is not
// checked against the list.
QRect ReportListView::rowRect(int row) const
{
    return { 0, row * ReportListViewController::RowHeight, width(), ReportListViewController::RowHeight };
}

int ReportListView::rowAt(int y) const
{
    // The negative test must come before the division, which rounds toward zero: y -5 would
    // otherwise give row 0. With three rows, y 95 gives row 2 and y 120 gives -1.
    if (!m_controller || y < 0)
        return -1;
    const int row = y / ReportListViewController::RowHeight;
    return row < m_controller->tableSourceArray().size() ? row : -1;
}

namespace {
// The width of the part of a settings image that is drawn (its last column with any colour), in
// points; 0 for an empty image.
double drawnWidth(const QImage &image)
{
    // Columns are searched from the right, so the first pixel with any alpha ends the search. They
    // are counted in device pixels: column 23 at a ratio of 2 gives 24 / 2 = 12 points.
    for (int x = image.width() - 1; x >= 0; --x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return (x + 1) / image.devicePixelRatio();
        }
    }
    return 0;
}
} // namespace

void ReportListView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0x2b, 0x2b, 0x2b));
    if (!m_controller)
        return;
    // The controller's selected row is an index into this same list, so the two can be compared
    // directly.
    const QList<ReportMO *> reports = m_controller->tableSourceArray();
    for (int row = 0; row < reports.size(); ++row) {
        ReportMO *report = reports.at(row);
        const QRect cell = rowRect(row);
        const bool selected = row == m_controller->selectedRow();
        if (selected)
            painter.fillRect(cell, QColor::fromRgbF(0, 0, 0, 0.24f));
        // Title and total on the first line, the period in two colours and the filter below.
        painter.setFont(pixelFont(QStringLiteral("Lato"), 12, QFont::DemiBold));
        painter.setPen(selected ? Qt::white : QColor::fromRgbF(0.75f, 0.75f, 0.75f, 1.0f));
        // In a 40-point row the upper line starts at 3 and the lower one at 20, each 16 high. The
        // title always leaves 60 points for the total, however short that is.
        const QRect top = cell.adjusted(10, 3, -8, -21);
        painter.drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(report->title(), Qt::ElideRight, top.width() - 60));
        painter.setFont(pixelFont(QStringLiteral("Lato"), 11));
        // Still true during the fade-out, so the total does not slide under a button that is only
        // half gone.
        const bool buttonShown = selected && !m_menuButton->isHidden();
        painter.drawText(top.adjusted(0, 0, buttonShown ? -MenuButtonRoom : 0, 0), Qt::AlignRight | Qt::AlignVCenter,
            report->totalDurationString());
        int x = cell.left() + 10;
        const QRect bottom = cell.adjusted(10, 20, -8, -4);
        // The billing dot and the timeline's bar sit at the line's right end: the texts end
        // before them, shortened where they are too long.
        const QImage image = report->settingsImage(devicePixelRatioF());
        // Its drawn part ends 8 points from the right, so that a lone dot leaves the texts room.
        const QRectF imageRect(cell.right() - 8 - drawnWidth(image), cell.bottom() - 10, 60, 8);
        // With the cell's right edge at 199 and 12 points drawn, the image starts at 179 and the
        // texts end at 174. The blank rest of the 60-point image rectangle runs past the edge.
        const int right = image.isNull() ? bottom.right() : int(imageRect.left()) - 5;
        painter.setFont(pixelFont(AttributedTitle::fontFamily(), 12));
        // The font is set before this call because fit() measures with the painter's current
        // metrics; measured in another font, the runs would not match their room.
        const ReportRowText::Fitted line = ReportRowText::fit(
            painter.fontMetrics(), report->attributedDisplayTitle().runs(), report->displayTitleSub(), right - x);
        for (const AttributedTitle::Run &run : line.runs) {
            painter.setPen(AttributedTitle::colorForRole(run.role));
            const int w = painter.fontMetrics().horizontalAdvance(run.text);
            // The rectangle is one point wider than the text's advance, but x moves on by the
            // advance alone, so the runs stay flush.
            painter.drawText(
                QRect(x, bottom.top(), w + 1, bottom.height()), Qt::AlignLeft | Qt::AlignVCenter, run.text);
            x += w;
        }
        if (!line.filter.isEmpty()) {
            painter.setPen(QColor::fromRgbF(0.6f, 0.6f, 0.6f, 1.0f));
            painter.drawText(QRect(x + ReportRowText::FilterGap, bottom.top(), right - x - ReportRowText::FilterGap + 1,
                                 bottom.height()),
                Qt::AlignLeft | Qt::AlignVCenter, line.filter);
        }
        if (!image.isNull())
            painter.drawImage(imageRect, image);
        painter.setPen(QColor(0x1c, 0x1c, 0x1c));
        painter.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
    }
}

void ReportListView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const int row = rowAt(int(event->position().y()));
    // Pressing the selected row again must not select it anew, as selectRow() refreshes the
    // journal each time.
    if (row >= 0 && m_controller && row != m_controller->selectedRow())
        m_controller->selectRow(row);
    QWidget::mousePressEvent(event);
}

void ReportListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first press of the double click has already selected the row, so the popover opens for
    // the row under the pointer.
    if (m_controller && rowAt(int(event->position().y())) >= 0)
        m_controller->presentInfoPopover();
}

// Handled keys stop here, even Up on the first row and Down on the last. With nothing selected
// (-1), Down selects row 0 and Up does nothing.
void ReportListView::keyPressEvent(QKeyEvent *event)
{
    if (!m_controller)
        return;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_controller->presentInfoPopover();
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        m_controller->removeItemFromTable();
        return;
    case Qt::Key_Up:
        if (m_controller->selectedRow() > 0)
            m_controller->selectRow(m_controller->selectedRow() - 1);
        return;
    case Qt::Key_Down:
        if (m_controller->selectedRow() + 1 < m_controller->tableSourceArray().size())
            m_controller->selectRow(m_controller->selectedRow() + 1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ReportListView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_controller)
        return;
    const int row = rowAt(event->pos().y());
    if (row < 0)
        return;
    // The menu acts on the selected report, so the row under the pointer has to be selected before
    // the menu is built.
    if (row != m_controller->selectedRow())
        m_controller->selectRow(row);
    popUpMenu(event->globalPos());
}

void ReportListView::popUpMenu(const QPoint &globalPosition)
{
    if (!m_controller)
        return;
    // Without a selected report the controller has already asked for the beep, and no menu opens.
    const std::optional<ListItemMenu> menu = m_controller->menuForSelectedItem();
    if (!menu)
        return;
    QMenu popup(menu->title, this);
    for (const ListItemMenuEntry &entry : menu->entries) {
        QAction *action = popup.addAction(entry.title);
        // exec() below runs its own event loop, in which the controller may go away, hence the
        // second check. The entry is captured by value, independent of the loop variable.
        connect(action, &QAction::triggered, this, [this, entry] {
            if (m_controller)
                m_controller->performMenuEntry(entry);
        });
    }
    popup.exec(globalPosition);
}
