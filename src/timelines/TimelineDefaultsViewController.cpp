/*
 * Builds the pane's form and keeps its fields and the timeline in step both ways. A user's edit
 * goes straight to the timeline, whose valueChanged signal then leads back through
 * handleTimelineChanged to load, the same path that undo or a fetched rate takes. The m_loading
 * flag and the kind of signal connected keep load from writing back what it has just shown. A
 * currency switch goes through a conversion object that is a child of the timeline, so it outlives
 * the pane and is found again by the next one. prepaireForDisplay must run before the pane shows
 * or follows a timeline.
 */
#include "timelines/TimelineDefaultsViewController.h"

#include "engine/CountController.h"
#include "model/ModelKeys.h"
#include "model/TimelineMO.h"
#include "services/AmountLimits.h"
#include "services/CurrencyChangeConversion.h"
#include "services/CurrencyMenu.h"
#include "timelines/TimelinesLog.h"
#include "widgets/BoundedSpinBox.h"
#include "widgets/ShortTitleComboBox.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QSet>
#include <QToolButton>

namespace {

const char *const ConversionName = "timelineRateConversion";

// The menu is built at the first call and kept for the rest of the run, so each new pane reuses
// it.
QList<CurrencyMenuEntry> currencyEntries()
{
    static CurrencyMenu menu;
    return menu.allCurrencyArray();
}

} // namespace

namespace {
// "GBP £" for "British Pound (£)"; the code alone where the sign is the code.
QString shortCurrencyTitle(const CurrencyMenuEntry &entry)
{
    const QString label = entry.label();
    // Searches from the end, so brackets earlier in a currency's name are ignored. In "British
    // Pound (£)" the bracket is at 14 and the size is 17, so mid(15, 1) gives the sign. A label
    // without a closing bracket at its end gives no sign, and the code stands alone.
    const qsizetype open = label.lastIndexOf(u'(');
    const QString sign = open >= 0 && label.endsWith(u')') ? label.mid(open + 1, label.size() - open - 2) : QString();
    return sign.isEmpty() || sign == entry.value() ? entry.value() : entry.value() + u' ' + sign;
}
} // namespace

CurrencyChangeConversion *TimelineDefaultsViewController::conversionFor(TimelineMO *timeline)
{
    if (!timeline)
        return nullptr;
    // One conversion per timeline, found by its object name. A pane opened while a fetch is
    // running gets the same object and can show that it is busy. A second object would know
    // nothing of the first one's fetch.
    if (auto *existing = timeline->findChild<CurrencyChangeConversion *>(QLatin1String(ConversionName)))
        return existing;
    auto *conversion = new CurrencyChangeConversion(nullptr, timeline);
    conversion->setObjectName(QLatin1String(ConversionName));
    conversion->setUndoContext(timeline->managedObjectContext());
    // The callbacks are stored in the conversion, so they hold a guarded pointer instead of a bare
    // one. Once the timeline is gone, reading gives 0 and writing does nothing.
    QPointer<TimelineMO> guard(timeline);
    conversion->setAmountAccessors([guard] { return guard ? double(guard->revenuePerHour()) : 0.0; },
        [guard](double amount) {
            // Kept in single precision, as the timeline stores it.
            if (guard)
                guard->setRevenuePerHour(static_cast<float>(amount));
        });
    conversion->setCurrencySetter([guard](const QString &code) {
        if (guard)
            guard->setCurrency(code);
    });
    return conversion;
}

