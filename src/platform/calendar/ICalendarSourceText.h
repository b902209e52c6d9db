#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

struct icalcomponent_impl;

// The text of an iCalendar file as it was read, by content line, so that writing the file back
// repeats every line and parameter that no edit changed in its own bytes, folding and line ends.
// It holds the file's calendar objects (a file may hold several one after the other, or bare
// components without a calendar around them), their top-level components in order, and the text
// around them.
class ICalendarSourceText {
public:
    // One content line as read: its physical lines with their ends, and its property name in
    // upper case ("BEGIN" and "END" for the bounds of a component).
    struct Line {
        QByteArray bytes;
        QByteArray name;
    };
    // A component's lines from its BEGIN line to its END line; a nested component (an alarm) is
    // one entry named "BEGIN" holding all of its lines.
    struct Component {
        QByteArray kind;
        QByteArray uid;
        QList<Line> lines;
    };
    // One calendar object: the components [first, first + count) of components(), and its text
    // around them.
    struct Object {
        // From the start of its BEGIN line (of the file, for the first) to its first component.
        QByteArray opening;
        // After each of its components, the text up to the next one (or to its END line).
        QList<QByteArray> gaps;
        // Its END line and what follows up to the next object (or the end of the file).
        QByteArray closing;
        int first = 0;
        int count = 0;
    };
    // Nothing when BEGIN and END lines do not pair up.
    static std::optional<ICalendarSourceText> read(const QByteArray &bytes);

    // Where one top-level component lies in a text (of any of its calendars), found without
    // copying the text: a large file is read a component at a time.
    struct Extent {
        qsizetype begin = 0;
        qsizetype end = 0;
        QByteArray kind;
        QByteArray uid;
        // Its content lines, and the components nested in it (alarms, observances).
        int lines = 0;
        int nested = 0;
        // The calendar object it stands in, counted from 0; -1 for a bare component.
        int object = -1;
    };
    // `objectStarts`, when given, gets where each calendar object's text begins as objects()
    // divides the text: at its BEGIN line, and for the first at the start of the text.
    static QList<Extent> extentsOf(const QByteArray &bytes, QList<qsizetype> *objectStarts = nullptr);
    // A calendar holding no component yet, with CRLF line ends.
    static ICalendarSourceText emptyCalendar(const QByteArray &productIdentifier);

    // The line end of the file's first line.
    QByteArray lineEnd() const { return m_lineEnd; }
    // Where one file joins the lines of several programs: the line end of the component's first
    // line, and of the place new components go (the end of the last calendar).
    QByteArray lineEndOf(const Component &component) const;
    QByteArray lineEndOfNew() const;
    // Of every object, in the file's order.
    const QList<Component> &components() const { return m_components; }
    // New components go at the end of the last one.
    const QList<Object> &objects() const { return m_objects; }

    // `current` written after `text`, which is how `pristine` (the component as first parsed)
    // was read: a property whose values are as they were keeps its lines; a changed one keeps
    // the name and parameters it was read with when only its value changed; added values follow
    // the lines of their property; new properties come before the first nested component.
    static QByteArray render(
        icalcomponent_impl *current, icalcomponent_impl *pristine, const Component &text, const QByteArray &lineEnd);
    // A component that was never read, as libical writes it, with these line ends and without
    // libical's notes on parse errors.
    static QByteArray renderNew(icalcomponent_impl *component, const QByteArray &lineEnd);
    static Component withLineEnds(Component text, const QByteArray &lineEnd);

private:
    QByteArray m_lineEnd = "\r\n";
    QList<Object> m_objects;
    QList<Component> m_components;
};
