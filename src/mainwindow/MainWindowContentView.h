#pragma once

#include "mainwindow/ClosyWindowContentView.h"

// The main window's content: a dark rounded shape, darker behind the counter band; outside
// it the window is transparent.
class MainWindowContentView : public ClosyWindowContentView {
    Q_OBJECT

public:
    static constexpr double BandGray = 0.175;
    static constexpr double BodyGray = 0.289;
    static constexpr double Radius = 8;

    explicit MainWindowContentView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