TimelineDefaultsViewController::TimelineDefaultsViewController(QWidget *parent)
    : TimelinePane(parent)
{
    setObjectName(QStringLiteral("timelineDefaultsViewController"));
    auto *form = new QFormLayout(this);
    form->setContentsMargins(10, 8, 10, 6);
    form->setVerticalSpacing(5);
    form->setLabelAlignment(Qt::AlignRight);

    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("titleField"));
    form->addRow(tr("Title:"), m_title);
    m_label = new QLineEdit(this);
    m_label->setObjectName(QStringLiteral("labelField"));
    form->addRow(tr("Label:"), m_label);

    m_color = new QToolButton(this);
    m_color->setObjectName(QStringLiteral("colorButton"));
    m_color->setFixedSize(40, 22);
    form->addRow(tr("Colour:"), m_color);

    auto *rateRow = new QHBoxLayout;
    m_rate = new BoundedSpinBox(this);
    m_rate->setObjectName(QStringLiteral("rateField"));
    m_rate->setRange(0, AmountLimits::MaximumAmount);
    m_rate->setDecimals(2);
    m_rate->setSuffix(tr(" /h"));
    // The closed pop-up names the currency by its code and sign; its list by name.
    m_currencyPopup = new ShortTitleComboBox(this);
    m_currencyPopup->setObjectName(QStringLiteral("currencyPopup"));
    for (const CurrencyMenuEntry &entry : currencyEntries()) {
        m_currencyPopup->addItem(entry.label(), entry.value());
        m_currencyPopup->setItemData(
            m_currencyPopup->count() - 1, shortCurrencyTitle(entry), ShortTitleComboBox::ShortTitleRole);
    }
    m_progressIndicator = new QProgressBar(this);
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    // Equal minimum and maximum make the bar a moving busy sign without a percentage, as the
    // length of a fetch is unknown.
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->setFixedSize(18, 10);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->hide();
    rateRow->addWidget(m_rate, 1);
    rateRow->addWidget(m_currencyPopup);
    rateRow->addWidget(m_progressIndicator);
    form->addRow(tr("Hourly rate:"), rateRow);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("rateMessage"));
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #a03030; font-size: 10px;"));
    m_message->hide();
    form->addRow(m_message);

    m_goalPerDay = new BoundedSpinBox(this);
    m_goalPerDay->setObjectName(QStringLiteral("goalPerDayField"));
    m_goalPerDay->setRange(0, 24);
    m_goalPerDay->setDecimals(1);
    m_goalPerDay->setSuffix(tr(" h"));
    form->addRow(tr("Goal per day:"), m_goalPerDay);
    m_goalPerMonth = new BoundedSpinBox(this);
    m_goalPerMonth->setObjectName(QStringLiteral("goalPerMonthField"));
    // 744 is 31 times the 24 hours that the daily goal allows.
    m_goalPerMonth->setRange(0, 744);
    m_goalPerMonth->setDecimals(1);
    m_goalPerMonth->setSuffix(tr(" h"));
    form->addRow(tr("Goal per month:"), m_goalPerMonth);
    m_counterNotifications = new QCheckBox(tr("Remind me to count"), this);
    m_counterNotifications->setObjectName(QStringLiteral("counterNotificationsBox"));
    form->addRow(QString(), m_counterNotifications);

    // textEdited comes only from typing, not from setText, so the title and label handlers need no
    // check of m_loading.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (timeline())
            timeline()->setTitle(text);
    });
    connect(m_label, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (timeline())
            timeline()->setLabel(text);
    });
    connect(m_color, &QToolButton::clicked, this, &TimelineDefaultsViewController::chooseColor);
    // valueChanged also fires when load sets the field, hence the check of m_loading. The goal
    // fields below follow the same rule.
    connect(m_rate, &QDoubleSpinBox::valueChanged, this, [this](double rate) {
        if (!m_loading && timeline())
            timeline()->setRevenuePerHour(static_cast<float>(rate));
    });
    // activated fires only when the user picks an entry. load can therefore select the timeline's
    // currency without starting a conversion.
    connect(m_currencyPopup, &QComboBox::activated, this, &TimelineDefaultsViewController::currencyPopupAction);
    connect(m_goalPerDay, &QDoubleSpinBox::valueChanged, this, [this](double hours) {
        if (!m_loading && timeline())
            timeline()->setGoalPerDay(static_cast<float>(hours));
    });
    connect(m_goalPerMonth, &QDoubleSpinBox::valueChanged, this, [this](double hours) {
        if (!m_loading && timeline())
            timeline()->setGoalPerMonth(static_cast<float>(hours));
    });
    // setChecked in load fires toggled too. Without the early return, merely showing a timeline
    // would reset the count reminder.
    connect(m_counterNotifications, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading || !timeline())
            return;
        timeline()->setCounterNotifications(on);
        rescheduleCountObserver();
    });
}

void TimelineDefaultsViewController::prepaireForDisplay()
{
    observeTimeline();
    load();
    attachConversion();
}

void TimelineDefaultsViewController::observeTimeline()
{
    // Drops the connections to the timeline observed before, so that a repeated call neither
    // reloads the pane twice per change nor follows a timeline it no longer shows.
    if (m_observed)
        disconnect(m_observed, nullptr, this, nullptr);
    m_observed = timeline();
    // Undo and redo, a fetched rate and edits elsewhere change the timeline behind the pane.
    if (m_observed)
        connect(m_observed, &ManagedObject::valueChanged, this, &TimelineDefaultsViewController::handleTimelineChanged);
}

void TimelineDefaultsViewController::handleTimelineChanged(const QString &key)
{
    static const QSet<QString> shownKeys { ModelKeys::title, ModelKeys::label, ModelKeys::displayColor,
        ModelKeys::revenuePerHour, ModelKeys::currency, ModelKeys::goalPerDay, ModelKeys::goalPerMonth,
        ModelKeys::counterNotifications };
    // One matching key refreshes the whole pane. The pane's own edits come back this way as well,
    // which is why load leaves fields alone that already show the right content.
    if (shownKeys.contains(key))
        load();
}

