#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;

// The counter-options sheet: what the counter sums and what the band shows. Every change is
// written to the settings at once and asks the engine to sum the counter again.
class CounterOptionsWindowController : public QDialog {
    Q_OBJECT

public:
    static inline const QString SheetTitle = QStringLiteral("Counter");
    static inline const QString CounterDisplayBillableOnly = QStringLiteral("counterDisplayBillableOnly");

    // Made on first use, a sheet of `parent`; kept for the rest of the run.
    static CounterOptionsWindowController *sharedWindowController(QWidget *parent = nullptr);
    static void destroySharedWindowController();

    // Shows the sheet on its parent window at the place the main window gives sheets.
    void beginSheet();
    void closeSheet();
    void recalculateCounterBase();
    void prepaireForDisplay() { }

private:
    explicit CounterOptionsWindowController(QWidget *parent);
    void load();

    QCheckBox *m_showTime = nullptr;
    QCheckBox *m_alwaysSeconds = nullptr;
    QCheckBox *m_showRevenue = nullptr;
    QCheckBox *m_billableOnly = nullptr;
    QComboBox *m_scope = nullptr;
    QComboBox *m_range = nullptr;
};
