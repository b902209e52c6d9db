#pragma once

#include "mainwindow/CounterTextRun.h"

#include <QGlyphRun>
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

    CounterText text() const { return m_text; }
    void setText(const CounterText &text);

Q_SIGNALS:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // A run as it is drawn: shaped once, while its characters, face and colour stay the same;
    // the glyphs are placed from the top of the line.
    struct LaidOutRun {
        QList<QGlyphRun> glyphs;
        double advance = 0;
        double ascent = 0;
    };
    static LaidOutRun layOut(const CounterTextRun &run);
    static LaidOutRun shape(const QString &text, const QFont &font);
    static const LaidOutRun &character(QChar c, const QFont &font, const QString &fontKey);
    double textWidth() const;

    CounterText m_text;
    QList<LaidOutRun> m_runs; // one for each run of m_text
    QPixmap m_background; // the band's image at the widget's size, drawn once per size
    QPoint m_pressPosition;
    bool m_pressed = false;
};
