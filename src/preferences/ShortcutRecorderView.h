#pragma once

#include "platform/desktop/KeyCombination.h"

#include <QWidget>

#include <functional>
#include <optional>

// Shows a key combination and records a new one: click (or focus) it and press the keys;
// Escape gives up, Backspace or Delete clears. The change handler runs after every change.
class ShortcutRecorderView : public QWidget {
    Q_OBJECT

public:
    explicit ShortcutRecorderView(QWidget *parent = nullptr);

    std::optional<KeyCombination> shortcut() const { return m_shortcut; }
    // Shows the value; does not run the change handler.
    void setShortcut(const std::optional<KeyCombination> &combination);
    bool isRecording() const { return m_recording; }
    void setChangeHandler(std::function<void(ShortcutRecorderView *)> handler) { m_changeHandler = std::move(handler); }

    QString displayText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    void finishRecording(const std::optional<KeyCombination> &combination);

    std::optional<KeyCombination> m_shortcut;
    bool m_recording = false;
    std::function<void(ShortcutRecorderView *)> m_changeHandler;
};
