#pragma once

#include <QPixmap>
#include <QWidget>

// An image on a white disc with a light grey ring: the circle inscribed in the view, the
// image drawn 12 points in from the edges and clipped to the circle.
class RoundImageView : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal imageInset = 12.0;
    static constexpr qreal ringWidth = 2.0;

    explicit RoundImageView(QWidget *parent = nullptr);

    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image);

    QRectF circleRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_image;
};
