#pragma once

#include "extensions/Extension.h"
#include "extensions/csv/TextEncoding.h"
#include "extensions/tokens/TokenKeys.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

class DocumentWindowController;
class QWidget;
class ReportResultRow;
class TimeRecordGroupItem;

// Writes work-times as lines of text files: the file's path and name, each line, the header
// and the file's tags are all composed from token arrays; the extension adds no separators.
class ExtensionCSV : public Extension {
    Q_OBJECT

public:
    static inline const QString ClassName = QStringLiteral("ExtensionCSV");
    static inline const QString TemplateResource = QStringLiteral(":/extensions/CSVExtensionTemplate.vorloext");

    static inline const QString FilePathKey = QStringLiteral("FilePath");
    static inline const QString ContentKey = QStringLiteral("Content");
    static inline const QString FileTagsKey = QStringLiteral("FileTags");
    static inline const QString HeaderKey = QStringLiteral("Header");
    static inline const QString FileEncodingKey = QStringLiteral("FileEncoding");
    static inline const QString FileModeKey = QStringLiteral("FileMode");
    static inline const QString PathDataKey = QStringLiteral("PathData");

    // What a live write notes in its queue entry before it changes the file.
    static inline const QString ProgressFileKey = QStringLiteral("File");
    static inline const QString ProgressLineKey = QStringLiteral("Line");
    static inline const QString ProgressDigestKey = QStringLiteral("Digest");

    // The extended attribute that carries a file's tags, comma-separated.
    static inline const char TagsAttribute[] = "user.xdg.tags";

    // Values of fileMode.
    enum CSVFileMode : int { NoLocation = 0, LocalFolder = 1, CloudFolder = 2 };

    // String-encoding numbers stored as "FileEncoding".
    enum StringEncoding : qint64 {
        ASCIIStringEncoding = TextEncoding::ASCII,
        UTF8StringEncoding = TextEncoding::UTF8,
        ISOLatin1StringEncoding = TextEncoding::ISOLatin1,
        UnicodeStringEncoding = TextEncoding::Unicode,
        UTF16BigEndianStringEncoding = TextEncoding::UTF16BigEndian,
        UTF16LittleEndianStringEncoding = TextEncoding::UTF16LittleEndian,
    };

    // The cloud folder is not offered on this platform; a stored mode 2 reads as 0.
    static constexpr bool cloudLocationOffered = false;

    explicit ExtensionCSV(QObject *parent = nullptr);

    // A new extension filled from `dictionary`, or from the bundled template without one.
    static std::unique_ptr<ExtensionCSV> itemFromDictionary(const std::optional<QVariantMap> &dictionary);

    QString extensionClass() const override { return ClassName; }
    QString extensionIcon() const override { return QStringLiteral("extensionCSV"); }
    bool supportsGrouping() const override { return true; }

    TokenArray filePathTokenArray() const { return m_filePathTokenArray; }
    void setFilePathTokenArray(const TokenArray &tokens);
    TokenArray contentTokenArray() const { return m_contentTokenArray; }
    void setContentTokenArray(const TokenArray &tokens);
    TokenArray fileTagsTokenArray() const { return m_fileTagsTokenArray; }
    void setFileTagsTokenArray(const TokenArray &tokens);
    bool headerLine() const { return m_headerLine; }
    void setHeaderLine(bool on);
    qint64 fileEncoding() const { return m_fileEncoding; }
    void setFileEncoding(qint64 encoding);

    int fileMode() const { return m_fileMode; }
    // Choosing the current mode again switches to mode 0; mode 1 opens the folder panel.
    void setFileMode(int mode, QWidget *window = nullptr);

    // The chosen folder as its absolute path (stored as "PathData"); empty without one.
    QByteArray localPathBookmarkData() const { return m_localPathBookmarkData; }
    void setLocalPathBookmarkData(const QByteArray &data);
    QString localFolderPath() const { return QString::fromUtf8(m_localPathBookmarkData); }
    QString localPathText() const;
    QString localPathTipText() const;

    // Runs the folder panel as a sheet on `window`; `completion` runs after the panel ended.
    void openOpenPanelForWindow(QWidget *window, std::function<void()> completion);
    // What the panel's end does: an empty path (cancel) is a problem, a folder clears it.
    void handleFolderPanelResult(const QString &folderPath);
    // Shows the chosen folder in the file manager.
    void activateFileViewer();

    QVariantList parameterArray() const override;

    // Appends one line for `record` to the file its tokens name and links the record to it.
    void writeCounterItem(TimeRecordMO *record, const ExtensionPublishEntry &entry, WriteMode mode,
        CompletionHandler completionHandler) override;
    // The same for the queue's reports together: one read and one write of each file.
    void writeCounterItemBatch(const ReportBatch &batch) override;
    // The same for a group row: its first work-time names the file; no link is made.
    void writeGroupItem(const TimeRecordGroupItem *group, WriteMode mode, CompletionHandler completionHandler);

    // Report export: into a new document window without a file location, else into one file
    // per expanded file name (ExtensionCSVExport.cpp).
    void writeCounterItemsForReport(ReportMO *report, CompletionHandler completionHandler) override;
    // The rows' lines in a new document window; the window, or null when nothing was shown.
    // With flagAsBilled the work-times written are marked billed on the document's first save.
    // The window is named by the rows' file name, or by `reportName` when the rows' names differ.
    DocumentWindowController *newDocumentsWithItems(
        const QList<ReportResultRow> &rows, CompletionHandler completionHandler, const QString &reportName = {});
    // Appends the rows to their files: nothing is saved when one row fails before the saves.
    void writeCounterItems(const QList<ReportResultRow> &rows, CompletionHandler completionHandler);

    QVariantMap convertToDictionary() const override;

protected:
    QString defaultTitle() const override;
    void readDictionary(const QVariantMap &dictionary) override;

private:
    // While editing, with a problem, or while the document open panel is shown, nothing is written.
    bool writesHeldBack() const;
    void write(TimeRecordMO *record, const TimeRecordGroupItem *group, const ExtensionPublishEntry &entry,
        WriteMode mode, const CompletionHandler &completionHandler);
    // One line to write: the work-time (or the group and its first work-time), the queue's entry
    // (an empty one outside the queue) and its answer.
    struct LineItem {
        TimeRecordMO *record = nullptr;
        const TimeRecordGroupItem *group = nullptr;
        std::shared_ptr<const ExtensionPublishEntry> entry;
        CompletionHandler completionHandler;
    };
    using ProgressRecorder = std::function<Result<void>(const QList<std::pair<qsizetype, QVariantMap>> &progress)>;
    // Writes the lines, each file read and replaced once for all its lines, after the progress
    // of all of them is noted at once through `recordProgress` (by index into `items`).
    void writeLines(const QList<LineItem> &items, WriteMode mode, const ProgressRecorder &recordProgress);
    // Links the work-time to its line, unless it is linked to it already.
    void linkLine(TimeRecordMO *record, qsizetype lineNumber);
    void fail(const QString &text, const CompletionHandler &completionHandler);

    TokenArray m_filePathTokenArray;
    TokenArray m_contentTokenArray;
    TokenArray m_fileTagsTokenArray;
    int m_fileMode = NoLocation;
    QByteArray m_localPathBookmarkData;
    bool m_headerLine = false;
    qint64 m_fileEncoding = UTF8StringEncoding;
};
