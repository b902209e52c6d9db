/*
 * Keeps one text document in memory and moves it to and from disk. The text exists as a whole
 * string, as a list of lines and as a form split for the window; the last two are derived from the
 * string after a read or an edit and dropped when it changes. Saving goes through writeFor(),
 * performWrite() and takeWritten(), and loading through readContents() and takeContents(). The
 * middle step of a save and the first of a load use no members, so they can run on another thread,
 * while the others belong to the document's own.
 */
#include "extensions/csv/VorloDoc.h"

#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <sys/xattr.h>

#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcDocument, "vorlo.extensions.csv.document")

Error fileError(const QString &description)
{
    return Error::make(ErrorDomain::File, 0, description);
}

} // namespace

VorloDoc::VorloDoc(QObject *parent)
    : QObject(parent)
{
}

// Only the last extension is removed: "a.b.csv" becomes "a.b", while "report" stays whole.
void VorloDoc::setDisplayName(const QString &name)
{
    const QFileInfo info(name);
    m_displayName = info.suffix().isEmpty() ? name : info.completeBaseName();
}

void VorloDoc::takeEditedText(const QString &shownText)
{
    // Must be found before the text is replaced, because it is read from the old text.
    const QString end = paragraphEnd();
    // Kept for the next edit: a text replaced whole has, for a while, no line end to tell.
    m_paragraphEnd = end;
    m_fileContentString = shownText;
    if (end != u"\n")
        m_fileContentString.replace(QChar(u'\n'), end);
    // The lines and the split text came from the old string; lineArray() rebuilds the lines when
    // next asked.
    m_lineArray.clear();
    m_linesFromText = true;
    m_shownText.reset();
    m_documentEdited = true;
}

// The first line end in the text decides for the whole document, so "a\r\nb\n" gives "\r\n".
// Without one, the remembered end is used, and failing that "\r", which is also what
// updateContent() puts between lines.
QString VorloDoc::paragraphEnd() const
{
    for (qsizetype i = 0; i < m_fileContentString.size(); ++i) {
        const QChar c = m_fileContentString.at(i);
        if (c == u'\r')
            return i + 1 < m_fileContentString.size() && m_fileContentString.at(i + 1) == u'\n' ? QStringLiteral("\r\n")
                                                                                                : QStringLiteral("\r");
        if (c == u'\n' || c == QChar(0x2029))
            return QString(c);
    }
    return m_paragraphEnd.isEmpty() ? QStringLiteral("\r") : m_paragraphEnd;
}

// A missing file gives an empty stamp, so a file deleted after it was read also counts as changed.
VorloDoc::FileStamp VorloDoc::fileStamp(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return { info.lastModified(), info.size() };
}

bool VorloDoc::fileChangedOnDisk() const
{
    return !m_fileURL.isEmpty() && fileStamp(m_fileURL) != m_fileStamp;
}

QStringList VorloDoc::lineArray() const
{
    // Lines are split only on demand, even though the method is const, and the flag is cleared so
    // that later calls reuse them.
    if (m_linesFromText) {
        m_linesFromText = false;
        m_lineArray = normalisedLines(m_fileContentString).split(QChar(u'\n'));
        // A line end after the last line leaves one empty element, which is not a line: "a\rb\r"
        // gives two lines. An empty text gives none.
        if (!m_lineArray.isEmpty() && m_lineArray.last().isEmpty())
            m_lineArray.removeLast();
    }
    return m_lineArray;
}

void VorloDoc::updateContent()
{
    // Without line mode the string itself is the source and must not be rebuilt, as that would
    // replace its own line ends with "\r".
    if (m_writeLines)
        m_fileContentString = lineArray().join(QChar(u'\r'));
}

qint64 VorloDoc::suggestedDocumentEncoding() const
{
    const qint64 suggested = m_suggestedStringEncoding;
    if (suggested == 0 || suggested == TextEncoding::UTF8 || suggested == NoStringEncoding)
        return TextEncoding::UTF8;
    return TextEncoding::canEncode(m_fileContentString, suggested) ? suggested : TextEncoding::UTF8;
}

// Saves in one call. When the write fails, the path, the stamp and the edited state stay as they
// were and saved() is not emitted.
Result<void> VorloDoc::writeToURL(const QString &path)
{
    const Result<Written> written = performWrite(writeFor(path));
    if (!written)
        return written.error();
    takeWritten(path, *written);
    return {};
}

