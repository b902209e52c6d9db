/*
 * Splits the text of an iCalendar file into objects, components and content lines with their own
 * bytes, and writes an edited component back reusing as many of those bytes as still hold. Names,
 * kinds and values are always taken from an unfolded copy of a line, while what goes out again is
 * the physical text. read() builds the full model; extentsOf() scans the same text for the places
 * of components only. render() merges three inputs: libical's tree now, libical's tree as first
 * parsed, and the lines read. renderNew() serves components that have no lines to reuse.
 */
#include "platform/calendar/ICalendarSourceText.h"

#include <QHash>
#include <QSet>

#include <libical/ical.h>

#include <algorithm>
#include <cstring>

namespace {

// Lines longer than this many octets are folded (RFC 5545, 3.1).
constexpr qsizetype FoldLength = 75;

// `bytes` is what can be written back, folds and line ends included; `unfolded` is only for
// looking at the name and value.
struct ContentLine {
    QByteArray bytes;
    QByteArray unfolded;
};

// Takes off one LF and then one CR, so CRLF, LF and a last line ending in a bare CR all lose their
// end.
QByteArray withoutLineEnd(QByteArray physical)
{
    if (physical.endsWith('\n'))
        physical.chop(1);
    if (physical.endsWith('\r'))
        physical.chop(1);
    return physical;
}

// Joining the `bytes` of the result gives the input again. Blank lines become entries with an
// empty `unfolded`. A blank or tab at the very start of the text continues nothing, so that line
// stands as one of its own.
QList<ContentLine> contentLines(const QByteArray &bytes)
{
    QList<ContentLine> lines;
    qsizetype position = 0;
    while (position < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', position);
        const qsizetype end = newline < 0 ? bytes.size() : newline + 1;
        const QByteArray physical = bytes.mid(position, end - position);
        const bool continuation = !lines.isEmpty() && (physical.startsWith(' ') || physical.startsWith('\t'));
        if (continuation) {
            lines.last().bytes += physical;
            // Only the one blank or tab that marks the fold goes; further blanks are content.
            // "SUMMARY:ab" continued by two blanks and "cd" reads "SUMMARY:ab cd".
            lines.last().unfolded += withoutLineEnd(physical).mid(1);
        } else {
            lines.append({ physical, withoutLineEnd(physical) });
        }
        position = end;
    }
    return lines;
}

// Where the value starts: the first colon outside a quoted parameter value.
qsizetype valueColon(QByteArrayView line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == '"')
            quoted = !quoted;
        else if (line.at(i) == ':' && !quoted)
            return i;
    }
    // Also reached when a quote is left open before the colon. Callers have to tell -1 from a
    // position before slicing.
    return -1;
}

// Quotes need no care here, as the name ends before any parameter can start. A line with neither
// ';' nor ':' is its own name.
QByteArray nameOf(const QByteArray &unfolded)
{
    qsizetype end = 0;
    while (end < unfolded.size() && unfolded.at(end) != ';' && unfolded.at(end) != ':')
        ++end;
    return unfolded.left(end).trimmed().toUpper();
}

// A line without a colon and a line with nothing after it both give an empty value.
QByteArray valueOf(QByteArrayView unfolded)
{
    const qsizetype colon = valueColon(unfolded);
    return colon < 0 ? QByteArray() : unfolded.sliced(colon + 1).toByteArray();
}

// The result is trimmed and in upper case, so kinds can be compared with ==: "begin: vevent" gives
// "VEVENT". Without a colon the kind is empty.
QByteArray boundKind(QByteArrayView unfolded)
{
    const qsizetype colon = valueColon(unfolded);
    const QByteArrayView kind = colon < 0 ? QByteArrayView() : unfolded.sliced(colon + 1).trimmed();
    // The kinds of nearly every file, shared rather than made for each component.
    static const QByteArray known[]
        = { "VEVENT", "VTODO", "VALARM", "VTIMEZONE", "STANDARD", "DAYLIGHT", "VCALENDAR", "VJOURNAL", "VFREEBUSY" };
    for (const QByteArray &name : known)
        if (kind.compare(name, Qt::CaseInsensitive) == 0)
            return name;
    return kind.toByteArray().toUpper();
}

