#pragma once

#include <QLabel>
#include <QPointer>

#include <functional>

class QLineEdit;

// A short note right below a field that says why the field refused or changed what the user
// typed ("starts after “Design” ends at 11:30", "0 to 24 hours"), so that a refusal is never
// silent, also where the system beep does not sound. One note shows at a time, in a tool-tip
// window of the field's window, so that it also shows below a popup's field. It goes after a
// few seconds, when the field loses the focus or hides, or when another note replaces it.
class FieldNotice : public QLabel {
    Q_OBJECT

public:
    static constexpr double ShowSeconds = 5.0;
    static constexpr int MaxWidth = 320;
    using Reason = std::function<QString()>;

    // Shows `text` below `field`; an empty text hides the note of that field.
    static void show(QWidget *field, const QString &text);
    // Hides the note, or only the note of `field` when one is given.
    static void hide(QWidget *field = nullptr);
    // The note shown now and its field (tests and the accessibility text read them).
    static FieldNotice *current();
    QWidget *field() const { return m_field; }

    // A typed character that `field` (a line edit or a spin box) drops shows `reason` below
    // it; the reason is asked at the keystroke, so it can name the limits of that moment.
    static void explainRefusedKeys(QWidget *field, Reason reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A click on the note is meant for what lies under it (the next field, say): the note goes
    // and the click goes on to that widget.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    FieldNotice();
    void place();

    QPointer<QWidget> m_field;
    QPointer<QWidget> m_pressed;
};
