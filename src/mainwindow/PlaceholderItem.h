#pragma once

#include "mainwindow/ListRowBuilder.h"
#include "model/ListItemInterface.h"

#include <QObject>

// The rows the list shows in place of content: the emptied tracking section while a stop
// animates, and the single rows of an empty tracking or search list. They answer none of the
// optional row operations and are never started or inspected.
class PlaceholderItem : public QObject, public ListItemInterface {
    Q_OBJECT

public:
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString textString() const { return m_textString; }
    void setTextString(const QString &text) { m_textString = text; }
    void setSubText2(const QString &text) { m_subText2 = text; }
    void setSubText3(const QString &text) { m_subText3 = text; }

    QString listTitle() const override { return m_title; }
    QString subText2() const override { return m_subText2; }
    QColor subText2Color() const override { return {}; }
    QString subText3() const override { return m_subText3; }
    QString image() const override { return {}; }
    QString internalUUID() const override { return {}; }
    bool isShowingDetails() const override { return m_isShowingDetails; }
    void setIsShowingDetails(bool showing) override { m_isShowingDetails = showing; }

protected:
    explicit PlaceholderItem(QObject *parent)
        : QObject(parent)
    {
    }

private:
    QString m_title;
    QString m_textString;
    QString m_subText2;
    QString m_subText3;
    bool m_isShowingDetails = false;
};

// Stands in the tracking section for the length of the stop animation of its last work-time.
class EmptyTrackingItem final : public PlaceholderItem {
    Q_OBJECT

public:
    explicit EmptyTrackingItem(QObject *parent = nullptr)
        : PlaceholderItem(parent)
    {
    }

    QString listTitle() const override { return m_listTitle; }
    void setListTitle(const QString &title) { m_listTitle = title; }
    QString subText1() const override { return ListRowBuilder::trackingCaption(); }
    QColor subText2Color() const override;

private:
    QString m_listTitle;
};

// The only row of the tracking list when there is no work-time.
class NoTimeRecordItem : public PlaceholderItem {
    Q_OBJECT

public:
    static inline const QString CellIdentifier = QStringLiteral("cellNoTimeRecord");

    explicit NoTimeRecordItem(QObject *parent = nullptr)
        : PlaceholderItem(parent)
    {
    }

    QString cellIdentifier() const override { return CellIdentifier; }
    QString subText1() const override { return QStringLiteral("NoTimeRecord"); }
    // Stored only; the program never sets one.
    QString internalUUID() const override { return m_internalUUID; }
    void setInternalUUID(const QString &uuid) { m_internalUUID = uuid; }

private:
    QString m_internalUUID;
};

// The only row of the search list when no source offers anything.
class NoAdditionItem : public PlaceholderItem {
    Q_OBJECT

public:
    static inline const QString CellIdentifier = QStringLiteral("cellNoAddition");

    explicit NoAdditionItem(QObject *parent = nullptr)
        : PlaceholderItem(parent)
    {
    }

    QString cellIdentifier() const override { return CellIdentifier; }
    QString subText1() const override { return QStringLiteral("NoAddition"); }
    // A new UUID text made on the first request and kept.
    QString internalUUID() const override;

private:
    mutable QString m_internalUUID;
};
