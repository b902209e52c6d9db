/*
 * Each setter stores its text before it emits valueChanged with the matching key, so an observer
 * that reads the value in its slot gets the new one. setTitle alone skips an unchanged title.
 */
#include "mainwindow/MNewWorkTime.h"

#include "services/DateExtended.h"

MNewWorkTime::MNewWorkTime(QObject *parent)
    : QObject(parent)
{
}

void MNewWorkTime::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT valueChanged(QStringLiteral("title"));
    Q_EMIT valueChanged(QStringLiteral("listTitle"));
}

void MNewWorkTime::setTextString(const QString &text)
{
    // An equal text is announced again here, unlike in setTitle.
    m_textString = text;
    Q_EMIT valueChanged(QStringLiteral("textString"));
}

void MNewWorkTime::setSubText2(const QString &text)
{
    m_subText2 = text;
    Q_EMIT valueChanged(QStringLiteral("subText2"));
}

void MNewWorkTime::setSubText3(const QString &text)
{
    m_subText3 = text;
    Q_EMIT valueChanged(QStringLiteral("subText3"));
}

QString MNewWorkTime::subText1() const
{
    return tr("Ad hoc");
}

QColor MNewWorkTime::subText2Color() const
{
    return DateExtended::disabledControlTextColor();
}
