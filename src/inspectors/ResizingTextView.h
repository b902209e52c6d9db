#pragma once

#include <QPlainTextEdit>

// The multi-line text of the title and note sections: it grows with its text up to 300 points
// and scrolls beyond. Tab moves on and Return inserts nothing; both are reported instead.
// `text` is the bindable value: setting it from code keeps the cursor when the text is the
// same, and only the user's changes emit textEdited.
class ResizingTextView : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textEdited USER true)

public:
    static constexpr int MaximumHeight = 300;

    explicit ResizingTextView(QWidget *parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString &text);
    // The height the text wants, capped at MaximumHeight.
    int wantedHeight() const;
    // The next control of the focus chain takes the keyboard.
    void moveFocusToNext() { focusNextChild(); }

Q_SIGNALS:
    void textEdited();
    void tabPressed();
    void heightWanted(int height);
    void textLengthChanged(int length);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void measure();

    bool m_settingFromCode = false;
    int m_oldHeight = 0;
};
