#pragma once

#include <QLocale>
#include <QString>

// A text whose Latin digits are written as the locale writes its digits: an expected "30 s" is
// "٣٠ s" for a user in Egypt, whose numbers the program writes in Arabic-Indic digits.
inline QString inLocaleDigits(const QString &latin, const QLocale &locale = QLocale())
{
    QString text;
    for (const QChar c : latin)
        text += c >= u'0' && c <= u'9' ? locale.toString(c.unicode() - u'0') : QString(c);
    return text;
}
