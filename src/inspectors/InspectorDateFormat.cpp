/*
 * Formats dates for the inspectors and translates locale patterns into the format strings Qt's
 * date editors take. The text functions go straight through ReportCalendar, while the editor
 * functions ask it for a pattern and pass that to qtFormatFromPattern. That parser walks the
 * pattern once, collecting literal text and turning runs of letters into Qt fields with qtField.
 */
#include "inspectors/InspectorDateFormat.h"

#include "model/ReportCalendar.h"

namespace InspectorDateFormat {
namespace {
const QString DaySkeleton = QStringLiteral("EEEyMMMd");
const QString TimeSkeleton = QStringLiteral("jmm");
const QString TimeWithSecondsSkeleton = QStringLiteral("jmmss");

// One run of a pattern letter as the editor writes it, or nothing for a field it leaves out.
QString qtField(QChar letter, int count)
{
    switch (letter.unicode()) {
    case 'y':
    case 'u':
        // Two letters give the short year and other counts the full one, so a single "y" becomes
        // "yyyy".
        return count == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
    case 'M':
    case 'L':
        // Qt's longest month form has four letters, so longer runs are cut to that.
        return QString(std::min(count, 4), u'M');
    case 'd':
        return QString(std::min(count, 2), u'd');
    case 'E':
    case 'c':
    case 'e':
        return count >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
    case 'h':
    case 'K':
        return QString(std::min(count, 2), u'h');
    case 'H':
    case 'k':
        return QString(std::min(count, 2), u'H');
    case 'm':
        return QString(std::min(count, 2), u'm');
    case 's':
        return QString(std::min(count, 2), u's');
    case 'a':
    case 'b':
    case 'B':
        // In Qt formats "h" counts to 12 only when an AM/PM marker is present, so the marker must
        // be carried over.
        return QStringLiteral("AP");
    default:
        break;
    }
    // An empty result tells the parser to leave the field out.
    return {};
}
} // namespace

QString dayText(const QDateTime &date)
{
    // An invalid date gives an empty text, and dayAndTimeText then leaves out its separator as
    // well.
    return date.isValid() ? ReportCalendar().formatTemplate(DaySkeleton, date) : QString();
}

QString timeText(const QDateTime &date)
{
    return date.isValid() ? ReportCalendar().formatTemplate(TimeSkeleton, date) : QString();
}

QString dayAndTimeText(const QDateTime &date)
{
    return date.isValid() ? dayText(date) + QStringLiteral("  ") + timeText(date) : QString();
}

QString editorDisplayFormat()
{
    // Day and time are converted separately and joined by one space. Unlike timeText, the editor's
    // format includes seconds.
    ReportCalendar calendar;
    return qtFormatFromPattern(calendar.patternForTemplate(DaySkeleton)) + QLatin1Char(' ')
        + qtFormatFromPattern(calendar.patternForTemplate(TimeWithSecondsSkeleton));
}

QString editorFormatForTemplate(const QString &skeleton)
{
    return qtFormatFromPattern(ReportCalendar().patternForTemplate(skeleton));
}

QString qtFormatFromPattern(const QString &pattern)
{
    // Example: "EEE, d MMM y" gives "ddd", keeps ", ", then "d", "MMM" and "yyyy" with their
    // spaces, so the result is "ddd, d MMM yyyy".
    QString format;
    // Literal text between fields, kept quoted where it holds letters.
    QString literal;
    const auto flushLiteral = [&format, &literal] {
        if (literal.isEmpty())
            return;
        // Letters must be quoted or Qt would read them as fields. From "d 'de' MMMM" the literal
        // is " de " with its spaces, and the result is "d' de 'MMMM". Plain punctuation and spaces
        // go in unquoted.
        bool letters = false;
        for (QChar c : std::as_const(literal))
            letters = letters || c.isLetter() || c == u'\'';
        if (letters)
            format += u'\'' + QString(literal).replace(u'\'', QStringLiteral("''")) + u'\'';
        else
            format += literal;
        literal.clear();
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == u'\'') {
            // A quoted run, or '' for one apostrophe.
            qsizetype end = i + 1;
            if (end < pattern.size() && pattern.at(end) == u'\'') {
                literal += u'\'';
                i = end + 1;
                continue;
            }
            // A quote that is not closed takes the rest of the pattern as literal text; the loop
            // then ends because i is past the end.
            while (end < pattern.size() && pattern.at(end) != u'\'')
                literal += pattern.at(end++);
            i = end + 1;
            continue;
        }
        // Only ASCII letters are fields; other characters, letters of other scripts included, are
        // literal text.
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            qsizetype end = i;
            while (end < pattern.size() && pattern.at(end) == c)
                ++end;
            // For "h:mm z" the last letter has no Qt field, so the space waiting in literal is
            // dropped too and "h:mm" remains.
            const QString field = qtField(c, int(end - i));
            if (!field.isEmpty()) {
                flushLiteral();
                format += field;
            } else {
                // A field left out takes the separator before it along.
                literal.clear();
            }
            i = end;
            continue;
        }
        literal += c;
        ++i;
    }
    // Literal text after the last field has no following field to flush it.
    flushLiteral();
    return format.trimmed();
}
} // namespace InspectorDateFormat
