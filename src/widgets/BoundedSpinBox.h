#pragma once

#include <QDoubleSpinBox>

#include <optional>

// A number field that takes what is typed whole or not at all. Typing may pass through values
// out of range (and numbers written with an exponent, "1.5e3"); the value is taken when the
// user commits it (Return, leaving the field), and one out of range or no number at all is
// refused with the range shown below the field, the field showing its value again. It never
// cuts a value down to the digits that fit, as a plain spin box does while one types.
class BoundedSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit BoundedSpinBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;
    double valueFromText(const QString &text) const override;
    // Called for a committed text that is not a value of the field: explains the refusal.
    void fixup(QString &input) const override;

    // "0.0 h to 24.0 h": the range as the field writes its values.
    QString rangeText() const;

private:
    QString withoutAffixes(const QString &text) const;
    std::optional<double> number(const QString &text) const;
};