// Content lines come out joined by a single LF with none at the end. Since the separator is only
// added once there is text, blank lines at the start vanish.
QByteArray unfold(const QByteArray &text)
{
    QByteArray result;
    result.reserve(text.size());
    for (const ContentLine &line : contentLines(text)) {
        if (!result.isEmpty())
            result += '\n';
        result += line.unfolded;
    }
    return result;
}

// A continuation line's leading blank counts towards its length, so it carries one octet less. A
// line of 160 octets goes out as 75, then a blank and 74, then a blank and 11; one of exactly 75
// is not folded.
QByteArray fold(const QByteArray &line, const QByteArray &lineEnd)
{
    QByteArray out;
    qsizetype position = 0;
    bool first = true;
    for (;;) {
        const qsizetype room = first ? FoldLength : FoldLength - 1;
        if (!first)
            out += ' ';
        if (line.size() - position <= room) {
            out += line.mid(position);
            out += lineEnd;
            return out;
        }
        // More than `room` octets are left at this point, so `cut` is a valid index. Stepping back
        // stops one octet after `position`, so that each round moves on even through bytes that
        // all look like the inside of a sequence.
        qsizetype cut = position + room;
        // Never inside a UTF-8 sequence.
        while (cut > position + 1 && (uchar(line.at(cut)) & 0xC0) == 0x80)
            --cut;
        out += line.mid(position, cut - position);
        out += lineEnd;
        position = cut;
        first = false;
    }
}

// Takes over a buffer from one of libical's `_r` functions, which the caller must free. The bytes
// are copied first, and null gives an empty array.
QByteArray takeString(char *text)
{
    const QByteArray bytes(text ? text : "");
    icalmemory_free_buffer(text);
    return bytes;
}

// One property as libical writes it, unfolded, without its line end.
QByteArray written(icalproperty *property)
{
    return unfold(takeString(icalproperty_as_ical_string_r(property)));
}

// The parameters of a written property, in no particular order.
QList<QByteArray> parametersOf(const QByteArray &line)
{
    const qsizetype colon = valueColon(line);
    const QByteArray head = colon < 0 ? line : line.left(colon);
    QList<QByteArray> parameters;
    bool quoted = false;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= head.size(); ++i) {
        // A ';' is imagined after the end, so that the last parameter is closed by the same branch
        // as the others.
        const char c = i < head.size() ? head.at(i) : ';';
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            // `start` is still -1 at the first ';', which ends the property name and not a
            // parameter.
            if (start >= 0) {
                QByteArray parameter = head.mid(start, i - start);
                const qsizetype equals = parameter.indexOf('=');
                // Parameter names compare without regard to case, their values exactly.
                parameters.append(parameter.left(equals).toUpper() + parameter.mid(equals));
            }
            start = i + 1;
        }
    }
    // Sorted so that two lists compare equal whatever the order: ";ROLE=CHAIR;cn=A" and
    // ";CN=A;ROLE=CHAIR" are the same parameters.
    std::sort(parameters.begin(), parameters.end());
    return parameters;
}

// The prefix of the properties libical adds itself, such as X-LIC-ERROR. The name must be in upper
// case already.
bool isNote(const QByteArray &name)
{
    return name.startsWith("X-LIC-");
}

} // namespace

