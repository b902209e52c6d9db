#pragma once

#include "mainwindow/CounterTextRun.h"
#include "widgets/ShapedText.h"

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

// The counter band's view: its background image and the counter text. A double click asks for
// the counter options; dragging it moves the window.
class CounterView : public QWidget {
    Q_OBJECT

public:
    static constexpr int TextLeft = 10;
    static constexpr int Baseline = 33;

    explicit CounterView(QWidget *parent = nullptr);

    // The text as given, and as shown: shortened to end left of textRight().
    CounterText text() const { return m_given; }
    CounterText shownText();
    void setText(const CounterText &text);
    // Where the text must end (the band's next control), in the view's coordinates; 0 for no limit.
    int textRight() const { return m_textRight; }
    void setTextRight(int right);

Q_SIGNALS:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // `text` given way run by run (see CounterTextRun) until it fits left of textRight().
    CounterText fitted(const CounterText &text);
    // Each run's advance as it is drawn; a run unchanged since the last call keeps its own.
    const QList<double> &runWidths(const CounterText &text);
    void showGiven();
    void layOutGiven();
    void showText(const CounterText &text);
    // Fills `runs` (not m_runs) with the shaped runs of `text`.
    void shapeRuns(const CounterText &text, QList<ShapedText> &runs) const;
    static ShapedText layOut(const CounterTextRun &run);
    double textWidth() const;
    // The band's image, over what lies beneath the view where the view paints that too.
    const QPixmap &background();
    // The part of the text strip that differs between the text shown and `text`.
    QRect changedStrip(const CounterText &text, const QList<ShapedText> &runs) const;

    CounterText m_given;
    CounterText m_text; // as shown
    QList<ShapedText> m_runs; // one for each run of m_text
    QList<ShapedText> m_spareRuns; // those shown before, kept for their room
    int m_textRight = 0;
    bool m_laidOut = false; // the text has been drawn or asked for once
    CounterText m_measured; // the text runWidths() measured last, and its runs as shaped
    QList<ShapedText> m_measuredShapes;
    QList<double> m_measuredWidths;
    CounterText m_cutGiven; // the text fitted() cut last, the widths and right end it was cut for, the cut
    QList<double> m_cutWidths;
    int m_cutRight = 0;
    CounterText m_cut;
    QList<int> m_cutForms; // for each run of m_cut: 0 as given or shortened, n its n-th briefer form, -1 gone
    QPixmap m_background; // the band's image at the widget's size, drawn once per size
    // Over the main window's content: that content's surface under the band's image, so that the
    // view is opaque and a running second paints nothing beneath it. Made again when the view
    // moves or the surface is made anew.
    QPixmap m_backdrop;
    qint64 m_backdropSurface = 0;
    QPoint m_backdropAt;
    QPoint m_pressPosition;
    bool m_pressed = false;
};
