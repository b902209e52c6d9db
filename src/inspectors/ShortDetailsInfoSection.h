#pragma once

#include "inspectors/WorkTimeInfoSection.h"

#include <QList>

class FloatingEditorWindow;
class QGridLayout;
class QLabel;

// A section of a work-time that shows two texts in one row when short and a grid of controls
// when expanded. Its controls open floating editors, which collapsing closes and which store
// what was typed when the inspector ends editing.
class ShortDetailsInfoSection : public WorkTimeInfoSection {
    Q_OBJECT

public:
    static constexpr int FirstHeight = 30;
    static constexpr int ShortHeight = 32;
    static constexpr int DetailsHeight = 72;

    void setDisplayMode(DisplayMode mode) override;
    void displayShort() override;
    void displayDetails() override;
    void commitEditing() override;

protected:
    explicit ShortDetailsInfoSection(InfoPopoverContainer *container, QWidget *parent = nullptr);

    // The short row: the leading text takes the room, the trailing one stands at the right.
    QLabel *shortLeadingLabel() const { return m_shortLeading; }
    QLabel *shortTrailingLabel() const { return m_shortTrailing; }
    // Parent and grid of the expanded controls.
    QWidget *detailsView() const { return m_detailsView; }
    QGridLayout *detailsGrid() const { return m_detailsGrid; }
    // The floating editors the section's controls open.
    virtual QList<FloatingEditorWindow *> editors() const = 0;

    // Closes `editor` when it is open and answers whether it was, so that a second click on
    // the control that opened it closes it.
    static bool closeEditorIfOpen(FloatingEditorWindow *editor);

private:
    QWidget *m_shortView = nullptr;
    QWidget *m_detailsView = nullptr;
    QLabel *m_shortLeading = nullptr;
    QLabel *m_shortTrailing = nullptr;
    QGridLayout *m_detailsGrid = nullptr;
};
