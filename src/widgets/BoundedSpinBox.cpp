#include "widgets/BoundedSpinBox.h"

#include "widgets/FieldNotice.h"

#include <QRegularExpression>

#include <cmath>

BoundedSpinBox::BoundedSpinBox(QWidget *parent)
    : QDoubleSpinBox(parent)
{
    // The value changes when it is committed, not with every keystroke on the way to it.
    setKeyboardTracking(false);
    FieldNotice::explainRefusedKeys(this, [this] {
        if (decimals() == 0)
            return tr("A whole number from %1.").arg(rangeText());
        if (decimals() == 1)
            return tr("A number from %1, with at most 1 decimal place.").arg(rangeText());
        return tr("A number from %1, with at most %2 decimal places.").arg(rangeText()).arg(decimals());
    });
}

QString BoundedSpinBox::rangeText() const
{
    const auto written = [this](double value) -> QString { return prefix() + textFromValue(value) + suffix(); };
    return tr("%1 to %2").arg(written(minimum()), written(maximum()));
}

QString BoundedSpinBox::withoutAffixes(const QString &text) const
{
    QString stripped = text;
    if (!prefix().isEmpty() && stripped.startsWith(prefix()))
        stripped.remove(0, prefix().size());
    if (!suffix().isEmpty() && stripped.endsWith(suffix()))
        stripped.chop(suffix().size());
    return stripped.trimmed();
}

std::optional<double> BoundedSpinBox::number(const QString &text) const
{
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    double value = locale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QValidator::State BoundedSpinBox::validate(QString &input, int &) const
{
    const QString text = withoutAffixes(input);
    if (text.isEmpty())
        return QValidator::Intermediate;
    const std::optional<double> value = number(text);
    if (!value) {
        // What may still become a number as the user goes on typing: a sign, digits, one
        // decimal point and an exponent, each possibly unfinished.
        const QString point = QRegularExpression::escape(locale().decimalPoint());
        const QString group = QRegularExpression::escape(locale().groupSeparator());
        const QRegularExpression partial(
            u"^[+-]?[0-9"_qs + group + u"]*("_qs + point + u"|\\.)?[0-9]*([eE][+-]?[0-9]*)?$"_qs);
        return partial.match(text).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
    }
    // More decimal places than the field keeps would be rounded away unseen.
    const double scaled = *value * std::pow(10.0, decimals());
    if (std::abs(scaled - std::round(scaled)) > 1e-6 * std::max(1.0, std::abs(scaled)))
        return QValidator::Invalid;
    return *value >= minimum() && *value <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

double BoundedSpinBox::valueFromText(const QString &text) const
{
    return number(withoutAffixes(text)).value_or(minimum());
}

void BoundedSpinBox::fixup(QString &input) const
{
    const QString text = withoutAffixes(input);
    QString reason;
    if (text.isEmpty()) {
        reason = tr("Enter a number from %1.").arg(rangeText());
    } else if (number(text)) {
        // The typed value in the digits the range beside it is written in.
        QString typed;
        for (const QChar c : text)
            typed += c >= u'0' && c <= u'9' ? locale().toString(c.unicode() - u'0') : QString(c);
        reason = tr("%1 is out of range: enter %2.").arg(typed, rangeText());
    } else {
        reason = tr("“%1” is no number: enter one from %2.").arg(text, rangeText());
    }
    // The spin box keeps its value and shows it again once this returns.
    FieldNotice::show(const_cast<BoundedSpinBox *>(this), reason);
}
