#pragma once

#include <QFrame>
#include <QPointer>

#include <optional>

// The inspector popover of a row: a transient frame beside the row that closes when the user
// works outside it. It tells its content "didShow" once shown and "popoverDidClose" once closed,
// when the content answers them. While shown it tells where it stands each time it moves or
// resizes (a debug line "inspector at x,y wxh"), so that a script driving the program can wait
// until the screen shows it there before it clicks into it.
class ListInfoPopover : public QFrame {
    Q_OBJECT

public:
    explicit ListInfoPopover(QWidget *anchorWidget);

    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    // Shows the popover at the right edge of `rect` (in the anchor widget's coordinates), laid
    // out at the size it keeps, or moves it there when it is shown.
    void showRelativeTo(const QRect &rect);

Q_SIGNALS:
    void aboutToClose();
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool listOfContentIsOpen() const;
    void tellPlace() const;

    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_content;
    // The time of the last Escape that went to an open list of a pop-up button inside.
    std::optional<quint64> m_listEscapeTime;
};
