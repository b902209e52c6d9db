/*
 * Builds a row of two small buttons and swaps their icons as the pointer, the window's activation
 * and presses change. Every look except the pressed one goes through setImages(), which changes
 * both buttons together. Clicks leave as signals, so the owner of the view decides what closing
 * and minimising do.
 */
#include "mainwindow/FrameCtrView.h"

#include "widgets/FlatToolButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

namespace {
QIcon buttonIcon(const QString &name)
{
    // The name becomes a Qt resource path: "closeButton" gives ":/mainwindow/closeButton.svg".
    return QIcon(u":/mainwindow/" + name + u".svg");
}

QToolButton *makeButton(QWidget *parent, const QString &toolTip)
{
    auto *button = new FlatToolButton(parent);
    button->setIconSize(QSize(12, 12));
    button->setFixedSize(14, 14);
    // Clicking a button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(toolTip);
    return button;
}
} // namespace

FrameCtrView::FrameCtrView(QWidget *parent)
    : QWidget(parent)
{
    m_closeButton = makeButton(this, tr("Close"));
    m_miniaturizeButton = makeButton(this, tr("Minimize"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_closeButton);
    layout->addWidget(m_miniaturizeButton);
    connect(m_closeButton, &QToolButton::clicked, this, [this] {
        // The pressed image is replaced before the signal goes out, so a handler that hides the
        // window does not leave it showing.
        inactiveWindowButton();
        Q_EMIT closeWindowRequested();
    });
    connect(m_miniaturizeButton, &QToolButton::clicked, this, [this] {
        inactiveWindowButton();
        Q_EMIT minimizeWindowRequested();
    });
    // A pressed button shows its darker image.
    connect(m_closeButton, &QToolButton::pressed, this,
        [this] { m_closeButton->setIcon(buttonIcon(QStringLiteral("closeButtonPressed"))); });
    connect(m_miniaturizeButton, &QToolButton::pressed, this,
        [this] { m_miniaturizeButton->setIcon(buttonIcon(QStringLiteral("minimizeButtonPressed"))); });
    // Comes last because setImages() uses both button pointers.
    activeWindowButton();
}

void FrameCtrView::setImages(const QString &close, const QString &minimize)
{
    // Only the close image's name is kept; the pressed icons bypass this method, so
    // closeImageName() does not report them.
    m_closeImage = close;
    m_closeButton->setIcon(buttonIcon(close));
    m_miniaturizeButton->setIcon(buttonIcon(minimize));
}

void FrameCtrView::activeWindowButton()
{
    setImages(QStringLiteral("closeButton"), QStringLiteral("minimizeButton"));
}

void FrameCtrView::inactiveWindowButton()
{
    // The active and the inactive looks are the same.
    activeWindowButton();
}

void FrameCtrView::activeWindowButtonOver()
{
    setImages(QStringLiteral("closeButtonOver"), QStringLiteral("minimizeButtonOver"));
}

// Enter and leave are taken for the whole view, so both buttons light up together and stay lit
// while the pointer moves from one to the other.
void FrameCtrView::enterEvent(QEnterEvent *event)
{
    activeWindowButtonOver();
    QWidget::enterEvent(event);
}

void FrameCtrView::leaveEvent(QEvent *event)
{
    if (window()->isActiveWindow())
        activeWindowButton();
    else
        inactiveWindowButton();
    QWidget::leaveEvent(event);
}

// Activation changes reach the widget as plain events without handlers of their own, so they are
// picked out here and still passed to the base class.
bool FrameCtrView::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        activeWindowButton();
    else if (event->type() == QEvent::WindowDeactivate)
        inactiveWindowButton();
    return QWidget::event(event);
}
