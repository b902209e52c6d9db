#include "inspectors/editors/FloatingEditorWindow.h"

#include "widgets/FieldNotice.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

FloatingEditorWindow::FloatingEditorWindow(Shape shape)
    : QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_shape(shape)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
}

FloatingEditorWindow::~FloatingEditorWindow() = default;

void FloatingEditorWindow::presentAt(QWidget *control, const QPointF &offset)
{
    if (!control)
        return;
    m_control = control;
    QWidget *owner = control->window();
    if (parentWidget() != owner)
        setParent(owner, windowFlags());
    const QPoint anchor = control->mapToGlobal(QPoint(0, control->height()));
    move(anchor.x() + int(std::lround(offset.x())), anchor.y() - int(std::lround(offset.y())));
    m_presented = true;
    // Not activated: the popup takes the keys without the window system's focus, so that its
    // going hands nothing back to the desktop, which would close every popup of the program.
    show();
    raise();
}

void FloatingEditorWindow::removeWindow()
{
    if (!m_presented)
        return;
    m_presented = false;
    commitEditing();
    // A note that explains one of the editor's fields stays, beside the control.
    const FieldNotice *notice = FieldNotice::current();
    const QString kept = notice && notice->field() && isAncestorOf(notice->field()) ? notice->text() : QString();
    if (isVisible())
        hide();
    unbind();
    if (!kept.isEmpty() && m_control)
        FieldNotice::show(m_control, kept);
    Q_EMIT removed();
}

QHBoxLayout *FloatingEditorWindow::makeFieldRow(int spacing)
{
    auto row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 4, 3);
    row->setSpacing(spacing);
    return row;
}

void FloatingEditorWindow::addStepper(QHBoxLayout *row, const std::function<void(int)> &step)
{
    auto stepper = new QVBoxLayout();
    stepper->setSpacing(0);
    for (const auto &[arrow, delta] : { std::pair { Qt::UpArrow, 1 }, std::pair { Qt::DownArrow, -1 } }) {
        auto button = new QToolButton(this);
        button->setArrowType(arrow);
        button->setFixedSize(14, 11);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [step, delta = delta] { step(delta); });
        stepper->addWidget(button);
    }
    row->addLayout(stepper);
}

void FloatingEditorWindow::mousePressEvent(QMouseEvent *event)
{
    // The see-through corner beside the tab is not the editor's: a press there is outside.
    if (shapePath().contains(event->position())) {
        QFrame::mousePressEvent(event);
        return;
    }
    // A press outside closes the editor and still acts on what it was aimed at; the control that
    // opened the editor takes it as "close" alone, so that a second click on it does not reopen it.
    const QPoint global = event->globalPosition().toPoint();
    setAttribute(Qt::WA_NoMouseReplay);
    event->accept();
    removeWindow();
    QWidget *target = QApplication::widgetAt(global);
    if (!target || target->window() == this || target == m_control || (m_control && m_control->isAncestorOf(target)))
        return;
    QWindow *window = target->window()->windowHandle();
    if (!window)
        return;
    const QPointF local = window->mapFromGlobal(global);
    auto *press = new QMouseEvent(QEvent::MouseButtonPress, local, local, QPointF(global), event->button(),
        event->buttons(), event->modifiers(), event->pointingDevice());
    QCoreApplication::postEvent(window, press);
}

void FloatingEditorWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return) {
        event->accept();
        removeWindow();
        return;
    }
    QFrame::keyPressEvent(event);
}

void FloatingEditorWindow::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    removeWindow();
}

QPainterPath FloatingEditorWindow::shapePath() const
{
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    if (m_shape == Shape::Tab && r.width() > 90 && r.height() > 40) {
        // A tab over the control at the top left, the body 22 points lower.
        const qreal l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
        path.moveTo(l + 6, t);
        path.lineTo(l + 66, t);
        path.quadTo(l + 72, t, l + 72, t + 6);
        path.lineTo(l + 72, t + 16);
        path.quadTo(l + 72, t + 22, l + 78, t + 22);
        path.lineTo(rr - 6, t + 22);
        path.quadTo(rr, t + 22, rr, t + 28);
        path.lineTo(rr, b - 6);
        path.quadTo(rr, b, rr - 6, b);
        path.lineTo(l + 6, b);
        path.quadTo(l, b, l, b - 6);
        path.lineTo(l, t + 6);
        path.quadTo(l, t, l + 6, t);
    } else {
        path.addRoundedRect(r, 6, 6);
    }
    return path;
}

void FloatingEditorWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = shapePath();
    painter.fillPath(path, QColor(255, 255, 255, m_shape == Shape::Tab ? 255 : 242));
    painter.setPen(QColor(0, 0, 0, 60));
    painter.drawPath(path);
}
