/*
 * Builds the idle dialog and translates its buttons into signals. Resolve goes through
 * clickResolve, which chooses between the two resolve signals by the state of the box, while
 * Cancel is forwarded as closeRequested. Neither button closes the dialog here, so a receiver has
 * to do it.
 */
#include "windows/IdleSheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

IdleSheet::IdleSheet(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Work-times on Idle"));
    setWindowModality(Qt::WindowModal);

    auto layout = new QVBoxLayout(this);
    auto message
        = new QLabel(tr("You were away while this work-time was counting. What should happen to the time away?"), this);
    message->setWordWrap(true);
    layout->addWidget(message);

    m_matrix = new QButtonGroup(this);
    // The order must match the Row enum, because the loop index becomes the button's id: "Restart
    // counting" gets 1, which is RestartRow.
    const QStringList rows { tr("Continue counting"), tr("Restart counting"), tr("Stop counting at last idle") };
    for (int row = 0; row < rows.size(); ++row) {
        auto button = new QRadioButton(rows.at(row), this);
        m_matrix->addButton(button, row);
        layout->addWidget(button);
    }
    // The group is exclusive, so with one row checked from the start selectedRow() does not meet
    // the -1 of an empty selection.
    m_matrix->button(ContinueRow)->setChecked(true);

    m_applyToAll = new QCheckBox(tr("Apply to all work-times on idle"), this);
    layout->addWidget(m_applyToAll);

    auto buttons = new QDialogButtonBox(this);
    QPushButton *resolve = buttons->addButton(tr("Resolve"), QDialogButtonBox::AcceptRole);
    resolve->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &IdleSheet::clickResolve);
    connect(buttons, &QDialogButtonBox::rejected, this, &IdleSheet::closeRequested);
}

int IdleSheet::selectedRow() const
{
    return m_matrix->checkedId();
}

void IdleSheet::setSelectedRow(int row)
{
    // An unknown row, such as 3, finds no button and leaves the selection as it was.
    if (QAbstractButton *button = m_matrix->button(row))
        button->setChecked(true);
}

void IdleSheet::clickResolve()
{
    // isVisibleTo asks whether the box would show within the sheet, even if the sheet itself is
    // not on screen. A tick on a hidden box does not count.
    if (m_applyToAll->isVisibleTo(this) && m_applyToAll->isChecked())
        Q_EMIT resolveIssueAllRequested();
    else
        Q_EMIT resolveIssueRequested();
}
