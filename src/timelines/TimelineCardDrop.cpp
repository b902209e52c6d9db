/*
 * Finds one contact card in a drop and hands back its bytes. The two has-functions are cheap tests
 * for use during a drag, while cardData() reads the content, applies the size limit and cuts out
 * the first card. When that yields no client, refusal() reads the drop again to choose the text
 * for the user.
 */
#include "timelines/TimelineCardDrop.h"

#include "model/VCardPerson.h"
#include "timelines/TimelinesLog.h"

#include <QCoreApplication>

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace TimelineCardDrop {

namespace {

bool isCardFileName(const QString &path)
{
    // Only the last suffix counts, in any case: "Anna.VCF" passes, "anna.vcf.txt" does not.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"vcf" || suffix == u"vcard";
}

QStringList cardFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && isCardFileName(url.toLocalFile()))
            files.append(url.toLocalFile());
    }
    return files;
}

} // namespace

QStringList cardMimeTypes()
{
    return { QStringLiteral("text/vcard"), QStringLiteral("text/x-vcard"), QStringLiteral("text/directory") };
}

// Looks at the offered formats without reading them, so a drag that passes here can still fail in
// cardData().
bool hasCardData(const QMimeData *data)
{
    if (!data)
        return false;
    for (const QString &type : cardMimeTypes()) {
        if (data->hasFormat(type))
            return true;
    }
    return false;
}

bool hasCardFile(const QMimeData *data)
{
    return !cardFiles(data).isEmpty();
}

std::optional<QByteArray> firstCard(const QByteArray &text)
{
    const qsizetype begin = text.indexOf("BEGIN:VCARD");
    if (begin < 0)
        return std::nullopt;
    // Searched from the start of the block, so a stray end mark before it is ignored.
    const qsizetype end = text.indexOf("END:VCARD", begin);
    if (end < 0)
        return std::nullopt;
    // Takes one line end along with the card, whether "\r\n" or "\n". Each step checks the size,
    // as the text may stop right after the end mark.
    qsizetype stop = end + qsizetype(qstrlen("END:VCARD"));
    if (stop < text.size() && text.at(stop) == '\r')
        ++stop;
    if (stop < text.size() && text.at(stop) == '\n')
        ++stop;
    return text.mid(begin, stop - begin);
}

std::optional<QByteArray> cardData(const QMimeData *data)
{
    if (!data)
        return std::nullopt;
    // The first offered type decides: if its data is too large or holds no complete card, neither
    // the other types nor the files are tried.
    for (const QString &type : cardMimeTypes()) {
        if (data->hasFormat(type)) {
            const QByteArray card = data->data(type);
            if (card.size() > MaximumFileSize)
                return std::nullopt;
            return firstCard(card);
        }
    }
    const QStringList files = cardFiles(data);
    if (files.isEmpty())
        return std::nullopt;
    // With several card files dropped, the others are not opened, even if this one fails.
    QFile file(files.first());
    // The size is checked on what is read, as the file may grow after the check.
    if (QFileInfo(file).size() > MaximumFileSize || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcTimelines) << "card file refused: too large or unreadable";
        return std::nullopt;
    }
    // One byte more than the limit is asked for: getting 1048577 bytes shows that the file is too
    // large, without reading the rest.
    const QByteArray text = file.read(MaximumFileSize + 1);
    if (text.size() > MaximumFileSize)
        return std::nullopt;
    return firstCard(text);
}

QString refusal(const QMimeData *data)
{
    const std::optional<QByteArray> card = cardData(data);
    // The missing UID is named only when the card parses; the other failures share the general
    // text.
    if (card && VCardPerson::fromData(*card) && VCardPerson::identifierFromData(*card).isEmpty())
        return QCoreApplication::translate(
            "TimelineCardDrop", "The card has no UID, so it names no address-book entry and cannot become a client.");
    return QCoreApplication::translate(
        "TimelineCardDrop", "The drop holds no contact card that can be read: a card file may hold at most 1 MB.");
}

} // namespace TimelineCardDrop
