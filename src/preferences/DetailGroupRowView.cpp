/*
 * Paints a fixed-height header row in two independent layers: the layout places a bold child
 * label, and paintEvent fills the background behind it. The title lives in the label alone, so
 * title() reads it back from there.
 */
#include "preferences/DetailGroupRowView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

DetailGroupRowView::DetailGroupRowView(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(title, this))
{
    setFixedHeight(24);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    QFont font = m_label->font();
    font.setBold(true);
    m_label->setFont(font);
    layout->addWidget(m_label);
}

QString DetailGroupRowView::title() const
{
    return m_label->text();
}

void DetailGroupRowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(0, 0, width(), height() - 0.3);
    QPainterPath path;
    const qreal r = 2;
    // The outline starts and ends at the bottom corners, which stay square; the top ones curve,
    // with the corner point itself as control point.
    path.moveTo(rect.left(), rect.bottom());
    path.lineTo(rect.left(), rect.top() + r);
    path.quadTo(rect.left(), rect.top(), rect.left() + r, rect.top());
    path.lineTo(rect.right() - r, rect.top());
    path.quadTo(rect.right(), rect.top(), rect.right(), rect.top() + r);
    path.lineTo(rect.right(), rect.bottom());
    path.closeSubpath();
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    auto grey = [](qreal white) { return QColor::fromRgbF(white, white, white, 0.7); };
    gradient.setColorAt(0.0, grey(1.0));
    // The inner stops squeeze the end colours into thin edges: of the 23.7 pixels of height, the
    // top edge takes about 0.7 and the bottom one about 0.5.
    gradient.setColorAt(0.03, grey(0.82));
    gradient.setColorAt(0.98, grey(0.939));
    gradient.setColorAt(1.0, grey(0.5));
    painter.fillPath(path, gradient);
}
