#pragma once

#include <QColor>
#include <QWidget>

// A transparent holder (of the main window's page strip) that takes every scroll-wheel event
// its children leave, so that scrolling over it moves nothing behind it.
class ContainerView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)

public:
    explicit ContainerView(QWidget *parent = nullptr);

    // Kept for the views placed inside it; the container itself paints nothing.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    QColor m_backgroundColor;
};
