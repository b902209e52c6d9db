#pragma once

#include "extensions/csv/VorloDoc.h"

#include <QFileDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <functional>

class DocumentWindowController;
class QWidget;

// The program's documents: those shown in windows are counted, those the CSV extension writes
// in the background are not. It runs the open panel through which the user opens CSV files
// into windows; while the panel is shown the CSV extension writes nothing.
class AppDocumentController : public QObject {
    Q_OBJECT

public:
    // The file extensions of the one document type.
    static inline const QStringList DocumentFileExtensions = { QStringLiteral("csv") };

    explicit AppDocumentController(QObject *parent = nullptr);
    ~AppDocumentController() override;

    static AppDocumentController *sharedDocumentController();
    // Takes the shared one down (at quit, while the application exists).
    static void releaseSharedDocumentController();

    // A counted document: it stays until its window closes.
    void addDocument(VorloDoc *document);
    void removeDocument(VorloDoc *document);
    // Uncounted documents, for writes without a window.
    void addDocumentNoMenu(VorloDoc *document);
    void removeDocumentNoMenu(VorloDoc *document);

    int documentCount() const { return m_documentCount; }
    void setDocumentCount(int count);
    QList<VorloDoc *> documents() const;
    bool presentsOpenDialog() const { return m_presentsOpenDialog; }
    void setPresentsOpenDialog(bool shown) { m_presentsOpenDialog = shown; }
    // A document window replaces its file on a worker between these two.
    void beginSave() { ++m_saves; }
    void endSave() { m_saves = std::max(0, m_saves - 1); }
    // While the open panel is up or a document's file is replaced, the CSV extension writes
    // nothing: the file may be one it writes, and a line it added meanwhile would be lost.
    bool holdsFileWrites() const { return m_presentsOpenDialog || m_saves > 0; }
    // True while closeAllDocuments() runs.
    bool closesAllDocuments() const { return m_closingAll; }

    // The open panel for CSV documents, shown without blocking; each chosen file opens in its
    // own window. While a panel is up, a second request brings that one to the front.
    void myOpenDocument();
    // Shows `panel` (deleted once it has ended) for files of the given extensions. The
    // completion gets QDialog::Accepted or QDialog::Rejected, after presentsOpenDialog has
    // become false again.
    void beginOpenPanel(QFileDialog *panel, const QStringList &types, std::function<void(int)> completionHandler);
    // The shown open panel, if any.
    QFileDialog *openPanel() const { return m_openPanel; }
    // Brings forward the window that shows that file already and answers it; else reads the file
    // on a worker into a counted document in a new window, announced by documentOpened(), and
    // answers null. A file that cannot be read (or is too large to show) is told in an alert and
    // opens nothing (documentNotOpened()).
    DocumentWindowController *openDocumentWithContentsOfURL(const QString &path);
    // The standard Open and New commands have no effect.
    void openDocument() { }
    void newDocument() { }

    // Closes every document window, each saving its edits or asking about them; false when one
    // stays open because the user kept it.
    bool closeAllDocuments();

    // Notes for the next launch where a quit signal put a document's edits (`file`), or why it
    // could not keep them (`error`).
    static void noteEditsAtQuit(const QString &documentName, const QString &file, const QString &error);
    // Tells the user what the last run's quit did with document edits, once; called at launch.
    static void tellEditsKeptAtQuit();

Q_SIGNALS:
    void documentCountChanged(int count);
    void documentOpened(DocumentWindowController *window);
    void documentNotOpened(const QString &path);

private:
    void refuseDocument(const QString &path, const Error &error);
    DocumentWindowController *showDocument(const QString &path, const VorloDoc::Contents &contents);

    QList<QPointer<VorloDoc>> m_documents;
    // Files being read for a window, by their canonical path.
    QSet<QString> m_reading;
    QPointer<QFileDialog> m_openPanel;
    int m_documentCount = 0;
    bool m_presentsOpenDialog = false;
    int m_saves = 0;
    bool m_closingAll = false;
};
