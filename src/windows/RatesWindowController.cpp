/*
 * Shows the exchange rates in a dialog and links its buttons to a CurrencyController. The table
 * reads from a list model over that same controller, so adding and removing go to the controller,
 * and new items are then looked up in the model to be selected. Fetches answer through a callback,
 * and a count of those still open drives the progress bar. The model belongs to this object and
 * outlives the dialog, which can vanish with its parent window and is then built again on the next
 * use.
 */
#include "windows/RatesWindowController.h"

#include "platform/UserDefaults.h"
#include "services/CurrencyCodes.h"
#include "services/CurrencyController.h"
#include "services/CurrencyListModel.h"
#include "widgets/FieldNotice.h"

#include <QAbstractItemDelegate>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

std::unique_ptr<RatesWindowController> s_shared;

} // namespace

RatesWindowController::RatesWindowController(CurrencyController *controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller ? controller : CurrencyController::sharedCurrencyController())
{
    m_model = new CurrencyListModel(m_controller, this);
}

RatesWindowController::~RatesWindowController()
{
    // Null if a parent window has already destroyed the dialog, in which case nothing happens.
    delete m_window;
}

RatesWindowController *RatesWindowController::sharedWindowController()
{
    if (!s_shared)
        s_shared = std::make_unique<RatesWindowController>();
    return s_shared.get();
}

// Takes ownership and destroys the previous shared controller together with its dialog. After a
// nullptr, the next sharedWindowController() makes a new one.
void RatesWindowController::setSharedWindowController(std::unique_ptr<RatesWindowController> controller)
{
    s_shared = std::move(controller);
}

QDialog *RatesWindowController::window()
{
    if (!m_window)
        buildWindow(nullptr);
    return m_window;
}

QTableView *RatesWindowController::tableView()
{
    // Makes sure the dialog exists first, as the widget pointers are filled only by buildWindow.
    // The other accessors do the same.
    window();
    return m_table;
}

QProgressBar *RatesWindowController::progressIndicator()
{
    window();
    return m_progress;
}

QMenu *RatesWindowController::currencyMenu()
{
    window();
    return m_currencyMenu;
}

QLabel *RatesWindowController::statusLabel()
{
    window();
    return m_status;
}

// Makes the dialog and its widgets, and may run again after a parent window took the earlier
// dialog with it. The model's editRefused connection has the table as its context, so it ends with
// that table and does not pile up over rebuilds.
void RatesWindowController::buildWindow(QWidget *parentWindow)
{
    m_window = new QDialog(parentWindow);
    m_window->setWindowTitle(tr("Exchange Rates"));
    m_window->setWindowModality(Qt::WindowModal);

    m_table = new QTableView(m_window);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(
        QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // A refused edit says why below the table; the cell shows what it kept.
    connect(m_model, &CurrencyListModel::editRefused, m_table,
        [this](const QModelIndex &, const QString &reason) { FieldNotice::show(m_table, reason); });

    m_segments = new QWidget(m_window);
    auto *segmentLayout = new QHBoxLayout(m_segments);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    const auto addSegment = [this, segmentLayout](const QString &text, const QString &toolTip, Segment segment) {
        auto *button = new QToolButton(m_segments);
        button->setText(text);
        button->setToolTip(toolTip);
        connect(button, &QToolButton::clicked, this, [this, segment] { addRemoveAction(segment); });
        segmentLayout->addWidget(button);
    };
    addSegment(QStringLiteral("+"), tr("Add a rate"), Segment::Add);
    addSegment(QStringLiteral("\u2212"), tr("Remove the selected rates"), Segment::Remove);
    addSegment(QStringLiteral("\u25BE"), tr("Add a rate from a currency"), Segment::CurrencyMenu);

    m_currencyMenu = new QMenu(m_window);
    for (const QString &code : CurrencyCodes::allCurrencyCodes()) {
        QAction *action = m_currencyMenu->addAction(code);
        connect(action, &QAction::triggered, this, [this, code] { addPairFromCurrency(code); });
    }
    // Worked out at each opening, because the default currency may have changed since. The default
    // itself is disabled, as a pair from a currency to itself makes no sense; the comparison
    // relies on each action's text being the bare code.
    connect(m_currencyMenu, &QMenu::aboutToShow, this, [this] {
        const QString target = defaultCurrency();
        for (QAction *action : m_currencyMenu->actions())
            action->setEnabled(action->text() != target);
    });

    auto *fetchSelected = new QPushButton(tr("Fetch Selected"), m_window);
    connect(fetchSelected, &QPushButton::clicked, this, &RatesWindowController::retriveSelectedRates);
    auto *fetchAll = new QPushButton(tr("Fetch All"), m_window);
    connect(fetchAll, &QPushButton::clicked, this, &RatesWindowController::retriveAllRates);
    auto *done = new QPushButton(tr("Done"), m_window);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &RatesWindowController::closeSheet);

    m_progress = new QProgressBar(m_window);
    // An empty range turns the bar into a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(80);
    m_progress->setTextVisible(false);
    m_progress->hide();

    m_status = new QLabel(m_window);
    m_status->setWordWrap(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_segments);
    buttons->addWidget(m_progress);
    buttons->addStretch();
    buttons->addWidget(fetchSelected);
    buttons->addWidget(fetchAll);
    buttons->addWidget(done);

    auto *layout = new QVBoxLayout(m_window);
    layout->addWidget(m_table);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    m_window->resize(420, 320);
    // The busy count outlives the dialog, so one rebuilt during a fetch shows the bar right away.
    updateProgress();
}

