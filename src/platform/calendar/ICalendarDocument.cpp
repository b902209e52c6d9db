/*
 * Reads, edits and writes iCalendar data so that components left unedited come out with the bytes
 * they were read with. Two views stand side by side: the libical tree, which queries and edits
 * work on, and the text, tied to it by `slots` (components in file order) and `sources` (a
 * component's lines and a hash). parse() builds both, and serialize() compares hashes to choose
 * between old lines and new ones. When the views do not pair up, the text is given up and libical
 * writes the tree. parseExcerpt() does this for chosen items, and splicedInto() puts them back
 * among the other bytes. Components are plain pointers owned by the root, so they leave through
 * drop(), which mends slots and sources too.
 */
#include "platform/calendar/ICalendarDocument.h"

#include "platform/Clock.h"
#include "platform/calendar/ICalendarDocumentImpl.h"
#include "platform/calendar/ICalendarReadBounds.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <vector>

using namespace ICalendarFields;
using namespace ICalendarReadRefusals;

namespace {

using ICalendarReadBounds::depthOf;
using ICalendarReadBounds::foldedForParsing;
using ICalendarReadBounds::freeFlat;

// Given both to the tree and to the empty text of a new document, so that its two views name the
// same product.
const char *const ProductIdentifier = "-//Vorlo//Vorlo Calendar Store//EN";

} // namespace

namespace ICalendarReadRefusals {

// A free function has no translation context of its own, so the class name is passed as one.
// Changing that string would cut these texts off from their translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("ICalendarDocument", text);
}

// The summary is the same for any refusal; what sets one apart is the reason and the code, which
// travels as an int within the Format domain.
Error refusal(const QString &reason, ICalendarDocument::ReadError code)
{
    return Error::make(ErrorDomain::Format, int(code), tr("The calendar file could not be read."), reason);
}

Error tooDeep()
{
    return refusal(ICalendarReadBounds::tooDeepReason(), ICalendarDocument::ReadError::TooDeep);
}

// Judges the raw bytes, so parse() can call it before libical has built anything. No value means
// that reading may go on.
std::optional<Error> refusalOfShape(const QByteArray &bytes)
{
    if (const std::optional<ICalendarReadBounds::Refusal> refused = ICalendarReadBounds::refusalOf(bytes))
        return refusal(refused->reason, refused->code);
    return std::nullopt;
}

} // namespace ICalendarReadRefusals

// `component` must be a child of the root. The pointer is dead afterwards, so callers that go
// through several components work from a list taken beforehand.
void ICalendarDocument::Impl::drop(icalcomponent *component)
{
    // Detached before it is freed, otherwise the root would keep a pointer to freed memory.
    icalcomponent_remove_component(root.get(), component);
    sources.erase(component);
    // The slot is emptied, not removed: write() and splicedInto() find components by position, and
    // a shorter list would shift the ones behind it onto the wrong place in the text.
    if (const qsizetype slot = slots.indexOf(component); slot >= 0)
        slots[slot] = nullptr;
    icalcomponent_free(component);
}

// Pairs the components of the text with those of the tree purely by position, so it must run once
// the tree has its final order. A difference in number or kind gives up the text, and serialize()
// then falls back to libical's own writing. The members are set at the end, after the whole
// pairing has held.
void ICalendarDocument::Impl::keepText(const QByteArray &bytes)
{
    std::optional<ICalendarSourceText> read = ICalendarSourceText::read(bytes);
    const QList<icalcomponent *> all = children(ICAL_ANY_COMPONENT);
    if (!read || read->components().size() != all.size()) {
        // The reset matters for the wrapper made in parse(), which starts with the text of an
        // empty calendar; keeping that would write a calendar that does not match the tree.
        text.reset();
        return;
    }
    std::unordered_map<icalcomponent *, Source> found;
    for (qsizetype i = 0; i < all.size(); ++i) {
        icalcomponent *component = all.at(i);
        const ICalendarSourceText::Component &part = read->components().at(i);
        const icalcomponent_kind kind = icalcomponent_isa(component);
        // libical has one kind for any X- component, so its name cannot be compared with the one
        // in the text; such a component is accepted by its position.
        const bool known = kind != ICAL_X_COMPONENT && kind != ICAL_NO_COMPONENT;
        if (known && QByteArray(icalcomponent_kind_to_string(kind)) != part.kind) {
            text.reset();
            return;
        }
        // The hash is of the component as written() gives it now, not of the file's bytes.
        // rendered() hashes the same form later, so differences in folding or line ends do not
        // count as edits.
        found.emplace(component, Source { part, qHash(written(component)) });
    }
    text = std::move(read);
    slots = all;
    sources = std::move(found);
}

// Needs `text` to be set. There are three outcomes: a component without source lines is written as
// new, one whose hash still matches repeats its lines byte for byte, and an edited one is rendered
// against the state it was read in.
QByteArray ICalendarDocument::Impl::rendered(icalcomponent *component) const
{
    const auto found = sources.find(component);
    if (found == sources.end())
        return ICalendarSourceText::renderNew(component, text->lineEndOfNew());
    const QByteArray now = written(component);
    const Source &source = found->second;
    if (qHash(now) == source.fingerprint) {
        QByteArray bytes;
        for (const ICalendarSourceText::Line &line : source.text.lines)
            bytes += line.bytes;
        return bytes;
    }
    QByteArray read;
    for (const ICalendarSourceText::Line &line : source.text.lines)
        read += line.bytes;
    // The lines are parsed again to get the component as it was before the edits, since the tree
    // holds just the edited one. They are folded the same way as in parse(), so that both readings
    // are comparable.
    ComponentPtr pristine(icalparser_parse_string(foldedForParsing(read).constData()));
    const QByteArray lineEnd = text->lineEndOf(source.text);
    // With nothing to compare against, the component is written anew, though still with the line
    // ends of its old lines.
    if (!pristine)
        return ICalendarSourceText::renderNew(component, lineEnd);
    return ICalendarSourceText::render(component, pristine.get(), source.text, lineEnd);
}

