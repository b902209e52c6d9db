#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

class TimelineViewController;

// The timeline popover: a borderless window with an arrow, holding a new timeline content,
// shown beside its anchor. It is semi-transient: a click elsewhere in the anchor's window or
// Escape closes it; other windows and applications do not. It destroys itself when closed.
class TimelinePopover : public QWidget {
    Q_OBJECT

public:
    static constexpr int ArrowLength = 11;
    static constexpr int ArrowHalfWidth = 10;
    static constexpr int Margin = 4;
    static constexpr int AnchorHeightReduction = 15;

    enum class Edge { MaxX, MinX };

    explicit TimelinePopover(QWidget *anchorWindow);
    ~TimelinePopover() override;

    TimelineViewController *contentViewController() const { return m_content; }
    Edge edge() const { return m_edge; }
    // Shows the popover on the anchor's right edge (its left edge when the screen has no room),
    // at the middle of the anchor's bounds less 15 points of height.
    void showRelativeToWidget(QWidget *anchor);

    // The frame the popover takes for an anchor rectangle in global coordinates on that screen.
    static QRect frameForAnchor(const QRect &anchor, const QSize &size, const QRect &screen, Edge *edge);

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool belongsToPopover(QObject *object) const;
    QPainterPath outline() const;

    TimelineViewController *m_content = nullptr;
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_anchorWindow;
    Edge m_edge = Edge::MaxX;
    int m_arrowY = 0;
};