// One pass over the content lines, each of which lands in exactly one place: an opening, a gap, a
// closing or a component. Writing these in order repeats the file. Empty input gives one bare
// object without components.
std::optional<ICalendarSourceText> ICalendarSourceText::read(const QByteArray &bytes)
{
    ICalendarSourceText text;
    const qsizetype firstNewline = bytes.indexOf('\n');
    // A text without any LF counts as CRLF.
    text.m_lineEnd = firstNewline >= 0 && (firstNewline == 0 || bytes.at(firstNewline - 1) != '\r') ? "\n" : "\r\n";
    const QList<ContentLine> lines = contentLines(bytes);
    const qsizetype count = lines.size();

    // A file of bare components has no calendar around them.
    bool inCalendar = false;
    for (const ContentLine &line : lines) {
        if (nameOf(line.unfolded) == "BEGIN") {
            // The first BEGIN line settles how the whole text is read: as calendars, or as one
            // object of bare components.
            inCalendar = boundKind(line.unfolded) == "VCALENDAR";
            break;
        }
    }
    qsizetype i = 0;
    // Text that goes where the next component or bound of the object says: the opening until
    // its first component, then the gap after its last.
    Object object;
    // Points into `object`, so it is set anew whenever `gaps` grows or `object` is replaced;
    // either would leave the old pointer dangling.
    QByteArray *gap = &object.opening;
    const auto openObject = [&] {
        // Up to and with the calendar's BEGIN line.
        while (i < count) {
            *gap += lines.at(i).bytes;
            const bool opens = nameOf(lines.at(i).unfolded) == "BEGIN";
            ++i;
            if (opens)
                break;
        }
    };
    if (inCalendar)
        openObject();
    // A calendar must reach its END line, while bare components have nothing to close.
    bool closed = !inCalendar;
    while (i < count) {
        const ContentLine &line = lines.at(i);
        const QByteArray name = nameOf(line.unfolded);
        if (inCalendar && name == "END") {
            if (boundKind(line.unfolded) != "VCALENDAR")
                return std::nullopt;
            // Its END line, and what stands between it and the next calendar of the file.
            for (; i < count; ++i) {
                const ContentLine &after = lines.at(i);
                if (!object.closing.isEmpty() && nameOf(after.unfolded) == "BEGIN"
                    && boundKind(after.unfolded) == "VCALENDAR")
                    break;
                // Only another BEGIN:VCALENDAR ends the closing. A bare component standing between
                // two calendars is therefore kept as text here and does not show up in
                // components().
                object.closing += after.bytes;
            }
            text.m_objects.append(std::exchange(object, Object {}));
            // The next object's components start where the list ends now: after a calendar of
            // three, `first` is 3.
            object.first = int(text.m_components.size());
            gap = &object.opening;
            closed = i == count;
            if (!closed)
                openObject();
            continue;
        }
        // Calendar properties and blank lines between components go into the gap. In a text of
        // bare components so does a stray END line, which is an error only inside a calendar.
        if (name != "BEGIN") {
            *gap += line.bytes;
            ++i;
            continue;
        }
        Component component;
        component.kind = boundKind(line.unfolded);
        component.lines.append({ line.bytes, "BEGIN" });
        ++i;
        bool ended = false;
        while (i < count && !ended) {
            const ContentLine &inner = lines.at(i);
            const QByteArray innerName = nameOf(inner.unfolded);
            if (innerName == "BEGIN") {
                // The nested block is taken whole, with deeper ones inside it, so that its
                // properties are not mistaken for the component's own; an alarm's UID never
                // becomes the component's.
                Line nested { {}, "BEGIN" };
                // The kinds still open, innermost last. An END must name the last one, so crossed
                // pairs are refused.
                QList<QByteArray> open;
                do {
                    const QByteArray kind = boundKind(lines.at(i).unfolded);
                    const QByteArray lineName = nameOf(lines.at(i).unfolded);
                    if (lineName == "BEGIN") {
                        open.append(kind);
                    } else if (lineName == "END") {
                        if (open.isEmpty() || open.last() != kind)
                            return std::nullopt;
                        open.removeLast();
                    }
                    nested.bytes += lines.at(i).bytes;
                    ++i;
                } while (i < count && !open.isEmpty());
                if (!open.isEmpty())
                    return std::nullopt;
                component.lines.append(nested);
                continue;
            }
            if (innerName == "END") {
                if (boundKind(inner.unfolded) != component.kind)
                    return std::nullopt;
                ended = true;
            } else if (innerName == "UID" && component.uid.isEmpty()) {
                // The first UID that is not empty counts; later ones stay as plain lines.
                component.uid = valueOf(inner.unfolded);
            }
            component.lines.append({ inner.bytes, innerName });
            ++i;
        }
        if (!ended)
            return std::nullopt;
        text.m_components.append(component);
        ++object.count;
        // Each component gets its gap even when nothing follows it, which keeps `gaps` as long as
        // `count`.
        object.gaps.append(QByteArray());
        gap = &object.gaps.last();
    }
    if (!closed)
        return std::nullopt;
    // A bare object has an empty closing; text after its last component is in the last gap.
    if (!inCalendar)
        text.m_objects.append(object);
    return text;
}