// Needs `text` to be set, as serialize() checks. The text's calendars go out in file order:
// opening, components with the gaps behind them, then the closing.
QByteArray ICalendarDocument::Impl::write() const
{
    const QList<ICalendarSourceText::Object> &objects = text->objects();
    // May hold a null from a dropped component, which does no harm, as the lookups below are made
    // with components from the tree.
    const std::unordered_set<icalcomponent *> read(slots.cbegin(), slots.cend());
    // Components that were not in the file go at the end of the last calendar, in their order.
    QList<icalcomponent *> added;
    for (icalcomponent *component : children(ICAL_ANY_COMPONENT)) {
        if (!read.count(component))
            added.append(component);
    }
    // A calendar of the file whose components were all taken out goes too, unless the file
    // would be left with none.
    QList<bool> kept(objects.size(), false);
    bool anyKept = false;
    for (qsizetype k = 0; k < objects.size(); ++k) {
        const ICalendarSourceText::Object &object = objects.at(k);
        // For example, calendars with 2 and 1 components have slots 0-1 and 2. If slot 2 is null
        // and nothing was added, the second calendar is left out; with an added component it
        // stays, because that is where the addition goes. A calendar that held no components to
        // begin with stays as well.
        bool live = object.count == 0 || (k == objects.size() - 1 && !added.isEmpty());
        for (int j = object.first; !live && j < object.first + object.count; ++j)
            live = slots.at(j) != nullptr;
        kept[k] = live;
        anyKept = anyKept || live;
    }
    // Reached when the last component of the last filled calendar is gone: the first calendar is
    // then written with its opening and closing, so the output is still a calendar.
    if (!anyKept && !kept.isEmpty())
        kept[0] = true;
    QByteArray out;
    for (qsizetype k = 0; k < objects.size(); ++k) {
        if (!kept.at(k))
            continue;
        const ICalendarSourceText::Object &object = objects.at(k);
        out += object.opening;
        for (int j = 0; j < object.count; ++j) {
            if (icalcomponent *component = slots.at(object.first + j))
                out += rendered(component);
            // Written even when the component before it is gone, because this text belongs to the
            // calendar and not to the component.
            out += object.gaps.at(j);
        }
        // The last calendar is kept whenever `added` has entries, so they cannot be lost by the
        // skip above.
        if (k == objects.size() - 1) {
            for (icalcomponent *component : std::as_const(added))
                out += rendered(component);
        }
        out += object.closing;
    }
    return out;
}

// Looks for the detached occurrence of a series by its recurrence id. QDateTime compares moments,
// so an id written in a zone matches the same moment given in UTC.
icalcomponent *ICalendarDocument::Impl::override(const QString &uid, const QDateTime &occurrence) const
{
    for (icalcomponent *c : components(uid, ICAL_VEVENT_COMPONENT)) {
        const QDateTime id = dateTimeOf(c, ICAL_RECURRENCEID_PROPERTY, root.get());
        // The validity test keeps an invalid `occurrence` from matching a component whose own id
        // gives no valid time. The first match wins if there are duplicates.
        if (id.isValid() && id == occurrence)
            return c;
    }
    return nullptr;
}

