/*
 * Puts a check box, a colour dot and a label on one line and keeps the row map they stand for.
 * setRow() fills them from a map, and a click writes the new state into that map before handing it
 * on.
 */
#include "preferences/AdditionCheckBoxRowView.h"

#include "widgets/ColorDotView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

AdditionCheckBoxRowView::AdditionCheckBoxRowView(
    const QVariantMap &row, CellKind kind, const QString &text, const QColor &dotColor, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_checkBox(new QCheckBox(this))
    , m_dot(new ColorDotView(this))
    , m_label(new QLabel(this))
{
    setFixedHeight(24);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kind == CellKind::List ? 28 : 8, 0, 8, 0);
    layout->setSpacing(6);
    m_dot->setFixedSize(14, 14);
    // A clear dot keeps its place, so that the texts of all rows line up.
    QSizePolicy policy = m_dot->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_dot->setSizePolicy(policy);
    m_label->setBuddy(m_checkBox);
    layout->addWidget(m_checkBox);
    layout->addWidget(m_dot);
    layout->addWidget(m_label, 1);
    setRow(row, text, dotColor);
    // setChecked() does not emit clicked(), so showing a stored state through setRow() is not
    // reported as a change.
    connect(m_checkBox, &QCheckBox::clicked, this, [this](bool checked) {
        m_row.insert(QStringLiteral("listed"), checked);
        Q_EMIT activationChanged(m_row, checked);
    });
}

QString AdditionCheckBoxRowView::text() const
{
    return m_label->text();
}

void AdditionCheckBoxRowView::setRow(const QVariantMap &row, const QString &text, const QColor &dotColor)
{
    m_row = row;
    m_checkBox->setChecked(row.value(QStringLiteral("listed")).toBool());
    m_checkBox->setAccessibleName(text);
    m_label->setText(text);
    // An invalid QColor reports an alpha of 255, so it is swapped for a clear one; otherwise a row
    // given no colour would show a dot.
    const QColor color = dotColor.isValid() ? dotColor : QColor(Qt::transparent);
    m_dot->setColor(color);
    m_dot->setVisible(color.alpha() > 0);
    m_dot->update();
}