void RatesWindowController::beginSheet(QWidget *parentWindow)
{
    // The top-level window is used, so a caller may pass any widget inside it.
    QWidget *parent = parentWindow ? parentWindow->window() : nullptr;
    // A dialog already made, perhaps without a parent by window(), is moved over the new parent.
    // Its window flags are handed on, since setParent would otherwise embed it as a child widget.
    if (!m_window)
        buildWindow(parent);
    else if (m_window->parentWidget() != parent)
        m_window->setParent(parent, m_window->windowFlags());
    m_window->setWindowModality(Qt::WindowModal);
    // The dialog is reused, and a message from an earlier fetch would still be standing there.
    m_status->clear();
    m_window->open();
}

void RatesWindowController::closeSheet()
{
    if (!m_window)
        return;
    // An open cell editor hands its text to the model before the sheet goes.
    if (m_table) {
        // indexWidget also returns the open editor of the current cell, or null when none is being
        // edited.
        if (QWidget *editor = m_table->indexWidget(m_table->currentIndex())) {
            // Emitting the delegate's signals lets the view do its usual work. The commit has to
            // come first, as it reads the text from the editor that closeEditor then releases;
            // NoHint keeps the view from opening another cell.
            Q_EMIT m_table->itemDelegate()->commitData(editor);
            Q_EMIT m_table->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    // This only hides the dialog, which is kept for the next beginSheet.
    m_window->accept();
    Q_EMIT sheetClosed();
}

QList<CurrencyItemPtr> RatesWindowController::selectedItems() const
{
    QList<CurrencyItemPtr> items;
    if (!m_table)
        return items;
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model lists rows in no promised order; sorting puts the items in table order.
    std::sort(rows.begin(), rows.end());
    for (const int row : std::as_const(rows)) {
        if (CurrencyItemPtr item = m_model->itemAt(row))
            items.append(item);
    }
    return items;
}

void RatesWindowController::retriveSelectedRates()
{
    fetchRates(selectedItems());
}

void RatesWindowController::retriveAllRates()
{
    if (m_controller)
        fetchRates(m_controller->currencyArray());
}

// Starts one query for the given items and reports its outcome in the status label. With no items
// or no controller it returns before the busy count is touched.
void RatesWindowController::fetchRates(const QList<CurrencyItemPtr> &items)
{
    if (items.isEmpty() || !m_controller)
        return;
    if (m_status)
        m_status->clear();
    // A count instead of a flag, because fetches may overlap: with two running, the first answer
    // lowers it from 2 to 1 and the bar stays until the second.
    ++m_busyCount;
    updateProgress();
    // The answer may arrive after this object is gone, so the callback holds a weak pointer and
    // checks it before anything else.
    QPointer<RatesWindowController> self(this);
    m_controller->getRatesForCurrencyItems(
        items,
        [self](const CurrencyController::RateQueryResult &result) {
            if (!self)
                return;
            // Lowered before the early return below, so successful answers are counted off as
            // well.
            --self->m_busyCount;
            self->updateProgress();
            if (result.isSuccess() || !self->m_status)
                return;
            QStringList pairs;
            for (const CurrencyItemPtr &item : result.missing)
                pairs << tr("%1 to %2").arg(item->currencyCode1(), item->currencyCode2());
            // Two missing pairs read "No exchange rate was found for USD to EUR, GBP to EUR.",
            // followed by the error's description if there is one.
            QString text = tr("No exchange rate was found for %1.").arg(pairs.join(u", "_qs));
            if (result.error)
                text += u' ' + result.error->description;
            self->m_status->setText(text);
        },
        // The user asked for it: a recent failure is no reason not to try again.
        CurrencyController::RecentFailures::Ignore);
}

void RatesWindowController::addRemoveAction(Segment segment)
{
    if (!m_controller)
        return;
    switch (segment) {
    case Segment::Add: {
        const CurrencyItemPtr item = CurrencyItem::itemFromDictionary(std::nullopt);
        // Appended before it is selected, because selectItem finds the row through the model.
        m_controller->appendItem(item);
        selectItem(item);
        break;
    }
    case Segment::Remove:
        // selectedItems() returns a separate list of shared pointers, so rows that shift or vanish
        // during the removal do not disturb the loop.
        for (const CurrencyItemPtr &item : selectedItems())
            m_controller->removeItem(item);
        break;
    case Segment::CurrencyMenu:
        // Builds the dialog if needed, as the menu and the segments it is placed by are both part
        // of it.
        window();
        // Opens 32 pixels in from the right edge and 2 below. For segments 90 wide and 24 high
        // that is the point (58, 26), turned into the screen coordinates popup expects.
        m_currencyMenu->popup(m_segments->mapToGlobal(QPoint(m_segments->width() - 32, m_segments->height() + 2)));
        break;
    }
}

// Selects the pair from this currency to the default one, adding it with a rate of 0.0 only if the
// controller has none, so choosing a currency twice makes no duplicate.
void RatesWindowController::addPairFromCurrency(const QString &code)
{
    const QString target = defaultCurrency();
    if (!m_controller || code == target)
        return;
    CurrencyItemPtr item = m_controller->itemForPair(code, target);
    if (!item) {
        item = std::make_shared<CurrencyItem>(code, target, 0.0);
        m_controller->appendItem(item);
    }
    // Also a pair that a conversion's query added a moment ago is the user's now.
    m_controller->keepItem(item);
    selectItem(item);
}

void RatesWindowController::selectItem(const CurrencyItemPtr &item)
{
    const int row = m_model->rowOfItem(item);
    // A negative row means the model does not hold the item; the selection then stays as it is.
    if (!m_table || row < 0)
        return;
    m_table->selectRow(row);
    m_table->scrollTo(m_model->index(row, 0));
}

// Tries the stored setting, then the system's currency, and finally EUR, so the result is never
// empty.
QString RatesWindowController::defaultCurrency() const
{
    const QString stored = UserDefaults::standardUserDefaults()->stringForKey(CurrencyKeys::DefaultCurrency);
    QString code = CurrencyCodes::currencyCodeForLocalIdentifier(stored);
    if (code.isEmpty())
        code = CurrencyCodes::osCurrencyCode();
    return code.isEmpty() ? QStringLiteral("EUR") : code;
}

void RatesWindowController::updateProgress()
{
    if (m_progress)
        m_progress->setVisible(m_busyCount > 0);
}