// Collects what a write needs as values, so that later edits do not reach it. A text given by the
// window is not stored in the document here; takeWritten() does that once it is on disk.
VorloDoc::Write VorloDoc::writeFor(const QString &path, const std::optional<QString> &shownText)
{
    Write write;
    write.path = path;
    if (shownText) {
        // As takeEditedText() ends the lines, here on the thread that writes.
        const QString end = paragraphEnd();
        m_paragraphEnd = end;
        write.text = *shownText;
        if (end != u"\n")
            write.lineEnd = end;
    } else {
        updateContent();
        write.text = m_fileContentString;
    }
    write.encoding = m_documentStringEncoding;
    write.suggestedEncoding = m_suggestedStringEncoding;
    write.byteOrderMark = m_byteOrderMark;
    write.tagLine = m_suggestedTagLine;
    return write;
}

Result<VorloDoc::Written> VorloDoc::performWrite(const Write &write)
{
    Written written;
    written.text = write.text;
    if (!write.lineEnd.isEmpty())
        written.text.replace(QChar(u'\n'), write.lineEnd);
    written.encoding = write.encoding;
    // The choice is made after the line ends were put in, on the exact text to be written. A
    // suggestion that cannot hold it gives way to UTF-8.
    if (written.encoding == NoStringEncoding) {
        const qint64 suggested = write.suggestedEncoding;
        const bool plain = suggested == 0 || suggested == TextEncoding::UTF8 || suggested == NoStringEncoding;
        written.encoding
            = !plain && TextEncoding::canEncode(written.text, suggested) ? suggested : qint64(TextEncoding::UTF8);
    }
    const QString name = QFileInfo(write.path).fileName();
    // Encoding alone would put a substitute for a character the encoding lacks, so such a text is
    // refused before the file is touched.
    if (!TextEncoding::canEncode(written.text, written.encoding))
        return fileError(tr("The text of \"%1\" cannot be written in the chosen encoding.").arg(name));
    const QByteArray data = TextEncoding::encode(written.text, written.encoding, write.byteOrderMark);
    // The rename puts a new file in place: the old one's tags are carried over by hand.
    const QStringList oldTags = fileTags(write.path);
    const Result<void> done = AtomicFile::write(write.path, data);
    if (!done)
        return done.error();
    mergeTags(write.path, (oldTags + QStringList { write.tagLine }).join(u','));
    // Taken after the write, so that the document's own save is not seen by fileChangedOnDisk() as
    // a change from outside.
    written.stamp = fileStamp(write.path);
    return written;
}

void VorloDoc::takeWritten(const QString &path, const Written &written, WrittenText text)
{
    // Otherwise the document's text is not the one written: text and edited state stay, and only
    // the path and the stamp are updated.
    if (text == WrittenText::Current) {
        // The text written is the document's own unless it was the window's or got its line ends.
        if (!written.text.isSharedWith(m_fileContentString)) {
            m_fileContentString = written.text;
            m_lineArray.clear();
            m_linesFromText = true;
            m_shownText.reset();
        }
        m_documentEdited = false;
    }
    m_fileURL = path;
    m_fileStamp = written.stamp;
    // Emitted last, so that listeners, such as the export's billing, find the document in its
    // saved state.
    Q_EMIT saved(path);
}

Result<void> VorloDoc::readFromURL(const QString &path)
{
    Result<Contents> contents = readContents(path);
    if (!contents)
        return contents.error();
    takeContents(path, std::move(*contents));
    return {};
}

