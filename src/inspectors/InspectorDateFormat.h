#pragma once

#include <QDateTime>
#include <QString>

// The one way an inspector writes dates and times, in the user's locale: the day as the
// locale writes "EEEyMMMd" ("Sat, Dec 19, 2026", "Sa., 19. Dez. 2026") and the time in the
// locale's own 12- or 24-hour form. The date editor's textual picker takes the same form, with
// seconds, so that what the user types looks like what the inspector shows.
namespace InspectorDateFormat {
QString dayText(const QDateTime &date);
QString timeText(const QDateTime &date);
// The day and the time, two blanks apart.
QString dayAndTimeText(const QDateTime &date);
// A display format of QDateTimeEdit for the day and the time with seconds.
QString editorDisplayFormat();
// A display format of QDateTimeEdit for the locale's form of `skeleton` (ICU template letters).
QString editorFormatForTemplate(const QString &skeleton);
// An ICU date pattern in QDateTimeEdit's format letters; fields the editor cannot show (eras,
// zones, week numbers) are left out.
QString qtFormatFromPattern(const QString &pattern);
} // namespace InspectorDateFormat
