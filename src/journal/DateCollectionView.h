#pragma once

#include "journal/DateStripModel.h"

#include <QWidget>

// The date strip: one 44 x 40 item per day, week, month or year, scrolled horizontally. It
// paints the strip model's entries and selection; a click or an arrow key moves the selection
// (never onto a blank entry) and reports it with `selectionPicked`.
class DateCollectionView : public QWidget {
    Q_OBJECT

public:
    explicit DateCollectionView(QWidget *parent = nullptr);

    DateStripModel &model() { return m_model; }
    const DateStripModel &model() const { return m_model; }
    int scrollOffset() const { return m_offset; }
    // Jumps to `offset` (clamped to the content).
    void setScrollOffset(int offset);
    // Glides to `offset` over 0.5 s with ease-out.
    void glideTo(int offset);
    bool isGliding() const;
    int maximumOffset() const;
    // The entry under `x` in widget coordinates, -1 for none.
    int indexAt(int x) const;
    QRect itemRect(int index) const;

    // Colours of an item, by selection and whether it is the current period.
    static QColor labelColor1(bool selected, bool today);
    static QColor labelColor2(bool selected, bool today);
    static QColor backgroundColor(bool today);
    // The font of an item's first (small) or second (bold) label: its size, or a smaller one
    // in which the label fits the item with a margin at either side.
    enum class Label { First, Second };
    static QFont labelFont(const QString &text, Label label);
    static constexpr int LabelMargin = 3;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The user moved the selection (click or arrow key); the model holds it.
    void selectionPicked();
    // A scroll gesture ended; the owner brings the strip back to the selection later.
    void scrollGestureEnded();
    void scrollGestureBegan();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    DateStripModel m_model;
    int m_offset = 0;
};
