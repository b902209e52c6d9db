#pragma once

#include "mainwindow/WindowDisplayMode.h"

#include <QPixmap>
#include <QWidget>

// The list page's background: a light surface whose bottom corners are rounded, only the
// right one while the report panel sits to its left.
class ListBackgroundView : public QWidget {
    Q_OBJECT

public:
    static constexpr double Radius = 6;

    explicit ListBackgroundView(QWidget *parent = nullptr);

    ListDisplayMode displayMode() const { return m_displayMode; }
    // Repaints only when the mode changes.
    void setDisplayMode(ListDisplayMode mode);
    int cornerMask() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ListDisplayMode m_displayMode = ListDisplayMode::Tracking;
    // The surface at the widget's size and corners, drawn once: a running second repaints a
    // strip of a row, and everything under it is painted again.
    QPixmap m_surface;
    int m_surfaceCorners = -1;
};
