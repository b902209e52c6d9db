#pragma once

#include "inspectors/InfoSection.h"

class AdditionContextMO;
class QLabel;
class QPushButton;

// The head of a context: its name and the archive button, which takes the context out of the
// main list (it stays with its work-times). In the context inspector archiving refreshes the
// lists and closes the popover; in a work-time inspector the inspector's own close does that.
class ContextInfoViewController : public InfoSection {
    Q_OBJECT

public:
    enum class Place { ContextInspector, WorkTimeInspector };

    ContextInfoViewController(Place place, InfoPopoverContainer *container, QWidget *parent = nullptr);

    void setContext(AdditionContextMO *context);
    QPushButton *archiveButton() const { return m_archive; }

    void setDisplayMode(DisplayMode mode) override;
    void displayShort() override;
    void displayDetails() override;
    bool insensitiveForPoint(const QPoint &globalPoint) const override;
    void archiveAction();

private:
    void refresh();

    Place m_place;
    QPointer<AdditionContextMO> m_context;
    QLabel *m_title = nullptr;
    QPushButton *m_archive = nullptr;
};
