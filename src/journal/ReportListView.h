#pragma once

#include <QPointer>
#include <QWidget>

class ReportListViewController;

// Paints the report panel's rows (40 points each: the report's title, its period and filter,
// its total and the settings image) and turns clicks and keys into the controller's requests.
// Return or a double click opens the settings popover, Delete removes, the right button opens
// the row menu.
class ReportListView : public QWidget {
    Q_OBJECT

public:
    explicit ReportListView(ReportListViewController *controller, QWidget *parent = nullptr);

    QRect rowRect(int row) const;
    int rowAt(int y) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPointer<ReportListViewController> m_controller;
};
