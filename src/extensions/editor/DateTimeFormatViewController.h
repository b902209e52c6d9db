#pragma once

#include "extensions/editor/FormatPopover.h"

#include <QDateTime>
#include <QList>

class QComboBox;
class QFormLayout;

// The popover of a date token: date format, time format and rounding, each written into the
// token as soon as it is chosen. Its updatedTitle names the chosen formats by a sample date.
class DateTimeFormatViewController : public FormatPopover {
    Q_OBJECT

public:
    struct MenuItem {
        int tag = 0;
        QString title;
    };

    explicit DateTimeFormatViewController(QWidget *parent = nullptr);

    void loadView() override;
    std::optional<QString> updatedTitle() const override;

    // The date menu's items in menu order (the week item, tag 15, stands last) and the time
    // menu's, titled with `sample` as the token would write it.
    static QList<MenuItem> dateMenuWithDate(const QDateTime &sample);
    static QList<MenuItem> timeMenuWithDate(const QDateTime &sample);
    static QList<MenuItem> roundingMenu();
    // The selected items' titles joined by a blank, "None" left out.
    static QString updatedTitleForTitles(const QString &dateTitle, const QString &timeTitle);

    QComboBox *datePopoverButton() const { return m_date; }
    QComboBox *timePopoverButton() const { return m_time; }
    QComboBox *roundingPopoverButton() const { return m_rounding; }

    void changeDateFormat(int tag);
    void changeTimeFormat(int tag);
    void changeRounding(int tag);

private:
    QComboBox *addMenu(const QString &label, const QList<MenuItem> &items);

    QComboBox *m_date = nullptr;
    QComboBox *m_time = nullptr;
    QComboBox *m_rounding = nullptr;
    QFormLayout *m_form = nullptr;
};
