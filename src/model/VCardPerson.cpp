/*
 * Turns the text of a contact card into a VCardPerson. The bytes become unfolded lines,
 * parseLine() cuts each line into name, parameters and value, and fromData() stores the values of
 * the first card by property name. Escapes stay in a value until it is stored, because structured
 * values must be split at ';' first. identifierFromData() searches the plain text for its marker
 * and parses the card only when the marker is absent.
 */
#include "model/VCardPerson.h"

#include <QUrl>

namespace {

// Counts lines after unfolding: a continuation is added to the last line and not to the count. The
// first new line beyond the limit ends the reading, and the card is built from what was read so
// far.
constexpr int MaximumLines = 20000;

// A backslash makes the next character literal, except that "\n" and "\N" give a line break:
// "a\,b" becomes "a,b". A backslash at the very end has nothing to escape and is kept.
QString unescape(QStringView value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            result.append(next == u'n' || next == u'N' ? QChar(u'\n') : next);
        } else {
            result.append(c);
        }
    }
    return result;
}

// Splits a structured value at unescaped ';' and unescapes each part.
QStringList components(QStringView value)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\') {
            // Steps over the escaped character so that it cannot split: "a\;b;c" gives "a;b" and
            // "c".
            ++i;
        } else if (value[i] == u';') {
            parts.append(unescape(value.mid(start, i - start)));
            start = i + 1;
        }
    }
    // The last part has no ';' behind it, so an empty value still gives one empty part.
    parts.append(unescape(value.mid(start)));
    return parts;
}

struct ContentLine {
    QString name;
    QStringList parameters; // upper-cased "KEY=VALUE" or bare values
    QString value;
};

// Nothing for a line without a name or a ':'.
std::optional<ContentLine> parseLine(const QString &line)
{
    // A ':' inside quotes belongs to a parameter and does not start the value.
    bool quoted = false;
    qsizetype colon = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'"')
            quoted = !quoted;
        else if (line[i] == u':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon <= 0)
        return std::nullopt;
    QStringList head = line.left(colon).split(u';');
    QString name = head.takeFirst().trimmed().toUpper();
    // Group prefixes ("item1.ADR") are dropped.
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0)
        name = name.mid(dot + 1);
    if (name.isEmpty())
        return std::nullopt;
    for (QString &parameter : head)
        parameter = parameter.trimmed().toUpper();
    return ContentLine { name, head, line.mid(colon + 1) };
}

// `wanted` must be upper case, as parseLine() made the parameters. Only "TYPE=" is stripped before
// the comparison, so "TYPE=HOME,PREF" and a bare "PREF" both match "PREF", while "ENCODING=B" is
// compared whole.
bool hasParameter(const ContentLine &line, QStringView wanted)
{
    for (const QString &parameter : line.parameters) {
        QStringView values = parameter;
        if (parameter.startsWith(u"TYPE="))
            values = values.mid(5);
        else if (parameter.startsWith(u"PREF=") && wanted == u"PREF")
            return true;
        for (QStringView value : values.split(u',')) {
            QStringView bare = value.trimmed();
            if (bare.startsWith(u'"') && bare.endsWith(u'"') && bare.size() >= 2)
                bare = bare.mid(1, bare.size() - 2);
            if (bare == wanted)
                return true;
        }
    }
    return false;
}

// Reads a base64 "data:" value or a value marked by an ENCODING parameter. An empty result lets
// fromData() try the next PHOTO line.
QByteArray imageFromLine(const ContentLine &line)
{
    const QString value = line.value.trimmed();
    if (value.startsWith(u"data:", Qt::CaseInsensitive)) {
        const qsizetype comma = value.indexOf(u',');
        if (comma < 0 || !value.left(comma).contains(u";base64", Qt::CaseInsensitive))
            return {};
        return QByteArray::fromBase64(value.mid(comma + 1).toLatin1());
    }
    const bool base64 = hasParameter(line, u"ENCODING=B") || hasParameter(line, u"ENCODING=BASE64");
    if (!base64)
        return {}; // a link to an image elsewhere is not followed
    return QByteArray::fromBase64(value.toLatin1());
}

} // namespace

