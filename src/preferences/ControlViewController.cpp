/*
 * Shows the controller's shortcuts as a table whose cell controls write straight to the Shortcut
 * objects. When the controller reports a changed list, rebuild() makes the rows anew; when a
 * single shortcut reports a change, showRowState() updates the switches and the state text of its
 * row. The segmented control and its menu add, remove or switch shortcuts through the controller
 * and the shortcuts, and leave the table to follow by those signals. Handlers hold row numbers,
 * which stay right only because a changed list replaces the rows.
 */
#include "preferences/ControlViewController.h"

#include "preferences/ShortcutRecorderView.h"
#include "shortcuts/Shortcut.h"
#include "shortcuts/ShortcutController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int RowHeight = 30;
// The menu opens this far left of the segmented control's right end, below it.
constexpr int MenuOffsetFromRight = 32;

// The buttons are told apart by their object names, which the constructor forms as "segment" plus
// the index. The second and third drop their left border so that neighbours share one line, and no
// button has a top border because the table ends right above.
const QString kSegmentStyle
    = QStringLiteral("QToolButton { border: 1px solid palette(mid); border-top: none; background: palette(button);"
                     " padding: 0px 4px; min-height: 20px; }"
                     "QToolButton:pressed { background: palette(midlight); }"
                     "QToolButton#segment1, QToolButton#segment2 { border-left: none; }"
                     "QToolButton#segment2 { border-bottom-right-radius: 4px; }");

// A control in its cell with a margin around it, so that the margin still selects the row; check
// boxes sit in the middle.
QWidget *inCell(QWidget *control, QWidget *parent)
{
    auto *cell = new QWidget(parent);
    auto *layout = new QHBoxLayout(cell);
    const bool checkBox = qobject_cast<QCheckBox *>(control);
    layout->setContentsMargins(checkBox ? 0 : 4, 3, checkBox ? 0 : 4, 3);
    // The layout is already installed on the cell, so adding the control makes the cell its
    // parent. The controls that rebuild() creates without a parent are owned from here on.
    layout->addWidget(control, checkBox ? 0 : 1, checkBox ? Qt::AlignCenter : Qt::Alignment());
    return cell;
}
} // namespace

