/*
 * Builds the frame around a format popover and places it on the screen. The constructor stacks a
 * heading above a content layout left for subclasses to fill, popUp() sizes, places and shows the
 * frame, and hiding it emits closed().
 */
#include "extensions/editor/FormatPopover.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

FormatPopover::FormatPopover(QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground, false);
    setObjectName(QStringLiteral("formatPopover"));
    setStyleSheet(
        QStringLiteral("#formatPopover { background: #f6f6f6; border: 1px solid #b8b8b8; border-radius: 8px; }"
                       "#formatPopoverHeading { font-weight: bold; color: #404040; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(8);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("formatPopoverHeading"));
    m_heading->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_heading);
    m_content = new QVBoxLayout;
    m_content->setSpacing(6);
    layout->addLayout(m_content);
}

void FormatPopover::setTitleString(const QString &title)
{
    m_titleString = title;
    m_heading->setText(title);
    m_heading->setVisible(!title.isEmpty());
}

void FormatPopover::popUp(const QPoint &anchor)
{
    adjustSize();
    QPoint origin(anchor.x() - width() / 2, anchor.y());
    // Centred under the anchor, then held on the screen: 200 wide at x 50 would start at -50 and
    // moves to a left edge of 0. The inner std::max is for a popover larger than the screen, since
    // std::clamp needs its bounds in order.
    if (const QScreen *screen = QGuiApplication::screenAt(anchor)) {
        const QRect area = screen->availableGeometry();
        origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() - width())));
        origin.setY(std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() - height())));
    }
    move(origin);
    show();
}

void FormatPopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
}
