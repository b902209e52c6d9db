/*
 * Holds the texts of a document row as plain values and serves them through the list interface.
 * The setters store what they are given and emit no signal, so a view has to be told of changes by
 * other means.
 */
#pragma once

#include "model/ListItemInterface.h"

#include <QObject>

// A document as a row of the main list. Nothing makes one yet; its texts are set by whoever
// does.
class DocumentItem : public QObject, public ListItemInterface {
    Q_OBJECT

public:
    explicit DocumentItem(QObject *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    void setSubText2(const QString &text) { m_subText2 = text; }
    QString sortString() const { return m_sortString; }
    void setSortString(const QString &text) { m_sortString = text; }
    QString searchString() const { return m_searchString; }
    void setSearchString(const QString &text) { m_searchString = text; }
    QString shortTitle() const { return QStringLiteral(""); }
    void setup() { }

    // The same text as title, so setTitle changes both.
    QString listTitle() const override { return m_title; }
    QString subText1() const override { return QStringLiteral("App Name"); }
    QString subText2() const override { return m_subText2; }
    QColor subText2Color() const override;
    QString subText3() const override { return {}; }
    QString image() const override { return QStringLiteral("additionDocument"); }
    QString internalUUID() const override { return m_internalUUID; }
    bool isShowingDetails() const override { return m_showingDetails; }
    void setIsShowingDetails(bool showing) override { m_showingDetails = showing; }

private:
    // Made once in the constructor, in upper case with hyphens but no braces. It has no setter and
    // so identifies the row for its whole life.
    QString m_internalUUID;
    QString m_title;
    QString m_subText2;
    QString m_sortString;
    QString m_searchString;
    bool m_showingDetails = false;
};
