#pragma once

#include "model/CountableItemInterface.h"
#include "model/ListItemInterface.h"

#include <QObject>

// The proposal of an ad hoc work-time named by the search text: the last row of the search
// list. The list keeps one proposal while the user types, so it keeps its row.
class MNewWorkTime : public QObject, public ListItemInterface, public CountableItemInterface {
    Q_OBJECT

public:
    static inline const QString ImageName = QStringLiteral("additionInterruption");

    explicit MNewWorkTime(QObject *parent = nullptr);

    QString title() const { return m_title; }
    // Also tells observers of "listTitle".
    void setTitle(const QString &title);
    QString textString() const { return m_textString; }
    void setTextString(const QString &text);
    void setSubText2(const QString &text);
    void setSubText3(const QString &text);

    QString listTitle() const override { return m_title; }
    QString subText1() const override;
    QString subText2() const override { return m_subText2; }
    QColor subText2Color() const override;
    QString subText3() const override { return m_subText3; }
    QString image() const override { return ImageName; }
    // The proposal has no identity: it is never reselected after a rebuild.
    QString internalUUID() const override { return {}; }
    bool isShowingDetails() const override { return m_isShowingDetails; }
    void setIsShowingDetails(bool showing) override { m_isShowingDetails = showing; }

    Kind countableKind() const override { return Kind::NewWorkTime; }
    QString countingTitle() const override { return m_textString; }
    AdditionMO *additionForCountingInContext(ManagedObjectContext *) override { return nullptr; }
    void setAddition(AdditionMO *) override { }

Q_SIGNALS:
    void valueChanged(const QString &key);

private:
    QString m_title;
    QString m_textString;
    QString m_subText2;
    QString m_subText3;
    bool m_isShowingDetails = false;
};