Result<VorloDoc::Contents> VorloDoc::readContents(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // Checked first to give a message of its own; the limit is passed to the read as well, since
    // the file may grow in between.
    if (QFileInfo(path).size() > MaximumDocumentBytes) {
        return fileError(tr("The file \"%1\" is too large to be shown: documents of up to %2 MB open.")
                             .arg(name)
                             .arg(MaximumDocumentBytes / (1024 * 1024)));
    }
    Contents contents;
    // Taken before the read: a write by another program meanwhile counts as a change.
    contents.stamp = fileStamp(path);
    {
        // Never a pipe or a device, which could block or never end. The bytes go once decoded.
        const Result<QByteArray> read
            = AtomicFile::readRegularFile(path, MaximumDocumentBytes, AtomicFile::Links::FollowToRegularFile);
        if (!read)
            return fileError(tr("The file \"%1\" could not be opened.").arg(name));
        Result<TextEncoding::Decoded> decoded = TextEncoding::decode(*read);
        if (!decoded)
            return fileError(tr("The file \"%1\" is not a text file.").arg(name));
        contents.text = std::move(decoded->text);
        contents.encoding = decoded->encoding;
        contents.byteOrderMark = decoded->byteOrderMark;
    }
    // Split at its paragraph ends here on the worker, so that the window only shows it.
    auto shown = std::make_shared<DocumentText>(DocumentText::fromText(contents.text));
    if (shown->longestLine() > MaximumLineCharacters) {
        return fileError(tr("The file \"%1\" has a line too long to be shown (over %2 characters).")
                             .arg(name)
                             .arg(MaximumLineCharacters));
    }
    contents.shown = std::move(shown);
    return contents;
}

QString VorloDoc::normalisedLines(const QString &text)
{
    if (!text.contains(u'\r') && !text.contains(QChar(0x2029)))
        return text;
    QString normalised = text;
    // The pair must be replaced first. Otherwise "a\r\nb" would become "a\n\nb", with an empty
    // line that was never there.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QChar(u'\r'), QChar(u'\n'));
    normalised.replace(QChar(0x2029), QChar(u'\n'));
    return normalised;
}

void VorloDoc::takeContents(const QString &path, Contents contents)
{
    m_documentStringEncoding = contents.encoding;
    m_byteOrderMark = contents.byteOrderMark;
    m_fileContentString = std::move(contents.text);
    // The remembered line end belonged to the previous text and must not decide for this one.
    m_paragraphEnd.clear();
    m_lineArray.clear();
    m_linesFromText = true;
    m_shownText = std::move(contents.shown);
    m_fileURL = path;
    m_fileStamp = contents.stamp;
    m_documentEdited = false;
}

DocumentText VorloDoc::takeShownText()
{
    // In line mode, or when the split text was already handed over or dropped, it is built again
    // from the string.
    if (m_writeLines || !m_shownText)
        return DocumentText::fromText(m_fileContentString);
    // Handed over once, not copied: the document keeps its text, and the window its lines.
    const std::shared_ptr<DocumentText> shown = std::exchange(m_shownText, nullptr);
    return std::move(*shown);
}

QStringList VorloDoc::fileTags(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // The first call, without a buffer, only asks for the size. A missing attribute or an error
    // gives a negative number, and both count as no tags.
    const ssize_t size = ::getxattr(name.constData(), TagsAttribute, nullptr, 0);
    if (size <= 0)
        return {};
    QByteArray buffer(size, Qt::Uninitialized);
    const ssize_t read = ::getxattr(name.constData(), TagsAttribute, buffer.data(), buffer.size());
    if (read <= 0)
        return {};
    // Uses the length of the second call, as the attribute may have become shorter since the
    // first.
    return QString::fromUtf8(buffer.constData(), read).split(u',', Qt::SkipEmptyParts);
}

// Adds tags without removing any: a file tagged "a,b" and a line of " b, c" give "a,b,c". Existing
// tags keep their place at the front.
void VorloDoc::mergeTags(const QString &path, const QString &tagLine)
{
    if (tagLine.isEmpty())
        return;
    QStringList tags;
    for (const QString &tag : tagLine.split(u',', Qt::SkipEmptyParts)) {
        const QString trimmed = tag.trimmed();
        if (!trimmed.isEmpty() && !tags.contains(trimmed))
            tags.append(trimmed);
    }
    if (tags.isEmpty())
        return;
    QStringList merged = fileTags(path);
    for (const QString &tag : tags) {
        if (!merged.contains(tag))
            merged.append(tag);
    }
    const QByteArray value = merged.join(u',').toUtf8();
    const QByteArray name = QFile::encodeName(path);
    // A failure is only logged and not returned, so a file system without such attributes does not
    // make a save fail.
    if (::setxattr(name.constData(), TagsAttribute, value.constData(), value.size(), 0) != 0)
        qCWarning(lcDocument) << "file tags not set, errno" << errno;
}
