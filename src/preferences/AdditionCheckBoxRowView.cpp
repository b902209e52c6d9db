#include "preferences/AdditionCheckBoxRowView.h"

#include "widgets/ColorDotView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

AdditionCheckBoxRowView::AdditionCheckBoxRowView(
    const QVariantMap &row, CellKind kind, const QString &text, const QColor &dotColor, QWidget *parent)
    : QWidget(parent)
    , m_row(row)
    , m_kind(kind)
    , m_checkBox(new QCheckBox(this))
    , m_dot(new ColorDotView(this))
{
    setFixedHeight(24);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kind == CellKind::List ? 28 : 8, 0, 8, 0);
    layout->setSpacing(6);
    m_dot->setFixedSize(14, 14);
    m_dot->setColor(dotColor.isValid() ? dotColor : QColor(Qt::transparent));
    m_dot->setVisible(kind == CellKind::List);
    m_checkBox->setChecked(row.value(QStringLiteral("listed")).toBool());
    m_checkBox->setAccessibleName(text);
    auto *label = new QLabel(text, this);
    label->setBuddy(m_checkBox);
    layout->addWidget(m_checkBox);
    layout->addWidget(m_dot);
    layout->addWidget(label, 1);
    connect(m_checkBox, &QCheckBox::clicked, this, [this](bool checked) {
        m_row.insert(QStringLiteral("listed"), checked);
        Q_EMIT activationChanged(m_row, checked);
    });
}
