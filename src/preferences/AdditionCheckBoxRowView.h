#pragma once

#include <QVariantMap>
#include <QWidget>

class ColorDotView;
class QCheckBox;
class QLabel;

// A check-box row of the settings tables of the addition sources: the show-all row (kind 0),
// a whole source or group (1) or one calendar or list (2), with its text and colour dot (clear
// but for a calendar's colour). Emits the row with its new state when the check box is clicked.
class AdditionCheckBoxRowView : public QWidget {
    Q_OBJECT

public:
    enum class CellKind { ShowAll = 0, Source = 1, List = 2 };

    AdditionCheckBoxRowView(
        const QVariantMap &row, CellKind kind, const QString &text, const QColor &dotColor, QWidget *parent = nullptr);

    CellKind cellKind() const { return m_kind; }
    QCheckBox *checkBox() const { return m_checkBox; }
    ColorDotView *colorDotView() const { return m_dot; }
    QString text() const;
    QVariantMap row() const { return m_row; }
    // Shows a new state of the same row.
    void setRow(const QVariantMap &row, const QString &text, const QColor &dotColor);

Q_SIGNALS:
    void activationChanged(const QVariantMap &row, bool listed);

private:
    QVariantMap m_row;
    CellKind m_kind;
    QCheckBox *m_checkBox;
    ColorDotView *m_dot;
    QLabel *m_label;
};
