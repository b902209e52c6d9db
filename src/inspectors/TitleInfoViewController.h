#pragma once

#include "inspectors/InfoSection.h"

class ResizingTextView;

// The title of the inspected object, a text that grows with its lines. Tab moves to the next
// control; Return inserts nothing.
class TitleInfoViewController : public InfoSection {
    Q_OBJECT

public:
    enum class TitleFont { Regular, Light };

    explicit TitleInfoViewController(InfoPopoverContainer *container, QWidget *parent = nullptr);

    ResizingTextView *resizingTextView() const { return m_textView; }
    void setTitleFont(TitleFont font);
    void setPlaceholderText(const QString &text);

    void displayDetails() override;
    void displayShort() override;

private:
    ResizingTextView *m_textView = nullptr;
};
