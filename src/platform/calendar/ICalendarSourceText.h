#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

struct icalcomponent_impl;

// The text of an iCalendar file as it was read, by content line, so that writing the file back
// repeats every line and parameter that no edit changed in its own bytes, folding and line ends.
// It holds the file's top-level components in order (those of its first calendar, or the file's
// own when no calendar surrounds them) and the text around them.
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

    // Nothing when BEGIN and END lines do not pair up.
    static std::optional<ICalendarSourceText> read(const QByteArray &bytes);
    // A calendar holding no component yet, with CRLF line ends.
    static ICalendarSourceText emptyCalendar(const QByteArray &productIdentifier);

    // The line end of the file's first line; new lines get it.
    QByteArray lineEnd() const { return m_lineEnd; }
    const QList<Component> &components() const { return m_components; }
    // The text before component `index`; with the component count, the text after the last
    // component up to where new components go.
    QByteArray textBefore(int index) const { return m_gaps.at(index); }
    // The text after the place of new components: the calendar's END line and what follows.
    QByteArray tail() const { return m_tail; }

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
    QList<QByteArray> m_gaps;
    QList<Component> m_components;
    QByteArray m_tail;
};
