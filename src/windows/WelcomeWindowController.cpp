#include "windows/WelcomeWindowController.h"

#include "windows/WelcomeBasicViewController.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {
WelcomeWindowController *s_sharedWelcome = nullptr;
} // namespace

WelcomeWindowController *WelcomeWindowController::sharedWindowController()
{
    if (!s_sharedWelcome)
        s_sharedWelcome = new WelcomeWindowController;
    return s_sharedWelcome;
}

void WelcomeWindowController::releaseSharedWindowController()
{
    delete std::exchange(s_sharedWelcome, nullptr);
}

WelcomeWindowController::~WelcomeWindowController()
{
    delete m_window;
}

QWidget *WelcomeWindowController::window()
{
    if (!m_window)
        awakeFromNib();
    return m_window;
}

WelcomeBasicViewController *WelcomeWindowController::pager()
{
    window();
    return m_pager;
}

void WelcomeWindowController::awakeFromNib()
{
    Q_INIT_RESOURCE(app);
    m_window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    m_window->setObjectName(u"WelcomeWindow"_qs);
    m_window->setWindowTitle(tr("Welcome to Vorlo"));
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    m_window->setFixedSize(600, 520);
    QPalette dark = m_window->palette();
    dark.setColor(QPalette::Window, QColor(0x23, 0x26, 0x2d));
    dark.setColor(QPalette::WindowText, QColor(0xf1, 0xf3, 0xf6));
    dark.setColor(QPalette::Text, QColor(0xf1, 0xf3, 0xf6));
    dark.setColor(QPalette::Button, QColor(0x3a, 0x41, 0x50));
    dark.setColor(QPalette::ButtonText, QColor(0xf1, 0xf3, 0xf6));
    dark.setColor(QPalette::PlaceholderText, QColor(0x9a, 0xa1, 0xad));
    m_window->setPalette(dark);
    m_window->setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pager = new WelcomeBasicViewController(m_window);
    layout->addWidget(m_pager);
    connect(m_pager, &WelcomeBasicViewController::closeRequested, this, &WelcomeWindowController::close);

    // The content reaches the top edge; a small close button stands where a title bar would be.
    auto *closeButton = new QPushButton(QStringLiteral("×"), m_window);
    closeButton->setObjectName(u"closeButton"_qs);
    closeButton->setFlat(true);
    closeButton->setFixedSize(24, 24);
    closeButton->move(10, 10);
    closeButton->setToolTip(tr("Close"));
    connect(closeButton, &QPushButton::clicked, this, &WelcomeWindowController::close);
    closeButton->raise();
    m_window->installEventFilter(this);
    // The application's quit asks every visible window to close and gives up when one is left
    // open (a window that hides itself instead, as the main window does, can stop the search
    // before this one is reached). Closing on the quit request itself keeps it out of the way.
    qApp->installEventFilter(this);
}

QPoint WelcomeWindowController::placement(const QRect &available, const QSize &size, const QRect &besides)
{
    constexpr int Gap = 20;
    const int top = available.top() + std::max(0, (available.height() - size.height()) / 2);
    QRect placed(QPoint(available.left() + (available.width() - size.width()) / 2, top), size);
    if (besides.isValid() && placed.intersects(besides)) {
        // Beside the main window, on the side with room; centred when neither has it.
        if (besides.left() - Gap - size.width() >= available.left())
            placed.moveRight(besides.left() - Gap - 1);
        else if (besides.right() + Gap + size.width() <= available.right())
            placed.moveLeft(besides.right() + Gap + 1);
    }
    placed.moveLeft(std::max(available.left(), std::min(placed.left(), available.right() - size.width() + 1)));
    return placed.topLeft();
}

void WelcomeWindowController::showWindow(const QRect &besides)
{
    ++m_showCount;
    QWidget *shown = window();
    m_pager->viewWillAppear();
    // Where the user looks, the same every run: not left to wherever the desktop puts it.
    if (!m_placed) {
        QScreen *screen = besides.isValid() ? QGuiApplication::screenAt(besides.center()) : nullptr;
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            shown->move(placement(screen->availableGeometry(), shown->size(), besides));
            m_placed = true;
        }
    }
    shown->show();
    bringToFront();
}

void WelcomeWindowController::bringToFront()
{

    if (!m_window || !m_window->isVisible())
        return;
    m_window->raise();
    m_window->activateWindow();
}

bool WelcomeWindowController::isVisible() const
{
    return m_window && m_window->isVisible();
}

void WelcomeWindowController::close()
{
    if (m_window && windowShouldClose())
        m_window->close();
}

bool WelcomeWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::Quit) {
        if (m_window)
            m_window->close();
        return false;
    }
    // Pressing on the background (the window itself, not a control) drags the window.
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_dragging = true;
                m_dragOffset = mouse->globalPosition().toPoint() - m_window->frameGeometry().topLeft();
            }
            break;
        }
        case QEvent::MouseMove:
            if (m_dragging)
                m_window->move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_dragOffset);
            break;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
