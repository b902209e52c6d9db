#pragma once

#include <QWidget>

// A window's content view that takes the keyboard focus and closes its window on Ctrl+W
// through the window's ordinary close, which the window may refuse.
class ClosyWindowContentView : public QWidget {
    Q_OBJECT

public:
    explicit ClosyWindowContentView(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
