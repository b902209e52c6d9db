#pragma once

#include <QFrame>

class QMimeData;
class TimelineContactViewController;

// The drop area of the Contact pane: takes contact cards (card data, or a card file from a file
// manager) and draws a focus ring while a card is dragged over it.
class TimelineContactView : public QFrame {
    Q_OBJECT

public:
    explicit TimelineContactView(QWidget *parent = nullptr);

    void setTimelineContactViewController(TimelineContactViewController *pane) { m_pane = pane; }
    bool highlight() const { return m_highlight; }

    static bool acceptsDrag(const QMimeData *data);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHighlight(bool on);

    TimelineContactViewController *m_pane = nullptr;
    bool m_highlight = false;
};
