/*
 * Shows a work-time's rate and revenue, and offers controls for them in an expanded grid.
 * refresh() copies the record's values into the labels, the button and the currency box. Edits go
 * the other way by three paths: a binding for the check box, a shared editor window for the rate,
 * and a RevenueCurrencySwitch for the currency. A switch belongs to one record, so setTimeRecord
 * makes a new one, whose signals drive the status label.
 */
#include "inspectors/RevenueInfoViewController.h"

#include "inspectors/InspectorBinding.h"
#include "inspectors/RevenueCurrencySwitch.h"
#include "inspectors/editors/RevenueEditorWindowController.h"
#include "model/TimeRecordMO.h"
#include "services/CurrencyMenu.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

RevenueInfoViewController::RevenueInfoViewController(InfoPopoverContainer *container, QWidget *parent)
    : ShortDetailsInfoSection(container, parent)
{
    QWidget *details = detailsView();
    m_fixed = new QCheckBox(tr("fixed rate"), details);
    m_fixed->setFocusPolicy(Qt::NoFocus);
    setDimmedText(m_fixed);
    m_baseButton = new QPushButton(details);
    m_baseButton->setFlat(true);
    m_baseButton->setFocusPolicy(Qt::NoFocus);
    m_baseButton->setCursor(Qt::PointingHandCursor);
    QFont big = m_baseButton->font();
    big.setPixelSize(16);
    m_baseButton->setFont(big);
    m_baseButton->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 1px 4px; }"
                                               "QPushButton:hover { background: #ececec; border-radius: 4px; }"));
    m_currency = new QComboBox(details);
    m_currency->setFocusPolicy(Qt::NoFocus);
    // The label is what the user reads; the value kept as item data is what refresh() searches for
    // and currencyAction() hands to the switch.
    for (const CurrencyMenuEntry &entry : CurrencyMenu::buildAllCurrencyArray())
        m_currency->addItem(entry.label(), entry.value());
    m_status = new QLabel(details);
    setDimmedText(m_status);
    QGridLayout *grid = detailsGrid();
    grid->addWidget(m_baseButton, 0, 0);
    grid->addWidget(m_currency, 0, 1, Qt::AlignRight);
    grid->addWidget(m_fixed, 1, 0);
    grid->addWidget(m_status, 1, 1, Qt::AlignRight);
    grid->setColumnStretch(0, 1);

    connect(m_baseButton, &QPushButton::clicked, this, &RevenueInfoViewController::revenueAction);
    connect(m_currency, &QComboBox::activated, this, &RevenueInfoViewController::currencyAction);
}

void RevenueInfoViewController::setTimeRecord(TimeRecordMO *record)
{
    // Deleting the old switch also cuts its connections, so a rate that arrives late no longer
    // changes the previous record. On the first call the pointer is null and nothing happens.
    delete m_switch;
    m_switch = new RevenueCurrencySwitch(record, nullptr, this);
    connect(m_switch, &RevenueCurrencySwitch::busyChanged, this, [this](bool busy) {
        m_currency->setEnabled(!busy);
        // The end of the busy state clears the status. The switch emits notConverted after that,
        // so its message stays on view.
        m_status->setText(busy ? tr("fetching rate…") : QString());
    });
    connect(m_switch, &RevenueCurrencySwitch::notConverted, this,
        [this](const QString &message) { m_status->setText(message); });
    if (record)
        InspectorBinding::bind(m_fixed, "checked", record, ModelKeys::revenueFixed);
    WorkTimeInfoSection::setTimeRecord(record);
}

void RevenueInfoViewController::refresh()
{
    TimeRecordMO *record = timeRecord();
    if (!record)
        return;
    shortLeadingLabel()->setText(record->revenueLabelString() + QLatin1Char(' ') + record->revenueBaseString());
    shortTrailingLabel()->setText(record->revenueString());
    m_baseButton->setText(record->revenueBaseString());
    m_filling = true;
    // A currency that is not in the list is found at -1, which leaves the box without a selection.
    m_currency->setCurrentIndex(m_currency->findData(record->currency()));
    m_filling = false;
}

void RevenueInfoViewController::displayDetails()
{
    // The grid is filled before it is shown, so it opens with the record's present values.
    refresh();
    ShortDetailsInfoSection::displayDetails();
}

QList<FloatingEditorWindow *> RevenueInfoViewController::editors() const
{
    // Naming the editor here lets the base class close it when the section collapses and remove it
    // in commitEditing.
    return { RevenueEditorWindowController::sharedWindowController() };
}

bool RevenueInfoViewController::insensitiveForPoint(const QPoint &globalPoint) const
{
    // The box counts only in the expanded section, since its view is hidden in the short one.
    return displayMode() == DisplayMode::Details && pointIsOnControl(globalPoint, m_currency);
}

void RevenueInfoViewController::revenueAction()
{
    TimeRecordMO *record = timeRecord();
    auto *editor = RevenueEditorWindowController::sharedWindowController();
    // A second click on the amount closes the open editor instead of presenting it again. The
    // editor is tested first, so it can be closed even without a record.
    if (closeEditorIfOpen(editor) || !record)
        return;
    // The editor's field lies over the amount of the button.
    editor->presentForControl(
        m_baseButton, record, ModelKeys::revenueBase, ModelKeys::currency, QPointF(0, m_baseButton->height() + 2));
}

void RevenueInfoViewController::currencyAction(int index)
{
    if (m_filling || !timeRecord() || index < 0)
        return;
    const QString code = m_currency->itemData(index).toString();
    // An old message has to go before the switch starts, because the switch can set a new one
    // during the call.
    m_status->clear();
    // A refused change, such as the currency the record already has or a switch still waiting for
    // its rate, puts the box back to the record's currency.
    if (!m_switch->changeCurrency(code))
        refresh();
}
