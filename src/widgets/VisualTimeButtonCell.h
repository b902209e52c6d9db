#pragma once

#include <QAbstractButton>
#include <QColor>

// A button drawn as a coloured stripe: its rectangle inset by 2 points, rounded by 2 points,
// filled with the stripe colour; it draws no title.
class VisualTimeButtonCell : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor stripeColor READ stripeColor WRITE setStripeColor)

public:
    static constexpr qreal inset = 2.0;
    static constexpr qreal radius = 2.0;

    explicit VisualTimeButtonCell(QWidget *parent = nullptr);

    // Light grey unless set.
    QColor stripeColor() const;
    void setStripeColor(const QColor &color);

    QSize sizeHint() const override { return QSize(40, 12); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_stripeColor;
};
