#pragma once

#include "inspectors/InfoSection.h"

class QLabel;
class ResizingTextView;

// The note of the inspected object, with a placeholder while it is empty. Tab asks the
// container to make this section current again, or moves the focus on; Return inserts nothing.
class NoteInfoViewController : public InfoSection {
    Q_OBJECT

public:
    explicit NoteInfoViewController(InfoPopoverContainer *container, QWidget *parent = nullptr);

    ResizingTextView *resizingTextView() const { return m_textView; }
    QLabel *addNoteTextField() const { return m_placeholder; }
    bool bottomMode() const { return m_bottomMode; }
    // Set on a note that ends its column: it then draws itself as the column's end.
    void setBottomMode(bool bottom);
    bool placeholderShown() const;

    void setDisplayMode(DisplayMode mode) override;
    void displayDetails() override;
    void displayShort() override;

private:
    void textLengthChange(int length);
    void handleTab();

    ResizingTextView *m_textView = nullptr;
    QLabel *m_placeholder = nullptr;
    bool m_bottomMode = false;
};
