#pragma once

#include "extensions/csv/DocumentText.h"
#include "extensions/csv/TextEncoding.h"
#include "platform/Result.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

// One CSV text file held as its lines: read from a file (its encoding detected), written back
// whole with its lines joined by one carriage return, in its encoding, with tags merged into
// the file's tag attribute. Documents of a report export get a window; those the extension
// writes in the background never do.
class VorloDoc : public QObject {
    Q_OBJECT

public:
    // documentStringEncoding while none is chosen.
    static constexpr qint64 NoStringEncoding = TextEncoding::None;
    static inline const QString DocumentType = QStringLiteral("DocumentType");
    static inline const char TagsAttribute[] = "user.xdg.tags";

    explicit VorloDoc(QObject *parent = nullptr);

    // The lines of a text read or edited are split from it when first asked for.
    QStringList lineArray() const;
    void setLineArray(const QStringList &lines)
    {
        m_lineArray = lines;
        m_linesFromText = false;
    }
    void appendLine(const QString &line)
    {
        m_lineArray = lineArray();
        m_linesFromText = false;
        m_lineArray.append(line);
    }
    QString fileContentString() const { return m_fileContentString; }
    void setFileContentString(const QString &text)
    {
        m_fileContentString = text;
        m_paragraphEnd.clear();
        m_shownText.reset();
    }

    // The look of the text in the document's window; fixed.
    static QString textFontName() { return QStringLiteral("Courier"); }
    static double textFontSize() { return 14; }
    static double textColorWhite() { return 0.3; }

    qint64 documentStringEncoding() const { return m_documentStringEncoding; }
    void setDocumentStringEncoding(qint64 encoding) { m_documentStringEncoding = encoding; }
    // Whether the file starts with its encoding's byte-order mark: as read, or as chosen for a
    // new file.
    bool byteOrderMark() const { return m_byteOrderMark; }
    void setByteOrderMark(bool on) { m_byteOrderMark = on; }
    qint64 suggestedStringEncoding() const { return m_suggestedStringEncoding; }
    void setSuggestedStringEncoding(qint64 encoding) { m_suggestedStringEncoding = encoding; }
    QString suggestedTagLine() const { return m_suggestedTagLine; }
    void setSuggestedTagLine(const QString &tags) { m_suggestedTagLine = tags; }
    bool writeLines() const { return m_writeLines; }
    void setWriteLines(bool on) { m_writeLines = on; }
    // The extension the save panel proposes: "csv" while none is set.
    QString suggestedFileExtension() const
    {
        return m_suggestedFileExtension.isEmpty() ? QStringLiteral("csv") : m_suggestedFileExtension;
    }
    void setSuggestedFileExtension(const QString &extension) { m_suggestedFileExtension = extension; }
    QStringList suggestedTags() const { return m_suggestedTags; }
    void setSuggestedTags(const QStringList &tags) { m_suggestedTags = tags; }

