#pragma once

#include "inspectors/InfoSection.h"

class QComboBox;

// The priority of a reminder, on the calendar store's scale (0 none, 1 high, 5 medium, 9 low).
class PriorityInfoViewController : public InfoSection {
    Q_OBJECT

public:
    explicit PriorityInfoViewController(InfoPopoverContainer *container, QWidget *parent = nullptr);

    void setItem(QObject *item);
    QComboBox *priorityPopupButton() const { return m_popup; }
    bool insensitiveForPoint(const QPoint &globalPoint) const override;

private:
    void fill();

    QPointer<QObject> m_item;
    QComboBox *m_popup = nullptr;
    bool m_filling = false;
};
