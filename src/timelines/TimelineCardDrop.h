#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;

// What a drop of contact cards carries: card data itself ("text/vcard" and its older names), or
// card files from a file manager. Files are read only when they are local, named ".vcf" or
// ".vcard" and no larger than MaximumFileSize; the first card of the first such file is taken.
namespace TimelineCardDrop {

constexpr qint64 MaximumFileSize = 1024 * 1024;

QStringList cardMimeTypes();
// The drop offers card data.
bool hasCardData(const QMimeData *data);
// The drop names at least one readable card file.
bool hasCardFile(const QMimeData *data);
// The first card of the drop: the card data when there is some, else the first card of the
// first card file. Nothing when there is neither, or the file is too large or unreadable.
std::optional<QByteArray> cardData(const QMimeData *data);
// The first "BEGIN:VCARD" ... "END:VCARD" block of the text, or nothing.
std::optional<QByteArray> firstCard(const QByteArray &text);
// Why the drop's card can become no client, for the user: it cannot be read, or it names no
// address-book entry (no UID).
QString refusal(const QMimeData *data);

} // namespace TimelineCardDrop
