/*
 * Turns sideways wheel movement into a pull offset and, once per pull, into a mode switch or a
 * delayed count toggle. For a horizontal event scrollWheel() first judges the offset left by
 * earlier events, then setPull() moves the content and a spring-back is scheduled. An offset of
 * exactly zero makes the state idle again, which lets the next pull act.
 */
#include "mainwindow/ExtendetScrollView.h"

#include "mainwindow/MainWindowController.h"
#include "platform/Scheduler.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace {
const QString kToggleCount = QStringLiteral("toggleCount");
const QString kSpringBack = QStringLiteral("springBack");
constexpr double kToggleDelay = 0.4;
constexpr double kSpringBackDelay = 0.2;
} // namespace

ExtendetScrollView::ExtendetScrollView(MainWindowController *controller, QWidget *parent)
    : QScrollArea(parent)
    , m_controller(controller)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
}

bool ExtendetScrollView::scrollWheel(double x)
{
    if (m_controller && m_scrollState == ScrollState::Idle) {
        const WindowDisplayMode mode = m_controller->displayMode();
        if (x < -Threshold) {
            // Set before the mode is checked, so a pull made while already searching is used up
            // too.
            m_scrollState = ScrollState::LeftHandled;
            if (mode != WindowDisplayMode::Search)
                m_controller->setDisplayMode(WindowDisplayMode::Search);
        } else if (x > Threshold) {
            m_scrollState = ScrollState::RightHandled;
            if (mode == WindowDisplayMode::Search) {
                m_controller->setDisplayMode(WindowDisplayMode::Normal);
            } else if (mode == WindowDisplayMode::Normal) {
                // The guarded pointer turns the delayed call into a no-op if the controller is
                // destroyed meanwhile.
                QPointer<MainWindowController> controller = m_controller;
                Scheduler::shared()->rearm(this, kToggleCount, {}, kToggleDelay, [controller] {
                    if (controller)
                        controller->toggleCount();
                });
            }
        }
    }
    return x > -PassLimit && x < PassLimit;
}

void ExtendetScrollView::reflectScrolledClipView(double x)
{
    if (x == 0)
        m_scrollState = ScrollState::Idle;
}

void ExtendetScrollView::setPull(double x)
{
    m_pull = x;
    if (QWidget *content = widget())
        content->move(int(-x), content->y());
    reflectScrolledClipView(x);
}

void ExtendetScrollView::wheelEvent(QWheelEvent *event)
{
    // Horizontal wheel and touchpad movement pulls the content; it springs back at rest.
    const double dx = event->pixelDelta().isNull() ? event->angleDelta().x() / 8.0 : event->pixelDelta().x();
    // Without sideways movement the present pull is still judged, and the list scrolls only while
    // that pull is inside the limit.
    if (dx == 0) {
        if (scrollWheel(m_pull))
            QScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    if (!scrollWheel(m_pull))
        return;
    // With quick 15-degree notches the offset goes 0, -15, then -21 (clamped from -30), and the
    // third event finds it past the threshold. Stopping one beyond PassLimit makes scrollWheel()
    // refuse further events, so they no longer postpone the spring-back.
    setPull(std::clamp(m_pull - dx, -PassLimit - 1, PassLimit + 1));
    Scheduler::shared()->rearm(this, kSpringBack, {}, kSpringBackDelay, [this] { setPull(0); });
}
