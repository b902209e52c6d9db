#include "mainwindow/ClosyWindowContentView.h"

#include <QKeyEvent>

ClosyWindowContentView::ClosyWindowContentView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void ClosyWindowContentView::keyPressEvent(QKeyEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Every other Ctrl combination that reaches the view ends here.
    event->accept();
    if (event->key() == Qt::Key_W)
        window()->close();
}
