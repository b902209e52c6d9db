#pragma once

#include <QWidget>

class QToolButton;

// The main window's own close and minimise buttons. They light up while the pointer is over
// them; closing orders the window out, it does not quit.
class FrameCtrView : public QWidget {
    Q_OBJECT

public:
    explicit FrameCtrView(QWidget *parent = nullptr);

    QToolButton *closeButton() const { return m_closeButton; }
    QToolButton *miniaturizeButton() const { return m_miniaturizeButton; }
    void activeWindowButton();
    void inactiveWindowButton();
    void activeWindowButtonOver();
    // The image set shown now: "closeButton" or "closeButtonOver".
    QString closeImageName() const { return m_closeImage; }

Q_SIGNALS:
    void closeWindowRequested();
    void minimizeWindowRequested();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void setImages(const QString &close, const QString &minimize);

    QToolButton *m_closeButton = nullptr;
    QToolButton *m_miniaturizeButton = nullptr;
    QString m_closeImage;
};