namespace {
// Sets only what differs from what the field shows, so that a field the user is typing in keeps
// its text and cursor when its own edit comes back.
void showText(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

void showValue(QDoubleSpinBox *field, double value)
{
    // Compares the texts at the field's precision, not the numbers. A typed 12.3 is stored in
    // single precision and returns as about 12.3000002; both read the same with two decimals, so
    // the field is left untouched.
    if (field->textFromValue(field->value()) != field->textFromValue(value))
        field->setValue(value);
}
} // namespace

// Copies the timeline into the fields. Without a timeline it leaves them as they are.
void TimelineDefaultsViewController::load()
{
    TimelineMO *line = timeline();
    if (!line)
        return;
    // Raised while the fields are set, because a spin box rounds to its decimals. A stored rate of
    // 33.337 is shown as 33.34, and without the flag valueChanged would write 33.34 back to the
    // timeline.
    m_loading = true;
    showText(m_title, line->title());
    showText(m_label, line->label());
    showValue(m_rate, line->revenuePerHour());
    showValue(m_goalPerDay, line->goalPerDay());
    showValue(m_goalPerMonth, line->goalPerMonth());
    m_counterNotifications->setChecked(line->counterNotifications());
    // findData gives -1 for a currency that is not in the list, and the pop-up then has no
    // selection instead of a wrong one.
    const int currency = m_currencyPopup->findData(line->currency());
    if (m_currencyPopup->currentIndex() != currency)
        m_currencyPopup->setCurrentIndex(currency);
    syncColorButton();
    m_loading = false;
}

void TimelineDefaultsViewController::attachConversion()
{
    CurrencyChangeConversion *conversion = conversionFor(timeline());
    if (!conversion)
        return;
    // Read once here, since a fetch started from an earlier pane sent its busyChanged before this
    // pane was connected.
    m_progressIndicator->setVisible(conversion->isBusy());
    // The pane is the context of these connections, so they end with it while the conversion lives
    // on with the timeline.
    connect(conversion, &CurrencyChangeConversion::busyChanged, this,
        [this](bool busy) { m_progressIndicator->setVisible(busy); });
    connect(conversion, &CurrencyChangeConversion::rateNotFound, this,
        [this](const QString &from, const QString &to, const QString &, const QString &) {
            m_message->setText(
                tr("No exchange rate from %1 to %2 could be had; the hourly rate was not converted.").arg(from, to));
            m_message->show();
        });
    connect(conversion, &CurrencyChangeConversion::amountOutOfRange, this,
        [this](const QString &, const QString &, const QString &message) {
            m_message->setText(message);
            m_message->show();
        });
    // The conversion writes to the timeline through its accessors; loading again brings rate and
    // currency in the pane to what the timeline now holds.
    connect(conversion, &CurrencyChangeConversion::conversionFinished, this, [this] { load(); });
}

void TimelineDefaultsViewController::currencyPopupAction(int index)
{
    TimelineMO *line = timeline();
    const QString code = m_currencyPopup->itemData(index).toString();
    // Picking the currency already in use, or an entry without a code, ends here and leaves a
    // shown message standing.
    if (!line || code.isEmpty() || code == line->currency())
        return;
    // Hidden before the conversion starts, so that a message from the last switch goes and one
    // raised during this call stays visible.
    m_message->hide();
    qCDebug(lcTimelines) << "timeline currency switched" << line->currency() << "to" << code;
    conversionFor(line)->changeCurrency(line->currency(), code);
    // Shows what the timeline holds right after the call, whether or not the conversion has
    // changed it yet. The pop-up may thus return to the old currency until conversionFinished
    // loads the pane again.
    load();
}

// Called after the reminder box is switched on as well as off, once the timeline has the new
// setting.
void TimelineDefaultsViewController::rescheduleCountObserver()
{
    CountController::sharedCountController()->scheduleCountingNotificationReset(
        CountController::ReminderDelay::RestartNow);
}

void TimelineDefaultsViewController::chooseColor()
{
    if (!timeline())
        return;
    auto *dialog = new QColorDialog(timeline()->displayColor(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the timeline may be gone by the time a colour is picked. The
    // guard also keeps the colour with the timeline the dialog was opened for.
    QPointer<TimelineMO> guard(timeline());
    connect(dialog, &QColorDialog::colorSelected, this, [this, guard](const QColor &color) {
        if (guard && color.isValid()) {
            guard->setDisplayColor(color);
            syncColorButton();
        }
    });
    dialog->open();
}

void TimelineDefaultsViewController::syncColorButton()
{
    QPixmap swatch(30, 14);
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 0.5));
    const QColor color = timeline() ? timeline()->displayColor() : QColor();
    // An invalid colour, or no timeline, leaves only the outline of the swatch.
    painter.setBrush(color.isValid() ? color : QColor(Qt::transparent));
    // The half-pixel inset keeps the outline inside the 30 by 14 pixmap: with a pen 0.5 wide it
    // runs from 0.25 to 29.75 across.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 29, 13), 3, 3);
    painter.end();
    m_color->setIcon(QIcon(swatch));
    m_color->setIconSize(swatch.size());
}
