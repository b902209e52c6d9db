#include "inspectors/RevenueInfoViewController.h"

#include "inspectors/InspectorBinding.h"
#include "inspectors/RevenueCurrencySwitch.h"
#include "inspectors/editors/RevenueEditorWindowController.h"
#include "model/TimeRecordMO.h"
#include "services/CurrencyMenu.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

RevenueInfoViewController::RevenueInfoViewController(InfoPopoverContainer *container, QWidget *parent)
    : InfoSection(container, parent)
{
    setFocusPolicy(Qt::ClickFocus);
    m_shortView = new QWidget(this);
    auto shortLayout = new QHBoxLayout(m_shortView);
    shortLayout->setContentsMargins(14, 0, 14, 0);
    m_shortRate = new QLabel(m_shortView);
    m_shortRevenue = new QLabel(m_shortView);
    shortLayout->addWidget(m_shortRate, 1);
    shortLayout->addWidget(m_shortRevenue);

    m_detailsView = new QWidget(this);
    auto grid = new QGridLayout(m_detailsView);
    grid->setContentsMargins(14, 6, 14, 6);
    grid->setVerticalSpacing(2);
    m_fixed = new QCheckBox(tr("fixed rate"), m_detailsView);
    m_fixed->setFocusPolicy(Qt::NoFocus);
    QPalette dimmed = m_fixed->palette();
    dimmed.setColor(QPalette::WindowText, QColor(140, 140, 140));
    m_fixed->setPalette(dimmed);
    m_baseButton = new QPushButton(m_detailsView);
    m_baseButton->setFlat(true);
    m_baseButton->setFocusPolicy(Qt::NoFocus);
    m_baseButton->setCursor(Qt::PointingHandCursor);
    QFont big = m_baseButton->font();
    big.setPixelSize(16);
    m_baseButton->setFont(big);
    m_baseButton->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 1px 4px; }"
                                               "QPushButton:hover { background: #ececec; border-radius: 4px; }"));
    m_currency = new QComboBox(m_detailsView);
    m_currency->setFocusPolicy(Qt::NoFocus);
    for (const CurrencyMenuEntry &entry : CurrencyMenu::buildAllCurrencyArray())
        m_currency->addItem(entry.label(), entry.value());
    m_status = new QLabel(m_detailsView);
    m_status->setPalette(dimmed);
    grid->addWidget(m_baseButton, 0, 0);
    grid->addWidget(m_currency, 0, 1, Qt::AlignRight);
    grid->addWidget(m_fixed, 1, 0);
    grid->addWidget(m_status, 1, 1, Qt::AlignRight);
    grid->setColumnStretch(0, 1);

    connect(m_baseButton, &QPushButton::clicked, this, &RevenueInfoViewController::revenueAction);
    connect(m_currency, &QComboBox::activated, this, &RevenueInfoViewController::currencyAction);

    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shortView);
    layout->addWidget(m_detailsView);
    setFixedSectionHeight(FirstHeight);
    InfoSection::setDisplayMode(DisplayMode::Unset);
    setDisplayMode(DisplayMode::Short);
}

void RevenueInfoViewController::setTimeRecord(TimeRecordMO *record)
{
    if (m_record)
        disconnect(m_record, nullptr, this, nullptr);
    m_record = record;
    delete m_switch;
    m_switch = new RevenueCurrencySwitch(record, nullptr, this);
    connect(m_switch, &RevenueCurrencySwitch::busyChanged, this, [this](bool busy) {
        m_currency->setEnabled(!busy);
        m_status->setText(busy ? tr("fetching rate…") : QString());
    });
    connect(m_switch, &RevenueCurrencySwitch::notConverted, this,
        [this](const QString &message) { m_status->setText(message); });
    if (record) {
        InspectorBinding::bind(m_fixed, "checked", record, ModelKeys::revenueFixed);
        connect(record, &ManagedObject::valueChanged, this, [this] { refresh(); });
    }
    refresh();
}

void RevenueInfoViewController::refresh()
{
    if (!m_record)
        return;
    m_shortRate->setText(m_record->revenueLabelString() + QLatin1Char(' ') + m_record->revenueBaseString());
    m_shortRevenue->setText(m_record->revenueString());
    m_baseButton->setText(m_record->revenueBaseString());
    m_filling = true;
    m_currency->setCurrentIndex(m_currency->findData(m_record->currency()));
    m_filling = false;
}

void RevenueInfoViewController::setDisplayMode(DisplayMode mode)
{
    if (mode == displayMode())
        return;
    m_shortView->setVisible(mode == DisplayMode::Short);
    m_detailsView->setVisible(mode == DisplayMode::Details);
    if (mode == DisplayMode::Details)
        setBackgroundMode(BackgroundMode::Selected);
    else if (mode == DisplayMode::Short)
        setBackgroundMode(BackgroundMode::TopLine);
    InfoSection::setDisplayMode(mode);
}

void RevenueInfoViewController::displayShort()
{
    setDisplayMode(DisplayMode::Short);
    auto *editor = RevenueEditorWindowController::sharedWindowController();
    if (editor->isVisible())
        editor->close();
    animateHeight(ShortHeight);
}

void RevenueInfoViewController::displayDetails()
{
    setFocus(Qt::OtherFocusReason);
    setDisplayMode(DisplayMode::Details);
    refresh();
    animateHeight(DetailsHeight);
}

void RevenueInfoViewController::commitEditing()
{
    RevenueEditorWindowController *editor = RevenueEditorWindowController::sharedWindowController();
    if (editor->isPresented())
        editor->removeWindow();
}

bool RevenueInfoViewController::insensitiveForPoint(const QPoint &globalPoint) const
{
    return displayMode() == DisplayMode::Details && pointIsOnControl(globalPoint, m_currency);
}

void RevenueInfoViewController::revenueAction()
{
    auto *editor = RevenueEditorWindowController::sharedWindowController();
    if (editor->isVisible()) {
        editor->close();
        return;
    }
    if (!m_record)
        return;
    // The editor's field lies over the amount of the button.
    editor->presentForControl(
        m_baseButton, m_record, ModelKeys::revenueBase, ModelKeys::currency, QPointF(0, m_baseButton->height() + 2));
}

void RevenueInfoViewController::currencyAction(int index)
{
    if (m_filling || !m_record || index < 0)
        return;
    const QString code = m_currency->itemData(index).toString();
    m_status->clear();
    if (!m_switch->changeCurrency(code))
        refresh();
}