// Slots and sources start out empty, so whatever is put into a new document counts as added and is
// written before the closing of the empty calendar text.
ICalendarDocument::ICalendarDocument()
    : d(std::make_unique<Impl>())
{
    d->root.reset(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(d->root.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(d->root.get(), icalproperty_new_prodid(ProductIdentifier));
    d->text = ICalendarSourceText::emptyCalendar(ProductIdentifier);
}

ICalendarDocument::ICalendarDocument(std::unique_ptr<Impl> impl)
    : d(std::move(impl))
{
}
// Defaulted here, where Impl is a complete type, which unique_ptr needs in order to delete it.
ICalendarDocument::~ICalendarDocument() = default;
ICalendarDocument::ICalendarDocument(ICalendarDocument &&other) noexcept = default;
// A document that was moved from has a null `d`. The methods use `d` without a check, so it may
// only be assigned to or destroyed.
ICalendarDocument &ICalendarDocument::operator=(ICalendarDocument &&other) noexcept = default;

// Slots and sources are keyed by pointers, and the cloned tree has new ones, so both are rebuilt
// by walking the two trees in step. The excerpt's offsets hold no pointers and are copied as they
// are.
ICalendarDocument ICalendarDocument::clone() const
{
    auto impl = std::make_unique<Impl>();
    impl->root.reset(icalcomponent_new_clone(d->root.get()));
    impl->text = d->text;
    impl->excerpt = d->excerpt;
    // The clone's components stand where the originals do.
    const QList<icalcomponent *> originals = d->children(ICAL_ANY_COMPONENT);
    // The pairing rests on the clone keeping the order of the children.
    const QList<icalcomponent *> copies = impl->children(ICAL_ANY_COMPONENT);
    // Slots emptied by drop() stay null: slots a, null, c with children a, c and copies a', c'
    // become a', null, c'. Components added since the reading have no slot and get none here.
    impl->slots = QList<icalcomponent *>(d->slots.size(), nullptr);
    for (qsizetype i = 0; i < originals.size() && i < copies.size(); ++i) {
        if (const auto found = d->sources.find(originals.at(i)); found != d->sources.end())
            impl->sources.emplace(copies.at(i), found->second);
        if (const qsizetype slot = d->slots.indexOf(originals.at(i)); slot >= 0)
            impl->slots[slot] = copies.at(i);
    }
    return ICalendarDocument(std::move(impl));
}

// Checks the raw bytes first, then parses, then checks the depth of the tree, and only then looks
// at what the root is. A calendar is taken as it is, several are merged into one tree, and a lone
// event or to-do gets a calendar around it.
Result<ICalendarDocument> ICalendarDocument::parse(const QByteArray &bytes)
{
    const Error noData = refusal(tr("It holds no iCalendar data."));
    if (const std::optional<Error> refused = refusalOfShape(bytes))
        return *refused;
    ComponentPtr parsed(icalparser_parse_string(foldedForParsing(bytes).constData()));
    if (!parsed)
        return noData;
    const icalcomponent_kind kind = icalcomponent_isa(parsed.get());
    // Several calendars sit in a root of their own, one level more.
    if (depthOf(parsed.get()) > MaximumNesting + (kind == ICAL_XROOT_COMPONENT ? 1 : 0)) {
        // Released from the pointer first, so that ComponentPtr does not free the same tree a
        // second time.
        freeFlat(parsed.release());
        return tooDeep();
    }
    auto impl = std::make_unique<Impl>();
    if (kind == ICAL_VCALENDAR_COMPONENT) {
        impl->root = std::move(parsed);
    } else if (kind == ICAL_XROOT_COMPONENT) {
        // Several calendars in one file (RFC 5545 allows it): their items are read as one
        // calendar's, and the text keeps each calendar around its own.
        QList<icalcomponent *> calendars;
        // Collected into a list before anything is moved, because libical keeps its place of
        // iteration in the parent, and removing children would disturb it.
        for (icalcomponent *c = icalcomponent_get_first_component(parsed.get(), ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(parsed.get(), ICAL_VCALENDAR_COMPONENT))
            calendars.append(c);
        if (calendars.isEmpty())
            return noData;
        // `parsed` frees its children when it goes out of scope, so the calendars must leave it
        // before one becomes the root of the new document.
        for (icalcomponent *calendar : std::as_const(calendars))
            icalcomponent_remove_component(parsed.get(), calendar);
        // The first calendar's properties become those of the tree. The others' properties are
        // freed with their calendars below and live on in the text alone.
        impl->root.reset(calendars.takeFirst());
        for (icalcomponent *calendar : std::as_const(calendars)) {
            // Taking the first child until none is left appends the items in file order, which
            // keepText() relies on to pair them with the text.
            while (icalcomponent *c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT)) {
                icalcomponent_remove_component(calendar, c);
                icalcomponent_add_component(impl->root.get(), c);
            }
            // It was detached above and is empty now, so nothing else would free it.
            icalcomponent_free(calendar);
        }
    } else if (kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT) {
        // The wrapper supplies the calendar around the item. keepText() replaces its empty text
        // with the bytes read, or drops the text if they do not pair up; in that case serialize()
        // writes the calendar from the tree.
        ICalendarDocument wrapper;
        icalcomponent_add_component(wrapper.d->root.get(), parsed.release());
        wrapper.d->keepText(bytes);
        return wrapper;
    } else {
        return noData;
    }
    // Runs after the merging, since the slots are the children of the finished root.
    impl->keepText(bytes);
    return ICalendarDocument(std::move(impl));
}

namespace {

// A UID as read from its line, compared with what the parser makes of it: without the escapes
// of a text value and the blanks around it.
QByteArray plainUid(const QByteArray &raw)
{
    const QByteArray trimmed = raw.trimmed();
    // Without a backslash there is nothing to undo, which spares most values the copy below.
    if (!trimmed.contains('\\'))
        return trimmed;
    QByteArray plain;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (trimmed.at(i) == '\\' && i + 1 < trimmed.size()) {
            // The escaped character is consumed together with its backslash, in a single pass. Two
            // backslashes followed by n therefore give one backslash and an n, not a line break.
            const char next = trimmed.at(++i);
            plain += next == 'n' || next == 'N' ? '\n' : next;
        } else {
            plain += trimmed.at(i);
        }
    }
    return plain;
}

// Where new components go in a text: the start of its last END:VCALENDAR line from `from` on, or
// its end when there is none.
qsizetype closingOf(const QByteArray &bytes, qsizetype from)
{
    // Upper-cased so that the search ignores case. Positions in `tail` count from `from`, which is
    // added back on return.
    const QByteArray tail = bytes.mid(from).toUpper();
    // The search goes backwards. A match at 0 returns at once, so `at - 1` does not become -1,
    // which lastIndexOf() would count from the end.
    for (qsizetype at = tail.lastIndexOf("END:VCALENDAR"); at >= 0; at = tail.lastIndexOf("END:VCALENDAR", at - 1)) {
        // Only a match at the start of a line counts, so the same words inside a description are
        // passed over. `from` itself is taken to be the start of a line.
        if (at == 0 || tail.at(at - 1) == '\n')
            return from + at;
    }
    return bytes.size();
}

} // namespace

// Parses a shortened text: the time zones, the items with the given uids, and the bytes before the
// first and after the last component. Whenever this cannot be matched with the file beyond doubt,
// the whole file is parsed instead, so callers must ask isExcerpt() what they got.
Result<ICalendarDocument> ICalendarDocument::parseExcerpt(const QByteArray &bytes, const QSet<QString> &uids)
{
    QList<qsizetype> objectStarts;
    const QList<ICalendarSourceText::Extent> extents = ICalendarSourceText::extentsOf(bytes, &objectStarts);
    if (extents.isEmpty())
        return parse(bytes);
    QList<Impl::Excerpt::Object> objects(objectStarts.size());
    for (qsizetype k = 0; k < objects.size(); ++k) {
        objects[k].begin = objectStarts.at(k);
        // A calendar object reaches to the start of the next one and the last to the end of the
        // bytes: starts 0 and 500 in 900 bytes give 0-500 and 500-900.
        objects[k].end = k + 1 < objects.size() ? objectStarts.at(k + 1) : bytes.size();
    }
    QSet<QByteArray> wanted;
    for (const QString &uid : uids)
        wanted.insert(uid.toUtf8());
    // Bytes between components are not copied, not even the ends and beginnings of calendars in
    // the middle. The excerpt of several calendars thus reads as a single one, with the first's
    // head and the last's tail.
    QByteArray text = bytes.left(extents.first().begin);
    QList<QPair<qsizetype, qsizetype>> ranges;
    bool beside = false;
    for (const ICalendarSourceText::Extent &extent : extents) {
        // Tested for components that were not asked for too. One over the limits leaves the answer
        // to parse() of the whole file, so an excerpt does not hide what a full reading would
        // refuse.
        if (extent.lines > MaximumComponentLines || extent.nested > MaximumNestedComponents)
            return parse(bytes);
        const bool item = extent.kind == "VEVENT" || extent.kind == "VTODO";
        // Null when the component lies in no known calendar object; it can still be part of the
        // excerpt, but no object keeps account of it.
        Impl::Excerpt::Object *object
            = extent.object >= 0 && extent.object < objects.size() ? &objects[extent.object] : nullptr;
        if (extent.kind == "VTIMEZONE" || (item && wanted.contains(plainUid(extent.uid)))) {
            text += QByteArrayView(bytes).sliced(extent.begin, extent.end - extent.begin);
            ranges.append({ extent.begin, extent.end });
            // Stores the index into `ranges`, which is also the index into the parsed document's
            // slots. The check after parsing confirms that the two lists are equally long.
            if (object)
                object->slots.append(ranges.size() - 1);
        } else {
            // `beside` speaks of events and to-dos left out, while `whole` is cleared for any
            // component left out. splicedInto() needs the latter so as not to cut a calendar that
            // still holds something unread.
            beside = beside || item;
            if (object)
                object->whole = false;
        }
    }
    text += QByteArrayView(bytes).sliced(extents.last().end);
    Result<ICalendarDocument> parsed = parse(text);
    if (!parsed)
        return parse(bytes);
    Impl &impl = *parsed->d;
    // One slot per range is what lets splicedInto() replace range i by the component in slot i.
    bool matched = impl.text && impl.slots.size() == ranges.size();
    for (qsizetype i = 0; matched && i < impl.slots.size(); ++i) {
        icalcomponent *component = impl.slots.at(i);
        // The uids were compared in raw form above. Here the parser's own reading must agree, or
        // an item nobody asked for would be edited as part of the excerpt.
        matched = !isItem(component) || uids.contains(uidOf(component));
    }
    if (!matched)
        return parse(bytes);
    // The end of the last component is kept as the place from which splicedInto() looks for the
    // closing line of the calendar.
    impl.excerpt = Impl::Excerpt { std::move(ranges), uids, beside, extents.last().end, std::move(objects) };
    return parsed;
}

bool ICalendarDocument::isExcerpt() const
{
    return d->excerpt.has_value();
}

QSet<QString> ICalendarDocument::excerptUids() const
{
    return d->excerpt ? d->excerpt->uids : QSet<QString>();
}

bool ICalendarDocument::hasItemsBesideExcerpt() const
{
    return d->excerpt && d->excerpt->itemsBeside;
}

// `bytes` must be the ones the excerpt was read from, because the ranges are offsets into them.
// What lies outside the ranges is copied through, apart from calendars that end up empty. A
// document that is no excerpt, or has no text, is written whole and `bytes` is not used.
QByteArray ICalendarDocument::splicedInto(const QByteArray &bytes) const
{
    if (!d->excerpt || !d->text)
        return serialize();
    const QList<QPair<qsizetype, qsizetype>> &ranges = d->excerpt->ranges;
    const std::unordered_set<icalcomponent *> read(d->slots.cbegin(), d->slots.cend());
    QList<icalcomponent *> added;
    for (icalcomponent *component : d->children(ICAL_ANY_COMPONENT)) {
        if (!read.count(component))
            added.append(component);
    }
    // A calendar object whose components were all taken out goes too, with its text, unless the
    // file would be left with none (as write() does).
    const QList<Impl::Excerpt::Object> &objects = d->excerpt->objects;
    QList<QPair<qsizetype, qsizetype>> cuts;
    bool anyKept = false;
    for (qsizetype k = 0; k < objects.size(); ++k) {
        const Impl::Excerpt::Object &object = objects.at(k);
        // A calendar with unread components stays, as does one that had none and the last one when
        // something is added. Otherwise one remaining slot is enough to keep it.
        bool live = !object.whole || object.slots.isEmpty() || (k == objects.size() - 1 && !added.isEmpty());
        for (qsizetype slot : object.slots)
            live = live || (slot < d->slots.size() && d->slots.at(slot));
        anyKept = anyKept || live;
        if (!live)
            cuts.append({ object.begin, object.end });
    }
    // When no calendar is kept, the cuts cover all of them, so the first cut is the first
    // calendar, which then stays with its envelope.
    if (!anyKept && !cuts.isEmpty())
        cuts.removeFirst();
    QByteArray out;
    // The extra bytes merely save reallocation while edits make the text longer; they set no
    // limit.
    out.reserve(bytes.size() + 4096);
    // The bytes of [from, to) but those of the objects that go.
    const auto copy = [&](qsizetype from, qsizetype to) {
        // The cuts are in ascending order, as the objects are, so `from` only moves forward. With
        // a cut of 100-600, copying 0-300 gives 0-100 and copying 400-800 gives 600-800.
        for (const auto &[begin, end] : std::as_const(cuts)) {
            if (end <= from || begin >= to)
                continue;
            if (begin > from)
                out += QByteArrayView(bytes).sliced(from, begin - from);
            from = std::max(from, end);
        }
        // A cut may reach past `to`, as in the first copy of that example, and then nothing is
        // left to write.
        if (to > from)
            out += QByteArrayView(bytes).sliced(from, to - from);
    };
    qsizetype at = 0;
    for (qsizetype i = 0; i < ranges.size() && i < d->slots.size(); ++i) {
        // Copies up to the range, then skips it. A dropped component has a null slot, so its bytes
        // vanish while those around it remain.
        copy(at, ranges.at(i).first);
        if (icalcomponent *component = d->slots.at(i))
            out += d->rendered(component);
        at = ranges.at(i).second;
    }
    // Searching from behind the last component keeps a closing line inside earlier text from being
    // taken. With nothing added `closing` is the end of the bytes, and the second copy below is
    // empty.
    const qsizetype closing = added.isEmpty() ? bytes.size() : closingOf(bytes, std::max(at, d->excerpt->last));
    copy(at, closing);
    for (icalcomponent *component : std::as_const(added))
        out += d->rendered(component);
    copy(closing, bytes.size());
    return out;
}

QByteArray ICalendarDocument::serialize() const
{
    if (d->text)
        return d->write();
    // The _r variant hands over a buffer that the caller owns, so its content is copied into the
    // QByteArray and the buffer is freed here.
    char *buffer = icalcomponent_as_ical_string_r(d->root.get());
    const QByteArray bytes(buffer ? buffer : "");
    icalmemory_free_buffer(buffer);
    return bytes;
}

// libical keeps its place of iteration in the component itself, so calling this within a
// first/next walk over the root would disturb that walk.
bool ICalendarDocument::hasEvents() const
{
    return icalcomponent_get_first_component(d->root.get(), ICAL_VEVENT_COMPONENT) != nullptr;
}

bool ICalendarDocument::hasReminders() const
{
    return icalcomponent_get_first_component(d->root.get(), ICAL_VTODO_COMPONENT) != nullptr;
}

// Counts components, not items by uid: a series with two detached occurrences adds 3 here but a
// single entry in uids().
int ICalendarDocument::itemCount() const
{
    return icalcomponent_count_components(d->root.get(), ICAL_VEVENT_COMPONENT)
        + icalcomponent_count_components(d->root.get(), ICAL_VTODO_COMPONENT);
}

// Uids come in the order of their first component. The set only answers whether one was seen, as a
// series and its detached occurrences share a uid.
QStringList ICalendarDocument::uids() const
{
    QStringList result;
    QSet<QString> seen;
    for (icalcomponent *c : d->children(ICAL_ANY_COMPONENT)) {
        if (!isItem(c))
            continue;
        const QString uid = uidOf(c);
        if (!seen.contains(uid)) {
            seen.insert(uid);
            result.append(uid);
        }
    }
    return result;
}

bool ICalendarDocument::containsUid(const QString &uid) const
{
    return !d->components(uid).isEmpty();
}

// One budget covers both the building of the index and the expansion within the window, so
// together they stay within a single allowance of steps and time.
QList<CalendarEvent> ICalendarDocument::events(const QDateTime &start, const QDateTime &end) const
{
    ExpansionBudget budget(ReadSteps, ReadMilliseconds);
    return index(budget).events(ICalendarIndex::Window(start, end), budget);
}

// Fills a temporary index with this uid instead of using the document's index, so the lookup also
// sees edits made just before, as applyEvent() needs.
std::optional<CalendarEvent> ICalendarDocument::event(const QString &uid, const QDateTime &near) const
{
    ExpansionBudget budget(ReadSteps, ReadMilliseconds);
    ICalendarIndex one;
    reindexItem(one, uid, budget);
    return one.event(uid, near, budget);
}

QList<CalendarReminder> ICalendarDocument::reminders() const
{
    QList<CalendarReminder> result;
    d->forEachItem(ICAL_VTODO_COMPONENT, [&](icalcomponent *c) {
        // Of a repeating to-do only the master is a reminder.
        if (!icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
            result.append(reminderFields(c, d->root.get()));
    });
    return result;
}

std::optional<CalendarReminder> ICalendarDocument::reminder(const QString &uid) const
{
    icalcomponent *c = d->master(uid, ICAL_VTODO_COMPONENT);
    if (!c)
        return std::nullopt;
    return reminderFields(c, d->root.get());
}

// Compares `event` with `before`, the caller's earlier reading, or with what the document holds
// now if there is none, and writes just the fields that differ. `held` receives the state before
// the edit. False means that there is no component to edit; an edit that changes nothing returns
// true.
bool ICalendarDocument::applyEvent(
    const CalendarEvent &event, Span span, const CalendarEvent *before, CalendarEvent *held)
{
    const QString uid = event.calendarItemExternalIdentifier;
    icalcomponent *main = d->master(uid, ICAL_VEVENT_COMPONENT);
    // The component the fields go to (made below for an occurrence without one yet), and what
    // a read of the item answers now.
    icalcomponent *target = nullptr;
    std::optional<CalendarEvent> seen;
    // An occurrence is edited on its own if the series repeats, or if the document has no master
    // and just detached occurrences. With a master that does not repeat, the edit goes to the
    // master even when an occurrence date is given.
    const bool single = event.occurrenceDate.isValid() && (!main || isRepeating(main)) && span == Span::ThisEvent;
    if (single) {
        target = d->override(uid, event.occurrenceDate);
        if (target) {
            seen = eventFields(target, d->root.get());
        } else if (main) {
            seen = this->event(uid, event.occurrenceDate);
            // event() looks near the date, so its answer may be another occurrence. Without an
            // exact match, a detached component would be made for a moment the series does not
            // have.
            if (!seen || seen->occurrenceDate != event.occurrenceDate)
                return false;
        } else {
            return false;
        }
    } else {
        target = main;
        if (!target)
            return false;
        seen = eventFields(target, d->root.get());
        // The caller edited one occurrence, so its times must be compared with that occurrence.
        // Against the master's first start, any later occurrence would look moved.
        if (event.occurrenceDate.isValid() && isRepeating(main)) {
            // The whole series, as its occurrence is read.
            if (const std::optional<CalendarEvent> occurrence = this->event(uid, event.occurrenceDate))
                seen = occurrence;
        }
    }
    if (held)
        *held = *seen;
    // Only what the edit changed: a field another program changed since `before` stays theirs.
    const CalendarEvent &base = before ? *before : *seen;
    const bool title = event.title != base.title;
    const bool notes = event.notes != base.notes;
    const bool location = event.location != base.location;
    const bool url = event.url != base.url;
    const bool times
        = event.startDate != base.startDate || event.endDate != base.endDate || event.allDay != base.allDay;
    // Returns before a detached copy is made and before touch(), so an edit without changes leaves
    // the component as read and it is written with its old lines.
    if (!title && !notes && !location && !url && !times)
        return true;
    if (single && !target) {
        // A detached copy of the series for this occurrence only.
        target = icalcomponent_new_clone(main);
        for (icalproperty_kind kind :
            { ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY, ICAL_EXRULE_PROPERTY }) {
            // Asks for the first one again after each removal, because these properties may occur
            // several times. Left in place, they would make the detached occurrence repeat as
            // well.
            while (icalproperty *p = icalcomponent_get_first_property(target, kind)) {
                icalcomponent_remove_property(target, p);
                icalproperty_free(p);
            }
        }
        icalproperty *startProperty = icalcomponent_get_first_property(main, ICAL_DTSTART_PROPERTY);
        // The recurrence id is written in the manner of the series' start, so that it names the
        // occurrence the way the series does.
        const TimeStyle style = styleOf(startProperty, timeOf(startProperty));
        icalproperty *id = icalproperty_new(ICAL_RECURRENCEID_PROPERTY);
        setTimeProperty(id, fromDateTime(event.occurrenceDate, style, d->root.get()), style);
        icalcomponent_add_property(target, id);
        // The clone still has the times of the first occurrence. It gets those of its own
        // occurrence even if the edit does not touch the times.
        setEventTimes(target, seen->startDate, seen->endDate, seen->allDay, d->root.get());
        icalcomponent_add_component(d->root.get(), target);
        // Written as the series' lines with this occurrence's changes.
        if (const auto read = d->sources.find(main); read != d->sources.end())
            d->sources.emplace(target, Impl::Source { read->second.text, 0 });
    }
    if (title)
        setTextProperty(target, ICAL_SUMMARY_PROPERTY, event.title);
    if (notes)
        setTextProperty(target, ICAL_DESCRIPTION_PROPERTY, event.notes);
    if (location)
        setTextProperty(target, ICAL_LOCATION_PROPERTY, event.location);
    if (url)
        setTextProperty(target, ICAL_URL_PROPERTY, event.url.toString(QUrl::FullyEncoded), true);
    if (times) {
        if (!single && event.occurrenceDate.isValid() && isRepeating(main)) {
            // The whole series moves by what its occurrence moved.
            const CalendarEvent series = eventFields(main, d->root.get());
            // For a series starting Monday 10:00, moving a later occurrence from 10:00 to 11:30
            // gives 5400 seconds, so the series starts Monday 11:30. The length is taken from the
            // edited occurrence. Using its start directly would drop the occurrences before it.
            const QDateTime start = series.startDate.addSecs(base.startDate.secsTo(event.startDate));
            setEventTimes(
                target, start, start.addSecs(event.startDate.secsTo(event.endDate)), event.allDay, d->root.get());
        } else {
            setEventTimes(target, event.startDate, event.endDate, event.allDay, d->root.get());
        }
    }
    touch(target);
    return true;
}

// One occurrence of a series is excluded by date, a detached occurrence without a master is
// dropped, and anything else removes the whole item. In the last two cases `removed` gets a copy
// before the components are freed.
bool ICalendarDocument::removeEvent(
    const QString &uid, const QDateTime &occurrenceDate, Span span, ICalendarDocument *removed)
{
    icalcomponent *main = d->master(uid, ICAL_VEVENT_COMPONENT);
    if (occurrenceDate.isValid() && main && isRepeating(main) && span == Span::ThisEvent) {
        icalproperty *startProperty = icalcomponent_get_first_property(main, ICAL_DTSTART_PROPERTY);
        const TimeStyle style = styleOf(startProperty, timeOf(startProperty));
        // The exclusion takes the form of the series' start, so that both describe the occurrence
        // alike.
        icalproperty *exdate = icalproperty_new(ICAL_EXDATE_PROPERTY);
        setTimeProperty(exdate, fromDateTime(occurrenceDate, style, d->root.get()), style);
        icalcomponent_add_property(main, exdate);
        touch(main);
        // Excluding the date affects the series' rule; a detached component for the same moment
        // would still show, so it goes too.
        if (icalcomponent *single = d->override(uid, occurrenceDate))
            d->drop(single);
        return true;
    }
    if (occurrenceDate.isValid() && !main && span == Span::ThisEvent) {
        icalcomponent *single = d->override(uid, occurrenceDate);
        if (!single)
            return false;
        // Copies whatever the document has under this uid, including other detached occurrences,
        // although just one is dropped.
        if (removed)
            removed->copyItemFrom(*this, uid);
        d->drop(single);
        return true;
    }
    return removeItem(uid, removed);
}

// Works like applyEvent(), but on the master alone. False means there is no such to-do; true is
// returned even if no field differed.
bool ICalendarDocument::applyReminder(
    const CalendarReminder &reminder, const CalendarReminder *before, CalendarReminder *held)
{
    icalcomponent *target = d->master(reminder.calendarItemExternalIdentifier, ICAL_VTODO_COMPONENT);
    if (!target)
        return false;
    const CalendarReminder seen = reminderFields(target, d->root.get());
    if (held)
        *held = seen;
    // Only what the edit changed: a field another program changed since `before` stays theirs.
    const CalendarReminder &current = before ? *before : seen;
    bool changed = false;
    if (reminder.title != current.title) {
        setTextProperty(target, ICAL_SUMMARY_PROPERTY, reminder.title);
        changed = true;
    }
    if (reminder.notes != current.notes) {
        setTextProperty(target, ICAL_DESCRIPTION_PROPERTY, reminder.notes);
        changed = true;
    }
    if (reminder.location != current.location) {
        setTextProperty(target, ICAL_LOCATION_PROPERTY, reminder.location);
        changed = true;
    }
    if (reminder.url != current.url) {
        setTextProperty(target, ICAL_URL_PROPERTY, reminder.url.toString(QUrl::FullyEncoded), true);
        changed = true;
    }
    if (reminder.priority != current.priority) {
        icalproperty *priority = icalcomponent_get_first_property(target, ICAL_PRIORITY_PROPERTY);
        if (!priority) {
            priority = icalproperty_new_priority(reminder.priority);
            icalcomponent_add_property(target, priority);
        } else {
            icalproperty_set_priority(priority, reminder.priority);
        }
        changed = true;
    }
    if (reminder.dueDate != current.dueDate || reminder.dueAllDay != current.dueAllDay) {
        icalproperty *due = icalcomponent_get_first_property(target, ICAL_DUE_PROPERTY);
        if (!reminder.dueDate.isValid()) {
            if (due) {
                icalcomponent_remove_property(target, due);
                icalproperty_free(due);
            }
        } else {
            // An existing due time keeps the way it was written, such as its zone, and a new one
            // is written in UTC. Turning an all-day due date into a time also gives UTC, since a
            // date names no zone to carry over.
            TimeStyle style = due ? styleOf(due, timeOf(due)) : TimeStyle { TimeStyle::Kind::Utc, {} };
            if (reminder.dueAllDay)
                style = { TimeStyle::Kind::Date, {} };
            else if (style.kind == TimeStyle::Kind::Date)
                style = { TimeStyle::Kind::Utc, {} };
            if (!due) {
                due = icalproperty_new(ICAL_DUE_PROPERTY);
                icalcomponent_add_property(target, due);
            }
            setTimeProperty(due, fromDateTime(reminder.dueDate, style, d->root.get()), style);
        }
        changed = true;
    }
    if (reminder.completed != current.completed) {
        icalproperty *status = icalcomponent_get_first_property(target, ICAL_STATUS_PROPERTY);
        if (!status) {
            // A placeholder, so that both branches below find a property to set.
            status = icalproperty_new_status(ICAL_STATUS_NONE);
            icalcomponent_add_property(target, status);
        }
        if (reminder.completed) {
            // Of a repeating to-do this instance is done; the next one is a to-do of its own.
            for (icalproperty_kind kind :
                { ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY, ICAL_EXRULE_PROPERTY }) {
                // After this the to-do has no rule left, so nextInstance(), which needs the rule,
                // must be called before the completion is applied.
                while (icalproperty *p = icalcomponent_get_first_property(target, kind)) {
                    icalcomponent_remove_property(target, p);
                    icalproperty_free(p);
                }
            }
            icalproperty_set_status(status, ICAL_STATUS_COMPLETED);
            setUtcProperty(target, ICAL_COMPLETED_PROPERTY,
                reminder.completionDate.isValid() ? reminder.completionDate : Clock::now());
            // Kept in step with the status where the file has it; a to-do without a percentage
            // does not gain one.
            if (icalproperty *percent = icalcomponent_get_first_property(target, ICAL_PERCENTCOMPLETE_PROPERTY))
                icalproperty_set_percentcomplete(percent, 100);
        } else {
            icalproperty_set_status(status, ICAL_STATUS_NEEDSACTION);
            setUtcProperty(target, ICAL_COMPLETED_PROPERTY, {});
            if (icalproperty *percent = icalcomponent_get_first_property(target, ICAL_PERCENTCOMPLETE_PROPERTY))
                icalproperty_set_percentcomplete(percent, 0);
        }
        changed = true;
    }
    // An untouched component keeps its hash and is written with its old lines.
    if (changed)
        touch(target);
    return true;
}

// Removes the master and detached occurrences together. The copy for `removed` must come first,
// since drop() frees what it would read.
bool ICalendarDocument::removeItem(const QString &uid, ICalendarDocument *removed)
{
    const QList<icalcomponent *> found = d->components(uid);
    if (found.isEmpty())
        return false;
    if (removed)
        removed->copyItemFrom(*this, uid);
    for (icalcomponent *c : found)
        d->drop(c);
    return true;
}

// The uid should be new to the document, because applyEvent() finds the component by it. For the
// same reason the component joins the root before the fields are applied.
void ICalendarDocument::addNewEvent(const CalendarEvent &event)
{
    icalcomponent *component = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    icalcomponent_add_property(
        component, icalproperty_new_uid(event.calendarItemExternalIdentifier.toUtf8().constData()));
    setUtcProperty(component, ICAL_CREATED_PROPERTY, Clock::now());
    icalcomponent_add_component(d->root.get(), component);
    // Times are written in UTC; the fields follow as an edit of the new item.
    setEventTimes(component, event.startDate, event.endDate, event.allDay, d->root.get());
    CalendarEvent fields = event;
    // Without an occurrence date applyEvent() edits the component just made instead of looking for
    // an occurrence of a series.
    fields.occurrenceDate = {};
    applyEvent(fields, Span::ThisEvent);
    // applyEvent() returns before its own touch() when no field differs from the bare component,
    // as with an event that has nothing but times.
    touch(component);
}

// As with a new event, the bare component must be in the root before applyReminder() can find it
// by uid; the fields are then written as differences from it.
void ICalendarDocument::addNewReminder(const CalendarReminder &reminder)
{
    icalcomponent *component = icalcomponent_new(ICAL_VTODO_COMPONENT);
    icalcomponent_add_property(
        component, icalproperty_new_uid(reminder.calendarItemExternalIdentifier.toUtf8().constData()));
    setUtcProperty(component, ICAL_CREATED_PROPERTY, Clock::now());
    icalcomponent_add_component(d->root.get(), component);
    applyReminder(reminder);
    touch(component);
}

// Takes the time zones the item refers to along with it, zones before items. Components already
// here under the same uid are not replaced.
void ICalendarDocument::copyItemFrom(const ICalendarDocument &other, const QString &uid)
{
    QSet<QString> zones;
    for (icalcomponent *c : other.d->components(uid)) {
        for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
            const QString tzid = tzidOf(p);
            if (!tzid.isEmpty())
                zones.insert(tzid);
        }
    }
    for (icalcomponent *zone : other.d->children(ICAL_VTIMEZONE_COMPONENT)) {
        icalproperty *id = icalcomponent_get_first_property(zone, ICAL_TZID_PROPERTY);
        const QString tzid = id ? text(icalproperty_get_tzid(id)) : QString();
        // A zone this document already has under that name is used as it is, so definitions do not
        // pile up. A zone without a name is skipped, as `zones` holds no empty names.
        if (!zones.contains(tzid) || icalcomponent_get_timezone(d->root.get(), tzid.toUtf8().constData()))
            continue;
        copyComponent(other, zone);
    }
    for (icalcomponent *c : other.d->components(uid))
        copyComponent(other, c);
}

// The result keeps the calendar's properties and text, with the item in its old slots and the
// others empty, so write() leaves out calendars that held nothing of it. The excerpt state is not
// carried over: the result is a document of its own.
ICalendarDocument ICalendarDocument::extractItem(const QString &uid) const
{
    const QList<icalcomponent *> item = d->components(uid);
    QSet<QString> zones;
    for (icalcomponent *c : item) {
        for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
            const QString tzid = tzidOf(p);
            if (!tzid.isEmpty())
                zones.insert(tzid);
        }
    }
    const auto wanted = [&](icalcomponent *c) {
        if (isItem(c))
            return uidOf(c) == uid;
        if (icalcomponent_isa(c) != ICAL_VTIMEZONE_COMPONENT)
            return false;
        icalproperty *id = icalcomponent_get_first_property(c, ICAL_TZID_PROPERTY);
        return id && zones.contains(text(icalproperty_get_tzid(id)));
    };
    auto impl = std::make_unique<Impl>();
    impl->root.reset(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    // Cloned, because a property belongs to one component and would otherwise be freed twice.
    for (icalproperty *p = icalcomponent_get_first_property(d->root.get(), ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(d->root.get(), ICAL_ANY_PROPERTY))
        icalcomponent_add_property(impl->root.get(), icalproperty_new_clone(p));
    impl->text = d->text;
    const auto take = [&](icalcomponent *c) {
        icalcomponent *copy = icalcomponent_new_clone(c);
        icalcomponent_add_component(impl->root.get(), copy);
        if (const auto found = d->sources.find(c); found != d->sources.end())
            impl->sources.emplace(copy, found->second);
        return copy;
    };
    // The components stay in their places of the text; the others' places are empty.
    impl->slots = QList<icalcomponent *>(d->slots.size(), nullptr);
    const std::unordered_set<icalcomponent *> slotted(d->slots.cbegin(), d->slots.cend());
    for (qsizetype i = 0; i < d->slots.size(); ++i) {
        if (icalcomponent *c = d->slots.at(i); c && wanted(c))
            impl->slots[i] = take(c);
    }
    for (icalcomponent *c : d->children(ICAL_ANY_COMPONENT)) {
        // Components added since the reading have no slot. Those with one were taken above and
        // would appear twice without this test.
        if (!slotted.count(c) && wanted(c))
            take(c);
    }
    return ICalendarDocument(std::move(impl));
}

// The copy gets no slot, so write() puts it among the added components. With its source taken
// along it still repeats its old lines if unedited; without one, it is rendered as new.
void ICalendarDocument::copyComponent(const ICalendarDocument &other, icalcomponent_impl *component)
{
    icalcomponent *copy = icalcomponent_new_clone(component);
    icalcomponent_add_component(d->root.get(), copy);
    const auto found = other.d->sources.find(component);
    if (found == other.d->sources.end() || !d->text)
        return;
    Impl::Source source = found->second;
    // The lines take on this document's line ends, so that the output does not mix two kinds. The
    // hash stays valid, as it is made from the component and not from these lines.
    source.text = ICalendarSourceText::withLineEnds(source.text, d->text->lineEndOfNew());
    d->sources.emplace(copy, source);
}

namespace {

// The time as written, moved by `seconds` of wall-clock time (whole days for a date).
icaltimetype shiftedBy(icaltimetype time, qint64 seconds)
{
    // Days and the rest are passed separately: 90000 seconds become 1 day and 3600 seconds. For a
    // date the rest is dropped, as it has no time of day to move.
    const qint64 days = seconds / 86400;
    icaltime_adjust(&time, int(days), 0, 0, time.is_date ? 0 : int(seconds - days * 86400));
    return time;
}

} // namespace

// Builds the to-do that follows a repeating one, in a document of its own, and leaves this
// document unchanged. No value comes back without a rule, without a start or due time, or when no
// further occurrence is found. The search runs in wall-clock seconds, so a to-do at 9:00 stays at
// 9:00 when the clocks change.
std::optional<ICalendarDocument> ICalendarDocument::nextInstance(const QString &uid, const QString &newUid) const
{
    icalcomponent *master = d->master(uid, ICAL_VTODO_COMPONENT);
    icalproperty *ruleProperty = master ? icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY) : nullptr;
    if (!ruleProperty)
        return std::nullopt;
    // The rule repeats the start, or the due time of a to-do without one.
    icalproperty *anchor = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
    if (!anchor)
        anchor = icalcomponent_get_first_property(master, ICAL_DUE_PROPERTY);
    if (!anchor)
        return std::nullopt;
    const icaltimetype anchorTime = timeOf(anchor);
    const RecurrenceRule::WallTime first = wallOf(anchorTime);
    const std::optional<RecurrenceRule> rule = RecurrenceRule::fromText(valueText(ruleProperty), first);
    if (!rule)
        return std::nullopt;
    // Stands for no end. A quarter of the type's range leaves room for sums with it before they
    // overflow.
    RecurrenceRule::WallTime last = std::numeric_limits<RecurrenceRule::WallTime>::max() / 4;
    if (const std::optional<RecurrenceRule::Until> until = rule->until()) {
        // An end in UTC is turned into the wall time of the anchor's zone, as the occurrences are
        // counted there. An end given as a day with a timed anchor gets 86399 seconds added, so an
        // occurrence at 18:00 (64800) on that last day still falls within it.
        if (until->utc)
            last = timeBaseOf(styleOf(anchor, anchorTime), d->root.get())
                       .wallTime(QDateTime::fromSecsSinceEpoch(until->wall, QTimeZone::utc()));
        else
            last = until->date && !anchorTime.is_date ? until->wall + 86399 : until->wall;
    }
    ExpansionBudget budget(ICalendarIndex::SeriesSteps * 5, ReadMilliseconds);
    // A count of 1 means the present to-do is the last one.
    if (rule->count() == 1)
        return std::nullopt;
    if (rule->count() > 1) {
        // Turns the count into the time of the last occurrence, so the search below needs only one
        // bound. It draws on the same budget, and without an answer no instance is made.
        const std::optional<RecurrenceRule::WallTime> counted = rule->countedLast(last, budget);
        if (!counted)
            return std::nullopt;
        last = *counted;
    }
    QSet<RecurrenceRule::WallTime> excluded;
    for (icalproperty *p = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY)) {
        icaltimetype time = icalproperty_get_exdate(p);
        // Excluded times are compared with starts of the anchor's kind, so for an all-day anchor
        // they are marked as dates before conversion.
        if (anchorTime.is_date)
            time.is_date = 1;
        excluded.insert(wallOf(time));
    }
    std::optional<RecurrenceRule::WallTime> next;
    // Starting one second after `first` leaves out the present occurrence. The callback returns
    // true to pass over an excluded start and false to stop at the first one that counts.
    rule->expand(first + 1, last, last, budget, [&](RecurrenceRule::WallTime start) {
        if (excluded.contains(start))
            return true;
        next = start;
        return false;
    });
    if (!next)
        return std::nullopt;

    ICalendarDocument instance = extractItem(uid);
    // Detached occurrences belong to the old series and its dates, so the new to-do goes without
    // them.
    for (icalcomponent *c : instance.d->components(uid)) {
        if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
            instance.d->drop(c);
    }
    icalcomponent *todo = instance.d->master(uid, ICAL_VTODO_COMPONENT);
    // Set after the lookup, which still needs the old uid.
    icalcomponent_set_uid(todo, newUid.toUtf8().constData());
    for (icalproperty_kind kind : { ICAL_DTSTART_PROPERTY, ICAL_DUE_PROPERTY }) {
        if (icalproperty *p = icalcomponent_get_first_property(todo, kind)) {
            const icaltimetype time = timeOf(p);
            const TimeStyle style = styleOf(p, time);
            // Start and due move by the same distance, which keeps the time between them. With a
            // weekly rule the step is 604800 seconds: a start on Monday 9:00 and a due time on
            // Wednesday 17:00 both move 7 days.
            icaltimetype moved = shiftedBy(time, *next - first);
            moved.zone = style.kind == TimeStyle::Kind::Utc ? icaltimezone_get_utc_timezone() : nullptr;
            setTimeProperty(p, moved, style);
        }
    }
    if (rule->count() > 1) {
        icalproperty *copy = icalcomponent_get_first_property(todo, ICAL_RRULE_PROPERTY);
        icalrecurrencetype recurrence = icalproperty_get_rrule(copy);
        --recurrence.count;
        icalproperty_set_rrule(copy, recurrence);
    }
    // The copy may carry progress from the present to-do, so status and percentage are set back
    // where they exist.
    if (icalproperty *status = icalcomponent_get_first_property(todo, ICAL_STATUS_PROPERTY))
        icalproperty_set_status(status, ICAL_STATUS_NEEDSACTION);
    if (icalproperty *percent = icalcomponent_get_first_property(todo, ICAL_PERCENTCOMPLETE_PROPERTY))
        icalproperty_set_percentcomplete(percent, 0);
    setUtcProperty(todo, ICAL_COMPLETED_PROPERTY, {});
    setUtcProperty(todo, ICAL_CREATED_PROPERTY, Clock::now());
    touch(todo);
    return instance;
}
