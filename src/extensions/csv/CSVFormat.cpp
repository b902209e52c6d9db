/*
 * Turns composed segments into a CSV line or into the relative path of a file. In both, the
 * template's literal text passes as it stands and the other segments' values are treated, so that
 * a value cannot break the line's fields or add a folder to the path. For a line, the separators
 * are gathered from the literals first, and then each value is quoted against them. For a path,
 * the joined text is split, checked and given an extension if it has none. The functions keep no
 * state between calls.
 */
#include "extensions/csv/CSVFormat.h"

#include <QCoreApplication>
#include <QStringList>

#include <climits>

namespace {

Error pathError(const QString &reason = {})
{
    return Error::make(
        ErrorDomain::File, 0, QCoreApplication::translate("ExtensionCSV", "File path is not valide"), reason);
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Whether a spreadsheet may run the text as a formula: it starts with a tab or a carriage
// return, or its first character after leading white space (which an import may trim, and line
// breaks become blanks here) starts one.
bool startsFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    // Asked before the loop, which would skip both characters as white space.
    if (text.front() == u'\t' || text.front() == u'\r')
        return true;
    for (const QChar c : text) {
        // " =1" counts as a formula and "a=1" does not; a text of blanks alone ends the loop and
        // does not either.
        if (c.isSpace())
            continue;
        switch (c.unicode()) {
        case u'=':
        case u'+':
        case u'-':
        case u'@':
            return true;
        default:
            return false;
        }
    }
    return false;
}

} // namespace

namespace CSVFormat {

QString separatorsOf(const Segments &segments)
{
    QString separators;
    for (const TimeRecordTokens::Segment &segment : segments) {
        // Only the template decides what separates fields; a comma inside a value does not make
        // the comma a separator.
        if (segment.kind != TimeRecordTokens::Segment::Kind::Literal)
            continue;
        for (const QChar c : segment.text) {
            if (QStringView(u",;\t|").contains(c) && !separators.contains(c))
                separators.append(c);
        }
    }
    // A template without separators, such as one with a single field, gets the usual ones, so a
    // value that holds one of them is still quoted.
    return separators.isEmpty() ? QStringLiteral(",;\t") : separators;
}

QString fieldText(const TimeRecordTokens::Segment &segment, const QString &separators, bool quotedByTemplate)
{
    QString text = segment.text;
    // The mark goes only before free text; a value of another kind, such as "-5", keeps its form.
    // This must come before line breaks become blanks, or a leading carriage return would no
    // longer be seen.
    if (segment.kind == TimeRecordTokens::Segment::Kind::FreeText && startsFormula(text))
        text.prepend(u'\'');
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text.at(i)))
            continue;
        // A carriage return and line feed together become one blank.
        if (text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            text.remove(i + 1, 1);
        // "a\r\nb" becomes "a b", while two separate line feeds become two blanks. A record thus
        // stays on one line.
        text[i] = u' ';
    }
    const bool hasQuote = text.contains(u'"');
    if (hasQuote)
        text.replace(u"\""_qs, u"\"\""_qs);
    // The template's own quotes enclose the value, so a second pair would be wrong; quotes inside
    // it are doubled by now all the same.
    if (quotedByTemplate)
        return text;
    bool hasSeparator = false;
    for (const QChar c : separators)
        hasSeparator = hasSeparator || text.contains(c);
    // With a comma as separator, 5" pipe, red becomes "5"" pipe, red", and a plain word stays
    // bare.
    if (hasQuote || hasSeparator)
        return u'"' + text + u'"';
    return text;
}

QString lineFromSegments(const Segments &segments)
{
    const QString separators = separatorsOf(segments);
    QString line;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const TimeRecordTokens::Segment &segment = segments.at(i);
        if (segment.kind == TimeRecordTokens::Segment::Kind::Literal) {
            line += segment.text;
            continue;
        }
        const bool openedBefore = !line.isEmpty() && line.endsWith(u'"');
        // Quotes on one side do not suffice: the value goes without its own pair only when the
        // next literal closes what was opened before it.
        const bool closedAfter = i + 1 < segments.size()
            && segments.at(i + 1).kind == TimeRecordTokens::Segment::Kind::Literal
            && segments.at(i + 1).text.startsWith(u'"');
        line += fieldText(segment, separators, openedBefore && closedAfter);
    }
    return line;
}

QString fileNameValue(const QString &value)
{
    QString cleaned;
    cleaned.reserve(value.size());
    for (const QChar c : value) {
        // Format characters (bidirectional embeddings, overrides and isolates among them) can
        // make a name read other than it is; controls have no place in a name.
        if (c.category() == QChar::Other_Format || c.category() == QChar::Other_Control)
            continue;
        // Tabs and line breaks are controls too and vanish without a blank: "A", a tab and "B"
        // give "AB".
        cleaned.append(c);
    }
    return cleaned;
}

Result<QString> relativePathFromSegments(const Segments &segments)
{
    QString path;
    for (const TimeRecordTokens::Segment &segment : segments) {
        if (segment.kind == TimeRecordTokens::Segment::Kind::Literal) {
            path += segment.text;
            continue;
        }
        const QString value = fileNameValue(segment.text);
        // Folders come from slashes in the template only; a value with one is refused with its
        // text, not split or altered.
        if (value.contains(u'/'))
            return pathError(QCoreApplication::translate("ExtensionCSV", "The value “%1” holds a “/”.").arg(value));
        path += value;
    }
    // Values have lost their controls by now, so a null character here comes from the template.
    if (path.contains(QChar(u'\0')))
        return pathError();
    QStringList components;
    // Empty parts are dropped, so "/a//b" becomes "a/b" and the result is relative whatever the
    // template starts with.
    for (const QString &component : path.split(u'/', Qt::SkipEmptyParts)) {
        // Tested on the joined path, so a ".." put together from several segments is refused too
        // and the path cannot climb out of its base folder.
        if (component == u"." || component == u"..")
            return pathError();
        components.append(component);
    }
    if (components.isEmpty())
        return pathError();
    QString &name = components.last();
    // "a.txt" keeps its extension, "a" becomes "a.csv", "a." also "a.csv", and ".a" becomes
    // ".a.csv".
    const qsizetype dot = name.lastIndexOf(u'.');
    // "name." has an empty extension and gets "csv" after its dot; ".name" has none at all.
    if (dot == name.size() - 1)
        name += u"csv"_qs;
    else if (dot <= 0)
        name += u".csv"_qs;
    for (const QString &component : std::as_const(components)) {
        // The limit counts bytes, not characters, and is checked with the extension already added:
        // 130 letters of two bytes each make 260 bytes before ".csv".
        if (component.toUtf8().size() > NAME_MAX) {
            return pathError(
                QCoreApplication::translate("ExtensionCSV", "The name “%1…” is too long.").arg(component.left(40)));
        }
    }
    return components.join(u'/');
}

} // namespace CSVFormat