namespace {

// The fallback serves text with no LF in it, such as an empty closing or a component whose only
// line ends the file.
QByteArray endOfFirstLine(const QByteArray &bytes, const QByteArray &fallback)
{
    const qsizetype newline = bytes.indexOf('\n');
    if (newline < 0)
        return fallback;
    return newline > 0 && bytes.at(newline - 1) == '\r' ? QByteArray("\r\n") : QByteArray("\n");
}

} // namespace

QByteArray ICalendarSourceText::lineEndOf(const Component &component) const
{
    return component.lines.isEmpty() ? m_lineEnd : endOfFirstLine(component.lines.first().bytes, m_lineEnd);
}

QByteArray ICalendarSourceText::lineEndOfNew() const
{
    // With bare components the closing is empty, so this comes to the line end of the file.
    return m_objects.isEmpty() ? m_lineEnd : endOfFirstLine(m_objects.last().closing, m_lineEnd);
}

// Finds components by counting BEGIN and END depth. Unlike read(), it does not compare the kinds
// of a pair and refuses nothing: a component still open at the end of the text is just not in the
// result.
QList<ICalendarSourceText::Extent> ICalendarSourceText::extentsOf(
    const QByteArray &bytes, QList<qsizetype> *objectStarts)
{
    QList<Extent> found;
    int object = -1;
    const char *const data = bytes.constData();
    const qsizetype size = bytes.size();
    // The depth components of the file stand at: inside a calendar, or bare.
    int depth = 0;
    // 0 while outside everything, 2 inside a calendar, 1 for a bare component. It is chosen afresh
    // each time the depth leaves 0, so calendars and bare components may follow each other in one
    // text.
    int componentDepth = 0;
    Extent current;
    bool open = false;
    // The content line being read: where it starts, and its unfolded text so far (its name and,
    // for the lines looked at, its value), which is copied only when the line is folded.
    qsizetype lineBegin = 0;
    QByteArrayView first;
    QByteArray line;
    bool folded = false;
    // At most this many octets of a content line are kept for inspection, so a huge value is not
    // copied. Offsets and line counts do not depend on it, but a UID reaching past it is cut.
    constexpr qsizetype Kept = 1024;
    // Handles one finished content line. `lineEnd` is where the next one starts, so an extent
    // includes the line end of its END line.
    const auto take = [&](qsizetype lineEnd) {
        const QByteArrayView text = folded ? QByteArrayView(line) : first;
        qsizetype nameEnd = 0;
        while (nameEnd < text.size() && text.at(nameEnd) != ';' && text.at(nameEnd) != ':')
            ++nameEnd;
        const QByteArrayView name = text.first(nameEnd).trimmed();
        if (name.compare("BEGIN", Qt::CaseInsensitive) == 0) {
            const QByteArray kind = boundKind(text);
            ++depth;
            if (componentDepth == 0)
                componentDepth = kind == "VCALENDAR" ? 2 : 1;
            if (depth == 1 && componentDepth == 2) {
                ++object;
                if (objectStarts)
                    objectStarts->append(object == 0 ? 0 : lineBegin);
            }
            if (depth == componentDepth) {
                current = Extent { lineBegin, lineEnd, kind, {}, 0, 0, componentDepth == 2 ? object : -1 };
                open = true;
            } else if (open && depth > componentDepth) {
                // Components at any depth below count, not only direct children.
                ++current.nested;
            }
        } else if (name.compare("END", Qt::CaseInsensitive) == 0) {
            if (open && depth == componentDepth) {
                current.end = lineEnd;
                found.append(std::move(current));
                open = false;
            }
            // The test for a depth above 0 keeps a stray END from driving the count negative.
            if (depth > 0 && --depth == 0)
                componentDepth = 0;
        } else if (open && depth == componentDepth && current.uid.isEmpty()
            && name.compare("UID", Qt::CaseInsensitive) == 0) {
            current.uid = valueOf(text);
        }
        // The BEGIN line has set `open` by now and the END line has cleared it, so BEGIN, UID,
        // SUMMARY, END counts 3. Lines of nested components count too.
        if (open)
            ++current.lines;
    };
    bool atFirst = true;
    for (qsizetype at = 0; at < size;) {
        const void *newline = std::memchr(data + at, '\n', size_t(size - at));
        const qsizetype end = newline ? static_cast<const char *>(newline) - data + 1 : size;
        qsizetype contentEnd = end;
        if (contentEnd > at && data[contentEnd - 1] == '\n')
            --contentEnd;
        if (contentEnd > at && data[contentEnd - 1] == '\r')
            --contentEnd;
        const bool continuation = !atFirst && (data[at] == ' ' || data[at] == '\t');
        if (!continuation) {
            // A content line is known to be complete only when the next one begins. This must come
            // before `lineBegin` and `first` are set, which take() still reads for the old line.
            if (!atFirst)
                take(at);
            lineBegin = at;
            first = QByteArrayView(data + at, std::min(contentEnd - at, Kept));
            folded = false;
        } else if ((folded ? line.size() : first.size()) < Kept && contentEnd > at + 1) {
            // The first fold turns the view into a copy that can grow; unfolded lines stay views
            // into `bytes`.
            if (!folded) {
                line = first.toByteArray();
                folded = true;
            }
            line += QByteArrayView(data + at + 1, std::min(contentEnd - at - 1, Kept - line.size()));
        }
        atFirst = false;
        at = end;
    }
    // No line follows the last one to finish it.
    if (!atFirst)
        take(size);
    return found;
}

