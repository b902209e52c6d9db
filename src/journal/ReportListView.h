#pragma once

#include <QPointer>
#include <QWidget>

class ReportListViewController;

class QToolButton;

// Paints the report panel's rows (40 points each: the report's title, its period and filter,
// its total and the settings image) and turns clicks and keys into the controller's requests.
// Return or a double click opens the settings popover, Delete removes, the right button opens
// the row menu, and so does the menu button that shows on the selected row while the pointer
// rests on it. The "+" at the panel's foot adds a fresh day report.
class ReportListView : public QWidget {
    Q_OBJECT

public:
    // Seconds from the pointer's coming onto the selected row to the button's showing, and from
    // its leaving to the button's going.
    static constexpr double MenuButtonShowDelay = 0.3;
    static constexpr double MenuButtonHideDelay = 0.2;

    explicit ReportListView(ReportListViewController *controller, QWidget *parent = nullptr);

    QRect rowRect(int row) const;
    int rowAt(int y) const;
    QToolButton *menuButton() const { return m_menuButton; }
    QToolButton *createButton() const { return m_createButton; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void popUpMenu(const QPoint &globalPosition);
    // The pointer's row changed: the button follows after its delay.
    void setHoverRow(int row);
    void updateMenuButton();

    QPointer<ReportListViewController> m_controller;
    QToolButton *m_menuButton = nullptr;
    QToolButton *m_createButton = nullptr;
    int m_hoverRow = -1;
};
