#pragma once

#include <QPointer>
#include <QWidget>

class QGridLayout;
class QPushButton;
class Shortcut;
class ShortcutController;

// The Control preference pane: the shortcut list, one row per shortcut with its function, the
// global switch and the key recorder. Edits act on the live shortcuts at once; the list reaches
// the user defaults at quit.
class ControlViewController : public QWidget {
    Q_OBJECT

public:
    explicit ControlViewController(ShortcutController *controller, QWidget *parent = nullptr);

    // The segmented control under the table: 0 adds a shortcut, 1 removes the selected one.
    void segControlAction(int segment);
    void selectRow(int row);
    int selectedRow() const { return m_selectedRow; }
    int rowCount() const;

private:
    void rebuild();

    QPointer<ShortcutController> m_controller;
    QWidget *m_table = nullptr;
    QGridLayout *m_rows = nullptr;
    int m_selectedRow = -1;
};
