/*
 * Pairs the text shown for a currency with the code stored for it, as a plain value that can be
 * copied, compared and exported as a variant map.
 */
#pragma once

#include <QLatin1String>
#include <QString>
#include <QVariantMap>

// One item of a currency pop-up: "Euro (€)" shown, "EUR" stored.
class CurrencyMenuEntry
{
public:
    // Public, so that readers of toVariantMap() can use the same keys.
    static constexpr QLatin1String LabelKey{"label"};
    static constexpr QLatin1String ValueKey{"value"};

    CurrencyMenuEntry() = default;
    CurrencyMenuEntry(const QString &label, const QString &value) : m_label(label), m_value(value) {}

    QString label() const { return m_label; }
    void setLabel(const QString &label) { m_label = label; }
    // The ISO 4217 code.
    QString value() const { return m_value; }
    void setValue(const QString &value) { m_value = value; }

    QVariantMap toVariantMap() const { return {{LabelKey, m_label}, {ValueKey, m_value}}; }

    // Label and value both count: the same code labelled in two languages gives unequal entries.
    friend bool operator==(const CurrencyMenuEntry &, const CurrencyMenuEntry &) = default;

private:
    QString m_label;
    QString m_value;
};
