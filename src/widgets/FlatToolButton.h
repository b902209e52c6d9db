#pragma once

#include <QColor>
#include <QToolButton>

// A borderless button, as in the main window's band, that draws itself: its icon centred, and, where
// colours are given, a rounded field behind it while checked or while the pointer is over it
// (over wins). No menu arrow. Drawn without a style sheet, which would parse and polish a sheet
// for every such button while the window is made.
class FlatToolButton : public QToolButton {
    Q_OBJECT

public:
    explicit FlatToolButton(QWidget *parent = nullptr);

    void setFieldColors(const QColor &checked, const QColor &hovered, double radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_checkedField;
    QColor m_hoveredField;
    double m_radius = 0;
};
