#pragma once

#include "inspectors/AdditionDetail.h"
#include "inspectors/InfoSection.h"

#include <functional>

class QComboBox;
class QLabel;

// The calendar (or reminder list) of an event or reminder: a label and a pop-up. The pop-up
// offers the calendars of the installed provider, per source a disabled title and then its
// calendars; choosing one moves the item. A gone item shows its last known calendar, disabled.
class CalendarInfoViewController : public InfoSection {
    Q_OBJECT

public:
    struct Choice {
        QString title;
        QVariant calendar; // empty for a source title
        QColor color;
    };
    using ChoicesProvider = std::function<QList<Choice>(AdditionDetail::Kind kind)>;
    // The calendar sources install it; without one only the current calendar is shown.
    static void setChoicesProvider(ChoicesProvider provider);

    explicit CalendarInfoViewController(InfoPopoverContainer *container, QWidget *parent = nullptr);

    void setItem(QObject *item);
    QComboBox *popupButton() const { return m_popup; }

private:
    void fill();
    void chosen(int index);

    QPointer<QObject> m_item;
    QLabel *m_label = nullptr;
    QComboBox *m_popup = nullptr;
    bool m_filling = false;
};
