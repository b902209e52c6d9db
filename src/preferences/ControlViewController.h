#pragma once

#include <QPointer>
#include <QWidget>

class QMenu;
class QTableWidget;
class Shortcut;
class ShortcutController;

// The Control preference pane: the shortcut table, one row per shortcut with its on switch, its
// function, the global switch and the key recorder, and the segmented control under it. Edits act
// on the live shortcuts at once; the list reaches the user defaults at quit.
class ControlViewController : public QWidget {
    Q_OBJECT

public:
    enum Column { ActiveColumn, FunctionColumn, GlobalColumn, ShortcutColumn, StateColumn, ColumnCount };

    explicit ControlViewController(ShortcutController *controller, QWidget *parent = nullptr);

    ShortcutController *shortcutController() const { return m_controller; }

    // The segmented control under the table: 0 adds a shortcut, 1 removes the selected one, 2
    // pops up the shortcut menu below the control's right end; other segments do nothing.
    void segControlAction(int segment);
    void selectRow(int row);
    // -1 while no row is selected.
    int selectedRow() const;
    int rowCount() const;

    // Offers a new shortcut for each function, and turns every shortcut on or off. Its items are
    // made afresh each time it is about to show.
    QMenu *shortcutMenu() const { return m_shortcutMenu; }
    QWidget *segmentedControl() const { return m_segmentedControl; }
    QTableWidget *tableView() const { return m_table; }

private:
    void rebuild();
    void showRowState(int row, const Shortcut *shortcut);
    void menuNeedsUpdate();
    void setAllActive(bool active);

    QPointer<ShortcutController> m_controller;
    QTableWidget *m_table = nullptr;
    QWidget *m_segmentedControl = nullptr;
    QMenu *m_shortcutMenu = nullptr;
};
