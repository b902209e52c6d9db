#pragma once

#include <QBoxLayout>
#include <QWidget>

// A light stack of views: its arranged views laid out one after another (top to bottom unless
// told otherwise) over a near-white background.
class CStackView : public QWidget {
    Q_OBJECT

public:
    explicit CStackView(QWidget *parent = nullptr);

    Qt::Orientation orientation() const;
    void setOrientation(Qt::Orientation orientation);
    int spacing() const { return m_layout->spacing(); }
    void setSpacing(int spacing) { m_layout->setSpacing(spacing); }

    void addView(QWidget *view);
    // An index past the end appends.
    void insertView(QWidget *view, int atIndex);
    // Takes the view out of the arrangement and hides it; it stays a child of the stack view.
    void removeView(QWidget *view);
    QList<QWidget *> views() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QBoxLayout *m_layout;
};
