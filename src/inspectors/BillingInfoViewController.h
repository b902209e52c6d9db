#pragma once

#include "inspectors/WorkTimeInfoSection.h"

class QLabel;
class QPushButton;

// The billed date of a billed work-time, with the button that marks it as unbilled again. The
// button clears the date; pressed again it keeps it cleared (it never bills).
class BillingInfoViewController : public WorkTimeInfoSection {
    Q_OBJECT

public:
    static constexpr int ShortHeight = 32;
    static constexpr int DetailsHeight = 58;

    explicit BillingInfoViewController(InfoPopoverContainer *container, QWidget *parent = nullptr);

    void displayShort() override;
    void displayDetails() override;
    bool insensitiveForPoint(const QPoint &globalPoint) const override;

    QPushButton *unbilledButton() const { return m_button; }
    void markAsUnbilled();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_content = nullptr;
    QLabel *m_label = nullptr;
    QPushButton *m_button = nullptr;
};
