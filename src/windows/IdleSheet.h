#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;

// The idle sheet: three rows (continue counting, restart counting, stop at last idle), the
// apply-to-all box and the buttons. It only shows and tells; IdleResolveWindowController acts.
class IdleSheet : public QDialog {
    Q_OBJECT

public:
    // Row numbers, in the order shown.
    enum Row { ContinueRow = 0, RestartRow = 1, StopAtLastIdleRow = 2 };

    explicit IdleSheet(QWidget *parent = nullptr);

    int selectedRow() const;
    void setSelectedRow(int row);
    QCheckBox *applyToAllButton() const { return m_applyToAll; }
    // What the Resolve button does, as the user would press it.
    void clickResolve();

Q_SIGNALS:
    void resolveIssueRequested();
    void resolveIssueAllRequested();
    void closeRequested();

private:
    QButtonGroup *m_matrix = nullptr;
    QCheckBox *m_applyToAll = nullptr;
};