std::optional<VCardPerson> VCardPerson::fromData(const QByteArray &data)
{
    if (data.isEmpty() || data.size() > MaximumCardSize)
        return std::nullopt;
    // Unfold: a line break followed by a blank or tab continues the line.
    QStringList lines;
    for (const QString &raw : QString::fromUtf8(data).split(u'\n')) {
        QString line = raw;
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Only the first blank goes: "FN:Jo" followed by " hn" reads "FN:John". A blank on the
        // very first line has nothing to continue, so that line stands by itself.
        if (!lines.isEmpty() && (line.startsWith(u' ') || line.startsWith(u'\t')))
            lines.last().append(QStringView(line).mid(1));
        else if (lines.size() < MaximumLines)
            lines.append(line);
        else
            break;
    }

    VCardPerson person;
    bool inside = false;
    bool found = false;
    for (const QString &text : std::as_const(lines)) {
        const auto line = parseLine(text);
        if (!line)
            continue;
        const QString upperValue = line->value.trimmed().toUpper();
        if (line->name == u"BEGIN" && upperValue == u"VCARD") {
            // A second BEGIN ends the reading even when END is missing, so two cards never mix.
            if (found)
                break;
            inside = true;
            found = true;
            continue;
        }
        if (!inside)
            continue;
        if (line->name == u"END" && upperValue == u"VCARD")
            break;
        if (line->name == u"UID") {
            person.uid = unescape(line->value).trimmed();
            if (person.uid.startsWith(u"urn:uuid:", Qt::CaseInsensitive))
                person.uid = person.uid.mid(9);
        } else if (line->name == u"FN") {
            person.formattedName = unescape(line->value).trimmed();
        } else if (line->name == u"N") {
            const QStringList parts = components(line->value);
            // value() answers an empty string for a missing part, so "N:Miller" just leaves the
            // first name empty.
            person.lastName = parts.value(0).trimmed();
            person.firstName = parts.value(1).trimmed();
        } else if (line->name == u"ORG") {
            person.organisation = components(line->value).value(0).trimmed();
        } else if (line->name == u"EMAIL") {
            person.emails.append(unescape(line->value).trimmed());
        } else if (line->name == u"TEL") {
            person.telephones.append(unescape(line->value).trimmed());
        } else if (line->name == u"ADR") {
            const QStringList parts = components(line->value);
            // Parts count from 0: "ADR:;;Main St 1;Bonn;;53111;Germany" has the city in part 3 and
            // the country in part 6.
            person.addresses.append(
                { parts.value(3).trimmed(), parts.value(6).trimmed(), hasParameter(*line, u"PREF") });
        } else if (line->name == u"PHOTO" && person.imageData.isEmpty()) {
            person.imageData = imageFromLine(*line);
        } else if ((line->name == u"X-ABSHOWAS" && upperValue == u"COMPANY")
            || (line->name == u"KIND" && upperValue == u"ORG")) {
            person.flags |= CompanyFlag;
        }
    }
    if (!found)
        return std::nullopt;
    return person;
}

QString VCardPerson::identifierFromData(const QByteArray &data)
{
    // Checked here too, because the marker search runs before fromData() can refuse the size.
    if (data.size() > MaximumCardSize)
        return {};
    const QString text = QString::fromUtf8(data);
    const QString marker = QStringLiteral("X-ABUID:");
    const QString suffix = QStringLiteral(":ABPerson");
    if (const qsizetype at = text.indexOf(marker); at >= 0) {
        const qsizetype start = at + marker.size();
        qsizetype end = text.indexOf(suffix, start);
        if (end < 0)
            end = text.size();
        const QString identifier = text.mid(start, end - start).trimmed();
        return identifier.isEmpty() ? QString() : identifier + suffix;
    }
    const auto person = fromData(data);
    return person ? person->uid : QString();
}

std::optional<VCardPerson::Address> VCardPerson::primaryAddress() const
{
    // With several addresses marked as preferred, the first in card order wins.
    for (const Address &address : addresses) {
        if (address.primary)
            return address;
    }
    if (addresses.isEmpty())
        return std::nullopt;
    return addresses.first();
}
