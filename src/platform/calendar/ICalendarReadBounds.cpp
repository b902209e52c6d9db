#include "platform/calendar/ICalendarReadBounds.h"

#include <QCoreApplication>
#include <QString>

#include <libical/ical.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ICalendarReadBounds {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ICalendarDocument", text);
}

// The parser reads a NUL as the end of the text, so that a file with one (what a crash or a full
// disk may leave) would lose all after it; it and bytes that are no UTF-8 reach the parser as
// replacement characters, as the program shows them. The text kept for writing back keeps them.
QByteArray withoutBadBytes(const QByteArray &bytes)
{
    if (QByteArrayView(bytes).isValidUtf8() && !bytes.contains('\0'))
        return bytes;
    QString decoded = QString::fromUtf8(bytes);
    decoded.replace(QChar(u'\0'), QChar::ReplacementCharacter);
    return decoded.toUtf8();
}

} // namespace

// The parser takes time in the square of a line's length; folding long lines (which the parser
// unfolds again) keeps it linear. The text kept for writing back stays as it was read.
QByteArray foldedForParsing(const QByteArray &input)
{
    const QByteArray bytes = withoutBadBytes(input);
    constexpr qsizetype Longest = 4096;
    qsizetype longest = 0;
    for (qsizetype start = 0; start < bytes.size() && longest <= Longest;) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    if (longest <= Longest)
        return bytes;
    QByteArray folded;
    folded.reserve(bytes.size() + bytes.size() / Longest * 3 + 3);
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const bool crlf = end > start && bytes.at(end - 1) == '\r';
        const qsizetype contentEnd = crlf ? end - 1 : end;
        for (qsizetype at = start; at < contentEnd; at += Longest) {
            if (at > start)
                folded += crlf ? "\r\n " : "\n ";
            folded += QByteArrayView(bytes).sliced(at, std::min(Longest, contentEnd - at));
        }
        folded += QByteArrayView(bytes).sliced(contentEnd, std::min(bytes.size(), end + 1) - contentEnd);
        start = end + 1;
    }
    return folded;
}

namespace {

// What the parser is given of a text, in the measures that its time grows with: how deep the
// BEGIN lines nest, and the length and the parameters of its content lines, counted over content
// lines as the parser unfolds them (a name or a parameter a fold splits still counts). The
// parser takes time in the square of one property's parameters, so they are counted before it
// sees them. The parser makes a property of each date of a list, which then costs as a line.
struct TextShape {
    int deepest = 0;
    qsizetype longestLine = 0;
    // Of one property, and of one top-level component with its alarms and observances.
    qsizetype mostLineParameters = 0;
    qsizetype mostComponentParameters = 0;
    // The lines of one top-level component, with the dates of its lists beyond the first.
    qsizetype mostComponentLines = 0;
};

TextShape shapeOf(const QByteArray &bytes)
{
    // A name longer than this is neither BEGIN nor END.
    constexpr qsizetype LongestName = 64;
    const char *const data = bytes.constData();
    const qsizetype size = bytes.size();
    TextShape shape;
    int depth = 0;
    QByteArray name;
    bool named = false;
    // Of the content line so far: whether its name and parameters are over (at a colon outside
    // quotes), whether a quote is open, its parameters, and those counted within quotes, which
    // count too when a quote is never closed.
    bool inValue = false;
    bool quoted = false;
    qsizetype parameters = 0;
    qsizetype quotedSeparators = 0;
    qsizetype lineBytes = 0;
    // Whether the line is a list of dates, and its dates beyond the first.
    bool dates = false;
    qsizetype moreDates = 0;
    qsizetype componentParameters = 0;
    qsizetype componentLines = 0;
    const auto finish = [&] {
        const QByteArray word = name.trimmed().toUpper();
        if (word == "BEGIN") {
            shape.deepest = std::max(shape.deepest, ++depth);
            // An item, or a calendar's own properties: each counted alone.
            if (depth <= 2) {
                componentParameters = 0;
                componentLines = 0;
            }
        } else if (word == "END" && depth > 0) {
            --depth;
        }
        const qsizetype lineParameters = parameters + (quoted ? quotedSeparators : 0);
        componentParameters += lineParameters;
        shape.mostLineParameters = std::max(shape.mostLineParameters, lineParameters);
        shape.mostComponentParameters = std::max(shape.mostComponentParameters, componentParameters);
        componentLines += 1 + moreDates;
        shape.mostComponentLines = std::max(shape.mostComponentLines, componentLines);
        shape.longestLine = std::max(shape.longestLine, lineBytes);
        name.clear();
        named = false;
        inValue = false;
        quoted = false;
        parameters = 0;
        quotedSeparators = 0;
        lineBytes = 0;
        dates = false;
        moreDates = 0;
    };
    bool first = true;
    for (qsizetype at = 0; at < size;) {
        const void *found = std::memchr(data + at, '\n', size_t(size - at));
        const qsizetype end = found ? static_cast<const char *>(found) - data : size;
        qsizetype from = at;
        qsizetype to = end > at && data[end - 1] == '\r' ? end - 1 : end;
        const bool continuation = !first && to > from && (data[from] == ' ' || data[from] == '\t');
        if (!continuation) {
            if (!first)
                finish();
        } else {
            ++from;
        }
        first = false;
        lineBytes += to - from;
        qsizetype value = from;
        for (qsizetype i = from; i < to && !inValue; ++i) {
            const char c = data[i];
            if (!named) {
                if (c == ';' || c == ':')
                    named = true;
                else if (name.size() < LongestName)
                    name += c;
            }
            if (c == '"')
                quoted = !quoted;
            else if (c == ';')
                ++(quoted ? quotedSeparators : parameters);
            else if (c == ':' && !quoted) {
                inValue = true;
                value = i + 1;
                const QByteArray word = name.trimmed().toUpper();
                dates = word == "EXDATE" || word == "RDATE";
            }
        }
        if (dates)
            moreDates += std::count(data + value, data + to, ',');
        at = end + 1;
    }
    if (!first)
        finish();
    return shape;
}

} // namespace