    // The name the window shows: without its extension.
    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString &name);
    // The file the document was read from or last saved to; empty while it has none.
    QString fileURL() const { return m_fileURL; }
    void setFileURL(const QString &path) { m_fileURL = path; }

    // Edits the user made that are not written yet; a successful write clears it.
    bool isDocumentEdited() const { return m_documentEdited; }
    void setDocumentEdited(bool edited) { m_documentEdited = edited; }
    // The text as the window shows it, its lines ended by line feeds: kept as the lines and as
    // the text, whose lines end as the file's own do. Marks the document edited.
    void takeEditedText(const QString &shownText);
    // The paragraph end the text uses: the first one found; when it has none, the one it had
    // before an edit took them all, else a carriage return.
    QString paragraphEnd() const;
    // Whether another program changed or removed the file since it was last read or written.
    bool fileChangedOnDisk() const;

    // The lines joined by carriage returns, when writeLines is on.
    void updateContent();
    // The encoding written when none is chosen: the suggested one when it can hold the text,
    // else UTF-8.
    qint64 suggestedDocumentEncoding() const;

    // Writes the whole text atomically, then merges the tags (tag errors are ignored).
    Result<void> writeToURL(const QString &path);

    Result<void> readFromURL(const QString &path);

    // What opens in a window in a few seconds; a larger file, or one with a longer line, is
    // refused with a message that says so.
    static constexpr qint64 MaximumDocumentBytes = 32 * 1024 * 1024;
    static constexpr qsizetype MaximumLineCharacters = 128 * 1024;
    // The file as last read or written, to notice another program's writes.
    struct FileStamp {
        QDateTime modified;
        qint64 size = -1;
        bool operator==(const FileStamp &) const = default;
    };
    // A write of the whole text, taken from the document so that it can run on any thread.
    struct Write {
        QString path;
        // The text as written; or, with `lineEnd` set, as a window shows it (lines ended by line
        // feeds), which the write ends with `lineEnd` as the file's own lines are.
        QString text;
        QString lineEnd;
        // NoStringEncoding: the suggested one when it can hold the text, else UTF-8.
        qint64 encoding = NoStringEncoding;
        qint64 suggestedEncoding = 0;
        bool byteOrderMark = false;
        QString tagLine;
    };
    // What a write put into its file.
    struct Written {
        QString text;
        qint64 encoding = NoStringEncoding;
        FileStamp stamp;
    };
    // The write of the document's text into `path`; of `shownText` (as takeEditedText() takes
    // it) when given.
    Write writeFor(const QString &path, const std::optional<QString> &shownText = std::nullopt);
    // Encodes and writes atomically (temporary file beside it, synced, renamed; never through a
    // link), then merges the tags. Safe on any thread.
    static Result<Written> performWrite(const Write &write);
    // Whether the text written is what the document holds now, or edits came meanwhile.
    enum class WrittenText { Current, Outdated };
    // The document was written into `path`: it is that file's now, not edited unless the text
    // written is outdated (then its text stays), and saved() follows.
    void takeWritten(const QString &path, const Written &written, WrittenText text = WrittenText::Current);
    // What reading a file gives: its text as decoded, as shown (its lines), and how it was
    // written.
    struct Contents {
        QString text;
        // Handed over to the one window that shows it.
        std::shared_ptr<DocumentText> shown;
        qint64 encoding = NoStringEncoding;
        bool byteOrderMark = false;
        FileStamp stamp;
    };
    // Reads and decodes the file, within the bounds above; safe on any thread.
    static Result<Contents> readContents(const QString &path);
    // Becomes the document of `path`, as read.
    void takeContents(const QString &path, Contents contents);
    // The lines as a window shows them: what the read prepared, handed over once, or else made
    // from the text.
    DocumentText takeShownText();
    static QString normalisedLines(const QString &text);

    // Adds the tags of `tagLine` (split at ",") to the file's tag attribute.
    static void mergeTags(const QString &path, const QString &tagLine);
    static QStringList fileTags(const QString &path);

Q_SIGNALS:
    // A write to `path` succeeded.
    void saved(const QString &path);

private:
    mutable QStringList m_lineArray;
    // Whether the lines are still to be split from the text.
    mutable bool m_linesFromText = false;
    QString m_fileContentString;
    // The paragraph end of the text before the last edit.
    QString m_paragraphEnd;
    qint64 m_documentStringEncoding = NoStringEncoding;
    bool m_byteOrderMark = false;
    qint64 m_suggestedStringEncoding = 0;
    QString m_suggestedTagLine;
    bool m_writeLines = false;
    QString m_suggestedFileExtension;
    QStringList m_suggestedTags;
    QString m_displayName;
    QString m_fileURL;
    std::shared_ptr<DocumentText> m_shownText;
    bool m_documentEdited = false;
    static FileStamp fileStamp(const QString &path);
    FileStamp m_fileStamp;
};
