#pragma once

#include "inspectors/InfoSection.h"

class AdditionJourneyMO;
class AdditionLocationMO;
class QLabel;

// A place, or a journey between places, as one line of text. It never expands.
class LocationInfoViewController : public InfoSection {
    Q_OBJECT

public:
    static constexpr int Height = 32;

    explicit LocationInfoViewController(InfoPopoverContainer *container, QWidget *parent = nullptr);

    // A work-time's start place and journey.
    void setAdditions(AdditionLocationMO *location, AdditionJourneyMO *journey);
    // A nearby place of the main list (its `shortTitle`).
    void setLocationItem(QObject *item);
    QLabel *locationTextField() const { return m_text; }

    void setDisplayMode(DisplayMode mode) override;
    void displayShort() override;
    void displayDetails() override { }

private:
    QLabel *m_text = nullptr;
};