// The identifier goes in as given, neither escaped nor folded, so it must already be a fit
// property value without line breaks.
ICalendarSourceText ICalendarSourceText::emptyCalendar(const QByteArray &productIdentifier)
{
    ICalendarSourceText text;
    Object object;
    object.opening = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:" + productIdentifier + "\r\n";
    object.closing = "END:VCALENDAR\r\n";
    text.m_objects.append(object);
    return text;
}

// What changed is found by comparing libical's writing of `current` with its writing of
// `pristine`, not with the text read. Where libical merely spells a property differently from the
// file, both sides agree and the file's line stays.
QByteArray ICalendarSourceText::render(
    icalcomponent_impl *current, icalcomponent_impl *pristine, const Component &text, const QByteArray &lineEnd)
{
    struct Values {
        QList<QByteArray> current;
        QList<QByteArray> pristine;
    };
    QHash<QByteArray, Values> byName;
    // The hash has no order, so this keeps the order in which names first appear, for writing new
    // properties.
    QList<QByteArray> order;
    auto collect = [&](icalcomponent *component, bool isCurrent) {
        for (icalproperty *p = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY)) {
            const QByteArray name = QByteArray(icalproperty_get_property_name(p)).toUpper();
            if (!byName.contains(name))
                order.append(name);
            (isCurrent ? byName[name].current : byName[name].pristine).append(written(p));
        }
    };
    collect(current, true);
    collect(pristine, false);
    auto nestedOf = [](icalcomponent *component) {
        QList<icalcomponent *> nested;
        for (icalcomponent *c = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
            nested.append(c);
        return nested;
    };
    const QList<icalcomponent *> currentNested = nestedOf(current);
    const QList<icalcomponent *> pristineNested = nestedOf(pristine);
    // Nested components are compared by number and then place by place, so a changed order counts
    // as a change too. One difference has all of them written anew.
    bool nestedChanged = currentNested.size() != pristineNested.size();
    for (qsizetype i = 0; !nestedChanged && i < currentNested.size(); ++i) {
        nestedChanged = takeString(icalcomponent_as_ical_string_r(currentNested.at(i)))
            != takeString(icalcomponent_as_ical_string_r(pristineNested.at(i)));
    }

    QHash<QByteArray, int> readCount;
    QHash<QByteArray, qsizetype> lastRead;
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        const QByteArray &name = text.lines.at(i).name;
        if (name != "BEGIN" && name != "END") {
            // Lines and parsed properties need not match in number. One EXDATE line with two dates
            // is one line here but two pristine values, so neither Extend nor Value can apply and
            // a change rewrites it.
            ++readCount[name];
            lastRead[name] = i;
        }
    }
    enum class Way { Keep, Extend, Value, Rewrite };
    // Picks the gentlest way that still gives the current values. Two COMMENT lines with a third
    // added are extended; a SUMMARY with new text and the same parameters only changes its value;
    // reordered, removed or reparametrised values are rewritten.
    auto wayOf = [&](const QByteArray &name) {
        const auto found = byName.constFind(name);
        if (found == byName.cend() || found->current == found->pristine || isNote(name))
            return Way::Keep;
        const Values &values = *found;
        const int read = readCount.value(name);
        if (!values.pristine.isEmpty() && read == values.pristine.size()
            && values.current.size() > values.pristine.size()
            && values.current.mid(0, values.pristine.size()) == values.pristine)
            return Way::Extend;
        if (read == 1 && values.pristine.size() == 1 && values.current.size() == 1
            && parametersOf(values.pristine.first()) == parametersOf(values.current.first()))
            return Way::Value;
        return Way::Rewrite;
    };

    QByteArray out;
    QSet<QByteArray> rewritten;
    bool addedWritten = false;
    bool nestedWritten = false;
    // Writes changed properties that have no line in the text. It is called at each nested block
    // and at END, and the flag lets only the first call write.
    auto writeAdded = [&] {
        if (std::exchange(addedWritten, true))
            return;
        for (const QByteArray &name : std::as_const(order)) {
            if (readCount.value(name) == 0 && wayOf(name) != Way::Keep) {
                for (const QByteArray &value : byName.value(name).current)
                    out += fold(value, lineEnd);
            }
        }
    };
    auto writeNested = [&] {
        if (std::exchange(nestedWritten, true))
            return;
        for (icalcomponent *nested : currentNested)
            out += renderNew(nested, lineEnd);
    };
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        const Line &line = text.lines.at(i);
        // The component's own BEGIN line is copied here, since the next test would take it for a
        // nested block.
        if (i == 0) {
            out += line.bytes;
            continue;
        }
        if (line.name == "BEGIN" || line.name == "END") {
            // Added properties go out before nested components. When the text has no nested block,
            // both are written just before END, which is how a first alarm gets in.
            writeAdded();
            if (nestedChanged)
                writeNested();
            // Once the nested components are written anew, their old blocks are left out.
            if (line.name == "END" || !nestedChanged)
                out += line.bytes;
            continue;
        }
        const Values values = byName.value(line.name);
        switch (wayOf(line.name)) {
        case Way::Keep:
            out += line.bytes;
            break;
        case Way::Extend:
            out += line.bytes;
            // Added values wait for the last line of that name, since lines of one property may
            // stand apart.
            if (lastRead.value(line.name) == i) {
                for (const QByteArray &value : values.current.mid(values.pristine.size()))
                    out += fold(value, lineEnd);
            }
            break;
        case Way::Value: {
            // The name and parameters as read; the value as it is now.
            const QByteArray read = unfold(line.bytes);
            const QByteArray &now = values.current.first();
            const QByteArray value = now.mid(valueColon(now));
            // libical may read a value one way and write it another (the escapes of X-
            // properties): a value that reads as it was written keeps its lines.
            if (value == read.mid(valueColon(read)))
                out += line.bytes;
            else
                out += fold(read.left(valueColon(read)) + value, lineEnd);
            break;
        }
        case Way::Rewrite:
            // All current values go where the property first stood, and its other lines are
            // dropped. With no current value left, nothing is written, which is how a property is
            // removed.
            if (rewritten.contains(line.name))
                break;
            rewritten.insert(line.name);
            for (const QByteArray &value : values.current)
                out += fold(value, lineEnd);
            break;
        }
    }
    return out;
}

QByteArray ICalendarSourceText::renderNew(icalcomponent_impl *component, const QByteArray &lineEnd)
{
    QByteArray out;
    // Unfolded before it is filtered, so that a note folded over several lines is dropped whole
    // and the rest can be folded with the line end asked for.
    const QByteArray text = unfold(takeString(icalcomponent_as_ical_string_r(component)));
    for (const QByteArray &line : text.split('\n')) {
        if (!line.isEmpty() && !isNote(nameOf(line)))
            out += fold(line, lineEnd);
    }
    return out;
}

ICalendarSourceText::Component ICalendarSourceText::withLineEnds(Component text, const QByteArray &lineEnd)
{
    for (Line &line : text.lines) {
        // All ends become LF first; otherwise the second step would turn CRLF into CR CR LF. Folds
        // stay where they are, also inside nested blocks.
        line.bytes.replace("\r\n", "\n");
        if (lineEnd != "\n")
            line.bytes.replace("\n", lineEnd);
    }
    return text;
}