ControlViewController::ControlViewController(ShortcutController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setWindowTitle(tr("Control"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *caption = new QLabel(tr("Keyboard shortcuts"), this);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    caption->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(caption);

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(u"shortcutTable"_qs);
    m_table->setHorizontalHeaderLabels({ tr("On"), tr("Function"), tr("Global"), tr("Shortcut"), QString() });
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(RowHeight);
    QHeaderView *header = m_table->horizontalHeader();
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // This form sets the mode of all columns, so it has to come before the line that lets the
    // state column stretch, or it would undo it.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(StateColumn, QHeaderView::Stretch);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setColumnWidth(ActiveColumn, 36);
    m_table->setColumnWidth(FunctionColumn, 160);
    m_table->setColumnWidth(GlobalColumn, 56);
    m_table->setColumnWidth(ShortcutColumn, 150);
    // Leaves room for the header and five rows: with a header 24 high that is 24 + 5 * 30 + 2 =
    // 176. The fixed columns take 36 + 160 + 56 + 150 = 402 of the 500 in width, which leaves just
    // under 100 for the state text.
    m_table->setMinimumSize(500, header->sizeHint().height() + 5 * RowHeight + 2);
    layout->addWidget(m_table);

    m_segmentedControl = new QWidget(this);
    m_segmentedControl->setObjectName(u"segmentedControl"_qs);
    m_segmentedControl->setStyleSheet(kSegmentStyle);
    auto *segments = new QHBoxLayout(m_segmentedControl);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    const QList<std::pair<QString, QString>> labels { { u"+"_qs, tr("Add a shortcut") },
        { u"\u2212"_qs, tr("Remove the selected shortcut") }, { u"\u25be"_qs, tr("More shortcut actions") } };
    for (int segment = 0; segment < labels.size(); ++segment) {
        auto *button = new QToolButton(m_segmentedControl);
        button->setObjectName(u"segment"_qs + QString::number(segment));
        button->setText(labels.at(segment).first);
        button->setToolTip(labels.at(segment).second);
        button->setFixedWidth(segment == 2 ? 40 : 28);
        if (segment == 2) {
            button->setIcon(QIcon(u":/app/prefGeneral.svg"_qs));
            button->setIconSize(QSize(14, 14));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        // The index is captured by value, so each button keeps its own number after the loop has
        // moved on.
        connect(button, &QToolButton::clicked, this, [this, segment] { segControlAction(segment); });
        segments->addWidget(button);
    }
    auto *controlRow = new QHBoxLayout;
    controlRow->addWidget(m_segmentedControl);
    controlRow->addStretch(1);
    layout->addLayout(controlRow);

    auto *note = new QLabel(tr("A global shortcut works in every application, the others while Vorlo is in front. "
                               "A shortcut that is not on does nothing."),
        this);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    note->setContentsMargins(0, 10, 0, 0);
    layout->addWidget(note);
    layout->addStretch(1);

    m_shortcutMenu = new QMenu(this);
    m_shortcutMenu->setObjectName(u"shortcutMenu"_qs);
    // The menu stays empty until it is about to open, so its items reflect the shortcuts as they
    // are at that moment.
    connect(m_shortcutMenu, &QMenu::aboutToShow, this, &ControlViewController::menuNeedsUpdate);

    if (m_controller)
        connect(m_controller, &ShortcutController::shortcutArrayChanged, this, &ControlViewController::rebuild);
    // The signal reports later changes only, so the shortcuts already there need this first call.
    // Without a controller it leaves the table empty.
    rebuild();
}

int ControlViewController::rowCount() const
{
    // Counts the controller's shortcuts and not the table's rows; the two agree once rebuild() has
    // run.
    return m_controller ? int(m_controller->shortcutArray().size()) : 0;
}

void ControlViewController::selectRow(int row)
{
    // The test is against the table itself, so -1 or a row that has not been built clears the
    // selection.
    if (row >= 0 && row < m_table->rowCount())
        m_table->selectRow(row);
    else
        m_table->clearSelection();
}

int ControlViewController::selectedRow() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void ControlViewController::segControlAction(int segment)
{
    if (!m_controller)
        return;
    if (segment == 0) {
        m_controller->addShortcut();
        // Relies on shortcutArrayChanged having rebuilt the table during the call above, with the
        // new shortcut last. If the table has no such row yet, the selection is just cleared.
        selectRow(rowCount() - 1);
    } else if (segment == 1) {
        const int row = selectedRow();
        const QList<Shortcut *> shortcuts = m_controller->shortcutArray();
        // With nothing selected the row is -1 and nothing is removed. The upper bound keeps a row
        // the controller no longer has from being looked up.
        if (row >= 0 && row < shortcuts.size())
            m_controller->removeShortcut(shortcuts.at(row));
        // rebuild() selects the old row number again, which after a removal belongs to the next
        // shortcut. Clearing it keeps a second click from removing that one too.
        selectRow(-1);
    } else if (segment == 2) {
        // The buttons are 28, 28 and 40 wide without spacing, so the control is 96 wide and the
        // menu opens at x = 64, two pixels below its lower edge. popup() returns at once and does
        // not wait for a choice.
        m_shortcutMenu->popup(m_segmentedControl->mapToGlobal(
            QPoint(m_segmentedControl->width() - MenuOffsetFromRight, m_segmentedControl->height() + 2)));
    }
}

void ControlViewController::menuNeedsUpdate()
{
    // Deletes the items of the last opening along with their connections; otherwise they would
    // pile up.
    m_shortcutMenu->clear();
    if (!m_controller)
        return;
    for (const QVariant &entry : m_controller->allFunctionsArray()) {
        const QVariantMap function = entry.toMap();
        const QString name = function.value(QStringLiteral("value")).toString();
        QAction *add = m_shortcutMenu->addAction(
            tr("New \u201c%1\u201d Shortcut").arg(function.value(QStringLiteral("label")).toString()));
        add->setData(name);
        // The name is copied into the handler because the map it came from is gone when the item
        // is chosen. When the controller adds nothing, the selection stays where it was.
        connect(add, &QAction::triggered, this, [this, name] {
            if (m_controller && m_controller->addShortcutWithFunction(name))
                selectRow(rowCount() - 1);
        });
    }
    m_shortcutMenu->addSeparator();
    bool anyOn = false;
    bool anyOff = false;
    // Sets one flag per shortcut, and each flag enables the opposite action. With two shortcuts on
    // and one off both actions are enabled; with all on only "off" is; with no shortcuts neither
    // is.
    for (const Shortcut *shortcut : m_controller->shortcutArray())
        (shortcut->active() ? anyOn : anyOff) = true;
    QAction *allOn = m_shortcutMenu->addAction(tr("Turn All Shortcuts On"), this, [this] { setAllActive(true); });
    allOn->setEnabled(anyOff);
    QAction *allOff = m_shortcutMenu->addAction(tr("Turn All Shortcuts Off"), this, [this] { setAllActive(false); });
    allOff->setEnabled(anyOn);
}

void ControlViewController::setAllActive(bool active)
{
    if (!m_controller)
        return;
    // Touches the shortcuts only. Their check boxes catch up through Shortcut::changed, connected
    // for each row in rebuild().
    for (Shortcut *shortcut : m_controller->shortcutArray())
        shortcut->setActive(active);
}

// Throws away all rows and builds them again from the controller's list, so a control never stays
// tied to a row number that has shifted.
void ControlViewController::rebuild()
{
    // Has to be read before the rows go, since removing them also drops the selection.
    const int selected = selectedRow();
    m_table->setRowCount(0);
    if (!m_controller)
        return;
    const QVariantList functions = m_controller->allFunctionsArray();
    const QList<Shortcut *> shortcuts = m_controller->shortcutArray();
    m_table->setRowCount(int(shortcuts.size()));
    for (int row = 0; row < shortcuts.size(); ++row) {
        Shortcut *shortcut = shortcuts.at(row);
        auto *active = new QCheckBox;
        active->setObjectName(u"activeButton"_qs);
        active->setToolTip(tr("The shortcut is on"));
        // The shortcut is the context object of this and the similar connections below, so they
        // end if it is destroyed and its captured pointer is not used afterwards. A click on a
        // control does not reach the table, hence the explicit selectRow().
        connect(active, &QCheckBox::clicked, shortcut, [this, shortcut, row](bool on) {
            shortcut->setActive(on);
            selectRow(row);
        });

        auto *function = new QComboBox;
        function->addItem(tr("No function"), QString());
        for (const QVariant &entry : functions) {
            const QVariantMap map = entry.toMap();
            function->addItem(map.value(QStringLiteral("label")).toString(), map.value(QStringLiteral("value")));
        }
        // findData() gives -1 for a function name that is not offered, and qMax() turns that into
        // 0, the "No function" entry. Only the display falls back; the shortcut keeps its name
        // until the user picks an entry, because activated is not sent for a change made in code.
        function->setCurrentIndex(qMax(0, function->findData(shortcut->functionName())));
        connect(function, &QComboBox::activated, shortcut, [this, shortcut, function, row] {
            shortcut->setFunctionName(function->currentData().toString());
            selectRow(row);
        });

        auto *global = new QCheckBox;
        global->setObjectName(u"globalButton"_qs);
        global->setToolTip(tr("The shortcut works in every application"));
        connect(global, &QCheckBox::clicked, shortcut, [this, shortcut, row](bool on) {
            shortcut->setGlobal(on);
            selectRow(row);
        });

        auto *recorder = new ShortcutRecorderView;
        // The recorder gets the stored key before its change handler is set, so loading it cannot
        // write back to the shortcut or move the selection.
        recorder->setShortcut(shortcut->shortcut());
        recorder->setChangeHandler([this, shortcut, row](ShortcutRecorderView *view) {
            shortcut->setShortcut(view->shortcut());
            selectRow(row);
        });

        auto *state = new QLabel;
        state->setContentsMargins(6, 0, 0, 0);
        state->setToolTip(tr("The display offers no key grabs, or another program holds this key."));
        QPalette warning = state->palette();
        warning.setColor(QPalette::WindowText, QColor(0xb0, 0x30, 0x20));
        state->setPalette(warning);

        m_table->setCellWidget(row, ActiveColumn, inCell(active, m_table));
        m_table->setCellWidget(row, FunctionColumn, inCell(function, m_table));
        m_table->setCellWidget(row, GlobalColumn, inCell(global, m_table));
        m_table->setCellWidget(row, ShortcutColumn, inCell(recorder, m_table));
        // The label goes into the table without a wrapper, as showRowState() casts the cell's
        // widget to QLabel directly. It is also the context of the connection below, which
        // therefore ends with the row and does not outlive it on a shortcut that stays.
        m_table->setCellWidget(row, StateColumn, state);
        // The row's switches follow the shortcut, whoever changes it (the menu turns all on or off).
        connect(shortcut, &Shortcut::changed, state, [this, row, shortcut] { showRowState(row, shortcut); });
        showRowState(row, shortcut);
    }
    // Keeps the row number, not the shortcut. With row 2 of three selected and one shortcut gone,
    // 2 < 2 fails and the selection is cleared.
    selectRow(selected < m_table->rowCount() ? selected : -1);
}

void ControlViewController::showRowState(int row, const Shortcut *shortcut)
{
    auto checkBoxAt = [this, row](int column) {
        QWidget *cell = m_table->cellWidget(row, column);
        // The box sits inside the wrapper made by inCell(), so it is searched for below the cell's
        // widget. A cell without a widget gives null and is skipped.
        return cell ? cell->findChild<QCheckBox *>() : nullptr;
    };
    for (const auto &[column, on] :
        { std::pair { int(ActiveColumn), shortcut->active() }, std::pair { int(GlobalColumn), shortcut->global() } }) {
        if (QCheckBox *box = checkBoxAt(column)) {
            // The new value comes from the shortcut, so the box should not announce it as a change
            // of its own.
            const QSignalBlocker blocker(box);
            box->setChecked(on);
        }
    }
    if (auto *state = qobject_cast<QLabel *>(m_table->cellWidget(row, StateColumn)))
        state->setText(shortcut->isUnavailable() ? tr("Unavailable") : QString());
}
