#include "preferences/ControlViewController.h"

#include "preferences/ShortcutRecorderView.h"
#include "shortcuts/Shortcut.h"
#include "shortcuts/ShortcutController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ControlViewController::ControlViewController(ShortcutController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setWindowTitle(tr("Control"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Keyboard shortcuts"), this));
    m_table = new QWidget(this);
    m_rows = new QGridLayout(m_table);
    m_rows->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("+"), this);
    auto *remove = new QPushButton(QStringLiteral("−"), this);
    for (QPushButton *button : { add, remove }) {
        button->setFixedWidth(28);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();
    connect(add, &QPushButton::clicked, this, [this] { segControlAction(0); });
    connect(remove, &QPushButton::clicked, this, [this] { segControlAction(1); });
    if (m_controller)
        connect(m_controller, &ShortcutController::shortcutArrayChanged, this, &ControlViewController::rebuild);
    rebuild();
}

int ControlViewController::rowCount() const
{
    return m_controller ? int(m_controller->shortcutArray().size()) : 0;
}

void ControlViewController::selectRow(int row)
{
    m_selectedRow = row >= 0 && row < rowCount() ? row : -1;
}

void ControlViewController::segControlAction(int segment)
{
    if (!m_controller)
        return;
    if (segment == 0) {
        m_controller->addShortcut();
        m_selectedRow = rowCount() - 1;
    } else if (segment == 1 && m_selectedRow >= 0) {
        const QList<Shortcut *> shortcuts = m_controller->shortcutArray();
        if (m_selectedRow < shortcuts.size())
            m_controller->removeShortcut(shortcuts.at(m_selectedRow));
        m_selectedRow = -1;
    }
    rebuild();
}

void ControlViewController::rebuild()
{
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_controller)
        return;
    const QVariantList functions = m_controller->allFunctionsArray();
    const QList<Shortcut *> shortcuts = m_controller->shortcutArray();
    for (int row = 0; row < shortcuts.size(); ++row) {
        Shortcut *shortcut = shortcuts.at(row);
        auto *function = new QComboBox(m_table);
        function->addItem(tr("No function"), QString());
        for (const QVariant &entry : functions) {
            const QVariantMap map = entry.toMap();
            function->addItem(map.value(QStringLiteral("label")).toString(), map.value(QStringLiteral("value")));
        }
        function->setCurrentIndex(qMax(0, function->findData(shortcut->functionName())));
        connect(function, &QComboBox::activated, shortcut, [this, shortcut, function, row] {
            shortcut->setFunctionName(function->currentData().toString());
            m_selectedRow = row;
        });

        auto *global = new QCheckBox(tr("Global"), m_table);
        global->setChecked(shortcut->global());
        connect(global, &QCheckBox::toggled, shortcut, [this, shortcut, row](bool on) {
            shortcut->setGlobal(on);
            m_selectedRow = row;
        });

        auto *recorder = new ShortcutRecorderView(m_table);
        recorder->setShortcut(shortcut->shortcut());
        recorder->setChangeHandler([shortcut](ShortcutRecorderView *view) { shortcut->setShortcut(view->shortcut()); });

        auto *state = new QLabel(shortcut->isUnavailable() ? tr("Not available here") : QString(), m_table);
        m_rows->addWidget(function, row, 0);
        m_rows->addWidget(global, row, 1);
        m_rows->addWidget(recorder, row, 2);
        m_rows->addWidget(state, row, 3);
    }
}