std::optional<Refusal> refusalOf(const QByteArray &bytes)
{
    using Document = ICalendarDocument;
    const TextShape shape = shapeOf(bytes);
    if (shape.deepest > Document::MaximumNesting)
        return Refusal { tooDeepReason(), Document::ReadError::TooDeep };
    if (shape.longestLine > Document::MaximumLineBytes)
        return Refusal { tr("One of its lines is longer than %1 MB.").arg(Document::MaximumLineBytes / (1024 * 1024)),
            Document::ReadError::TooLarge };
    if (shape.mostLineParameters > Document::MaximumLineParameters)
        return Refusal { tr("One of its lines holds more than %1 parameters.").arg(Document::MaximumLineParameters),
            Document::ReadError::TooLarge };
    if (shape.mostComponentLines > Document::MaximumComponentLines)
        return Refusal {
            tr("One of its components holds more than %1 lines and dates.").arg(Document::MaximumComponentLines),
            Document::ReadError::TooLarge
        };
    if (shape.mostComponentParameters > Document::MaximumComponentParameters)
        return Refusal {
            tr("One of its components holds more than %1 parameters.").arg(Document::MaximumComponentParameters),
            Document::ReadError::TooLarge
        };
    return std::nullopt;
}

QString tooDeepReason()
{
    return tr("Its components nest more than %1 deep.").arg(ICalendarDocument::MaximumNesting);
}

// Levels of the parsed tree, the root being one; walked without recursion.
int depthOf(icalcomponent *top)
{
    int deepest = 0;
    std::vector<std::pair<icalcomponent *, int>> open { { top, 1 } };
    while (!open.empty()) {
        const auto [component, depth] = open.back();
        open.pop_back();
        deepest = std::max(deepest, depth);
        for (icalcomponent *c = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
            open.emplace_back(c, depth + 1);
    }
    return deepest;
}

// Frees a tree of any depth: libical's own free recurses a stack frame a level.
void freeFlat(icalcomponent *top)
{
    std::vector<icalcomponent *> open { top };
    while (!open.empty()) {
        icalcomponent *component = open.back();
        if (icalcomponent *child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT)) {
            icalcomponent_remove_component(component, child);
            open.push_back(child);
        } else {
            icalcomponent_free(component);
            open.pop_back();
        }
    }
}

} // namespace ICalendarReadBounds
