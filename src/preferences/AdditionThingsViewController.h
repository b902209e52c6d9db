#pragma once

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class AdditionTypeThings;
class QCheckBox;
class QScrollArea;
class QVBoxLayout;

// The to-do source's settings pane: check boxes for all lists, whole groups and single lists
// and projects, under group headers; one notice row when the source is not functional. The
// rows are rebuilt on every "ModelChangedNotification".
class AdditionThingsViewController : public QWidget {
    Q_OBJECT

public:
    static constexpr int RowHeight = 24;
    static constexpr int MinimumHeight = 290;

    explicit AdditionThingsViewController(QWidget *parent = nullptr);

    AdditionTypeThings *additionType() const { return m_additionType; }
    void setAdditionType(AdditionTypeThings *source);
    void refreshView();
    // Stores the settings and starts a refresh.
    void archiveAction();

    QList<QVariantMap> contentArray() const { return m_contentArray; }
    // The check box of each row that has one, in row order (null for header and notice rows).
    QList<QCheckBox *> checkBoxes() const { return m_checkBoxes; }

private:
    QPointer<AdditionTypeThings> m_additionType;
    QList<QVariantMap> m_contentArray;
    QList<QCheckBox *> m_checkBoxes;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
};
