#pragma once

#include "timelines/TimelinePane.h"

class QPlainTextEdit;

// The Note pane: the timeline's notes, with the keyboard focus in the text when shown.
class TimelineNoteViewController : public TimelinePane {
    Q_OBJECT

public:
    explicit TimelineNoteViewController(QWidget *parent = nullptr);

    void prepaireForDisplay() override;
    QPlainTextEdit *textView() const { return m_textView; }

private:
    QPlainTextEdit *m_textView = nullptr;
};
