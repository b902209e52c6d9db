#pragma once

#include "model/ListItemInterface.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class TimeRecordMO;

// Several work-times shown as one row of a grouped report: those of one period, timeline or
// main addition. Not stored; made and filled by the report computation, and made anew with
// every computation (with a new identity, so lists treat it as a new row).
class TimeRecordGroupItem : public QObject, public ListItemInterface {
    Q_OBJECT

public:
    static inline const QString GroupImage = QStringLiteral("additionGroup");

    explicit TimeRecordGroupItem(QObject *parent = nullptr);

    // The members in row order. The group does not own them (their context does). With a
    // loader they are read on the first call.
    QList<TimeRecordMO *> timeRecordArray() const;
    void setTimeRecordArray(const QList<TimeRecordMO *> &records);
    // Reads the members when they are first asked for; replaces those set before.
    void setTimeRecordLoader(std::function<QList<TimeRecordMO *>()> loader);
    void addTimeRecord(TimeRecordMO *record);
    // The member the token renderer reads; null for an empty group.
    TimeRecordMO *lastTimeRecord() const;

    // Summed seconds and revenue of the members; revenue in `currency`.
    double cDuration() const { return m_cDuration; }
    void setCDuration(double seconds);
    double revenue() const { return m_revenue; }
    void setRevenue(double revenue);
    QString currency() const { return m_currency; }
    void setCurrency(const QString &code);
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    void setSubText1(const QString &text);
    void setSubText2(const QString &text);
    // The second line written on its first read (a row that is never drawn costs nothing).
    void setSubText2Provider(std::function<QString()> provider);
    // Stored, but the row shows the duration text (see subText3()).
    void setSubText3(const QString &text);
    QString storedSubText3() const { return m_subText3; }
    // The object-identifier text of the group's main addition; empty without one.
    QString addition() const { return m_addition; }
    void setAddition(const QString &uri);
    QString textString() const { return m_textString; }
    void setTextString(const QString &text);

    // The row of the main list.
    QString listTitle() const override { return m_title; }
    QString subText1() const override { return m_subText1; }
    QString subText2() const override;
    QColor subText2Color() const override;
    // "--" for a group of no length, else the duration text.
    QString subText3() const override;
    QString image() const override { return GroupImage; }
    // A new UUID text made on first request and kept.
    QString internalUUID() const override;
    bool isShowingDetails() const override { return m_isShowingDetails; }
    void setIsShowingDetails(bool showing) override;
    QString toolTip() const override { return m_toolTip; }
    void setToolTip(const QString &text) { m_toolTip = text; }

Q_SIGNALS:
    // The key changed; "subText3" also follows "cDuration", "listTitle" follows "title".
    void valueChanged(const QString &key);

private:
    void changed(const QString &key);

    mutable QList<TimeRecordMO *> m_timeRecordArray;
    mutable std::function<QList<TimeRecordMO *>()> m_loader;
    double m_cDuration = 0;
    double m_revenue = 0;
    QString m_currency;
    QString m_title;
    QString m_subText1;
    mutable QString m_subText2;
    mutable std::function<QString()> m_subText2Provider;
    QString m_subText3;
    QString m_addition;
    QString m_textString;
    QString m_toolTip;
    bool m_isShowingDetails = false;
    mutable QString m_internalUUID;
};
