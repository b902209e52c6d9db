#pragma once

#include "mainwindow/ClosyWindowContentView.h"

#include <QPixmap>

// The main window's content: a dark rounded shape, darker behind the counter band; outside
// it the window is transparent.
class MainWindowContentView : public ClosyWindowContentView {
    Q_OBJECT

public:
    static constexpr double BandGray = 0.175;
    static constexpr double BodyGray = 0.289;
    static constexpr double Radius = 8;

    explicit MainWindowContentView(QWidget *parent = nullptr);

    // The band and body at the view's size, drawn once: what a running second repaints is
    // copied from here, by this view or by one that stands on it and paints it beneath its own.
    const QPixmap &surface();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_surface;
};
