#pragma once

#include <QVariantMap>
#include <QWidget>

class ColorDotView;
class QCheckBox;
class QLabel;

// A check-box row of the settings tables of the addition sources: the show-all row (kind 0),
// a whole source (1) or one calendar or list (2) with its colour dot. Emits the row with its
// new state when the check box is clicked.
class AdditionCheckBoxRowView : public QWidget {
    Q_OBJECT

public:
    enum class CellKind { ShowAll = 0, Source = 1, List = 2 };

    AdditionCheckBoxRowView(
        const QVariantMap &row, CellKind kind, const QString &text, const QColor &dotColor, QWidget *parent = nullptr);

    CellKind cellKind() const { return m_kind; }
    QCheckBox *checkBox() const { return m_checkBox; }
    QVariantMap row() const { return m_row; }

Q_SIGNALS:
    void activationChanged(const QVariantMap &row, bool listed);

private:
    QVariantMap m_row;
    CellKind m_kind;
    QCheckBox *m_checkBox;
    ColorDotView *m_dot;
};
