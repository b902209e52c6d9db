#pragma once

#include <QFrame>

// A transient popover frame of the journal: it shows beside a rectangle of its anchor, closes
// when the user clicks elsewhere or presses Escape, and deletes itself once closed.
class JournalPopover : public QFrame {
    Q_OBJECT

public:
    enum class Edge { Left, Below };

    explicit JournalPopover(QWidget *anchor);

    // Shows the popover left of (or below) `rect`, given in the anchor's coordinates.
    void showBeside(const QRect &rect, Edge edge = Edge::Left);

Q_SIGNALS:
    void closed();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *m_anchor = nullptr;
};
