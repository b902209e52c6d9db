#pragma once

#include "extensions/tokens/TimeRecordTokens.h"
#include "platform/Result.h"

#include <QList>
#include <QString>

// How the CSV extension turns rendered token arrays into a file name and a line that a
// spreadsheet reads as one record and never runs as a formula.
namespace CSVFormat {

using Segments = QList<TimeRecordTokens::Segment>;

// The separators a value is quoted for: those of ",;\t|" the template's literal texts use, or
// ",;\t" when they use none.
QString separatorsOf(const Segments &segments);

// One value of a line: line breaks become blanks; free text starting with a tab or a carriage
// return, or with "=", "+", "-" or "@" after any leading white space, gets a leading apostrophe;
// a value holding a separator or a quote is quoted with its quotes doubled (only doubled when
// the template already quotes it).
QString fieldText(const TimeRecordTokens::Segment &segment, const QString &separators, bool quotedByTemplate);

// The line of the template: its literal texts as they are, its values made safe.
QString lineFromSegments(const Segments &segments);

// A value as part of a file name, without bidirectional controls and other format characters.
QString fileNameValue(const QString &value);

// The relative path the segments name inside the chosen folder, with ".csv" added to a last
// component without an extension (a dot-file too). An error when a value holds a "/" (only the
// template's texts separate folders), when a component is empty of meaning ("." or ".."), when
// nothing is left, or when a component is longer than the file system allows.
Result<QString> relativePathFromSegments(const Segments &segments);

} // namespace CSVFormat
