/*
 * Keeps the list and the count of CSV documents and takes a file from the open panel to a window.
 * The panel hands its chosen paths to openDocumentWithContentsOfURL, which raises a window that
 * shows the file already or starts a read on a worker; the result comes back to this object and
 * ends in a new window or an alert. The set of files being read guards that path against a second
 * read of the same file. Closing all documents and the notes about edits at quit stand apart from
 * it: the notes go through the user defaults, so that one run writes them and the next tells them.
 */
#include "extensions/csv/AppDocumentController.h"

#include "extensions/csv/DocumentWindowController.h"
#include "extensions/csv/VorloDoc.h"
#include "platform/ErrorPresenter.h"
#include "platform/UserDefaults.h"
#include "platform/WorkerResult.h"
#include "services/DefaultsKeys.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {
Q_LOGGING_CATEGORY(lcDocuments, "vorlo.extensions.csv.documents")
AppDocumentController *s_sharedDocuments = nullptr;
} // namespace

AppDocumentController::AppDocumentController(QObject *parent)
    : QObject(parent)
{
}

AppDocumentController::~AppDocumentController() = default;

AppDocumentController *AppDocumentController::sharedDocumentController()
{
    // Made on first use and without a parent, so it lives until releaseSharedDocumentController();
    // a call after that makes a new one.
    if (!s_sharedDocuments)
        s_sharedDocuments = new AppDocumentController;
    return s_sharedDocuments;
}

void AppDocumentController::releaseSharedDocumentController()
{
    // The pointer is null before the destructor starts, so nothing that runs during it is handed
    // the dying object. Without a shared controller this deletes null, which does nothing.
    delete std::exchange(s_sharedDocuments, nullptr);
}

void AppDocumentController::addDocument(VorloDoc *document)
{
    // The count rises before the document is in the list, so a slot of documentCountChanged() does
    // not find it in documents() yet. Each call needs one removeDocument() to bring the count down
    // again.
    setDocumentCount(m_documentCount + 1);
    addDocumentNoMenu(document);
}

void AppDocumentController::removeDocument(VorloDoc *document)
{
    removeDocumentNoMenu(document);
    // Here the list changes first, so a slot told of the lower count no longer finds the document.
    // The count stops at zero.
    setDocumentCount(std::max(0, m_documentCount - 1));
}

void AppDocumentController::addDocumentNoMenu(VorloDoc *document)
{
    if (document && !m_documents.contains(document))
        m_documents.append(document);
}

void AppDocumentController::removeDocumentNoMenu(VorloDoc *document)
{
    m_documents.removeAll(document);
    // Entries whose document was deleted elsewhere have turned null; they are swept out on this
    // occasion.
    m_documents.removeAll(nullptr);
}

void AppDocumentController::setDocumentCount(int count)
{
    if (count == m_documentCount)
        return;
    m_documentCount = count;
    Q_EMIT documentCountChanged(count);
}

QList<VorloDoc *> AppDocumentController::documents() const
{
    QList<VorloDoc *> list;
    // Answers a copy of plain pointers, so a caller may go through it while documents are added or
    // removed. Null entries of deleted documents are left out.
    for (const QPointer<VorloDoc> &document : m_documents) {
        if (document)
            list.append(document);
    }
    return list;
}

void AppDocumentController::myOpenDocument()
{
    if (m_openPanel) {
        m_openPanel->raise();
        m_openPanel->activateWindow();
        return;
    }
    auto *panel = new QFileDialog(nullptr, tr("Open"));
    panel->setObjectName(QStringLiteral("documentOpenPanel"));
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFiles);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder may be named by the system and still not exist; the home folder stands
    // in then.
    panel->setDirectory(QFileInfo(documents).isDir() ? documents : QDir::homePath());
    // The panel can still be asked for its files here: beginOpenPanel schedules its deletion only
    // after this handler has returned.
    beginOpenPanel(panel, DocumentFileExtensions, [this, panel](int result) {
        if (result != QDialog::Accepted)
            return;
        for (const QString &path : panel->selectedFiles())
            openDocumentWithContentsOfURL(path);
    });
}

void AppDocumentController::beginOpenPanel(
    QFileDialog *panel, const QStringList &types, std::function<void(int)> completionHandler)
{
    QStringList patterns;
    // Both spellings go into the filter, as its matching may depend on case: "csv" gives "*.csv
    // *.CSV".
    for (const QString &type : types)
        patterns << u"*." + type << u"*." + type.toUpper();
    panel->setNameFilter(tr("CSV Documents (%1)").arg(patterns.join(u' ')));
    m_openPanel = panel;
    // Set before the panel is shown, so holdsFileWrites() is true from its first moment on.
    setPresentsOpenDialog(true);
    connect(panel, &QDialog::finished, this, [this, panel, completionHandler](int result) {
        setPresentsOpenDialog(false);
        // Another panel may have been begun since; only this panel's own entry is cleared.
        if (m_openPanel == panel)
            m_openPanel = nullptr;
        if (completionHandler)
            completionHandler(result);
        // The panel is the sender of the signal being handled, so it must outlive this slot.
        panel->deleteLater();
    });
    panel->show();
    panel->raise();
    panel->activateWindow();
}

DocumentWindowController *AppDocumentController::openDocumentWithContentsOfURL(const QString &path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    // The canonical path resolves links, so two ways to one file compare equal. It is empty for a
    // file that does not exist: no window matches then, and the read below brings the error.
    const QString canonical = QFileInfo(file).canonicalFilePath();
    for (VorloDoc *document : documents()) {
        if (canonical.isEmpty() || QFileInfo(document->fileURL()).canonicalFilePath() != canonical)
            continue;
        // A document whose parent is not a window, such as one written in the background, has
        // nothing to bring forward.
        auto *shown = qobject_cast<DocumentWindowController *>(document->parent());
        if (!shown)
            continue;
        shown->show();
        shown->raise();
        shown->activateWindow();
        return shown;
    }
    // One read of a file at a time: a second open while it runs gets the window it makes.
    const QString reading = canonical.isEmpty() ? file : canonical;
    if (m_reading.contains(reading))
        return nullptr;
    // Taken out first thing when the result arrives, so the file can be opened again whether the
    // read succeeded, failed or was cancelled.
    m_reading.insert(reading);
    // Read and decoded on a worker; a read that takes a while shows that it runs and can be
    // cancelled.
    auto *progress = new QProgressDialog(tr("Opening \"%1\"…").arg(QFileInfo(file).fileName()), tr("Cancel"), 0, 0);
    progress->setObjectName(QStringLiteral("documentOpenProgress"));
    progress->setWindowTitle(QStringLiteral("Vorlo"));
    // Reads that end within half a second show no dialog. Its range of 0 to 0 makes it a busy bar
    // without a percentage.
    progress->setMinimumDuration(500);
    QPointer<QProgressDialog> shownProgress(progress);
    // The worker gets only its own copy of the path and touches no member of the controller.
    const QFuture<Result<VorloDoc::Contents>> read = QtConcurrent::run([file] { return VorloDoc::readContents(file); });
    deliverWorkerResult(read, this, [this, file, reading, shownProgress](const Result<VorloDoc::Contents> &contents) {
        m_reading.remove(reading);
        // Cancelling does not stop the read; its result is dropped once it arrives. The answer has
        // to be taken before the dialog is deleted below.
        const bool cancelled = shownProgress && shownProgress->wasCanceled();
        // Gone at once: left for a later turn of the main loop, it would live on through the
        // loop of an alert shown below, where its delayed show puts it over the alert and takes
        // the keys meant for it.
        delete shownProgress.data();
        if (cancelled) {
            Q_EMIT documentNotOpened(file);
            return;
        }
        if (!contents) {
            refuseDocument(file, contents.error());
            return;
        }
        Q_EMIT documentOpened(showDocument(file, *contents));
    });
    return nullptr;
}

void AppDocumentController::refuseDocument(const QString &path, const Error &error)
{
    qCWarning(lcDocuments) << "document not opened:" << error.description;
    ErrorPresenter::shared()->presentError(error);
    Q_EMIT documentNotOpened(path);
}

DocumentWindowController *AppDocumentController::showDocument(const QString &path, const VorloDoc::Contents &contents)
{
    auto document = std::make_unique<VorloDoc>();
    document->takeContents(path, contents);
    document->setDisplayName(QFileInfo(path).fileName());
    document->setSuggestedFileExtension(QFileInfo(path).suffix());
    // Contents and names are set while the unique_ptr still owns the document; from here on it is
    // a plain pointer given to the window. openDocumentWithContentsOfURL later finds the window as
    // the document's parent.
    VorloDoc *opened = document.release();
    auto *window = new DocumentWindowController(opened);
    addDocument(opened);
    // Where no window manager places it, the window comes up in the middle of the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // With a free area of 1920 by 1040 at the origin and a frame of 800 by 600, the window's
        // corner goes to (560, 220).
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

bool AppDocumentController::closeAllDocuments()
{
    // The windows save into their files at once: the program ends once they have closed.
    const bool closingAll = std::exchange(m_closingAll, true);
    // Puts back the former value rather than false, so a nested call does not clear the flag for
    // the outer one.
    const auto restore = qScopeGuard([this, closingAll] { m_closingAll = closingAll; });
    bool closed = true;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // close() stands before "&& closed", so the remaining windows are still asked after one
        // has refused.
        if (auto *window = qobject_cast<DocumentWindowController *>(widget); window && window->isVisible())
            closed = window->close() && closed;
    }
    return closed;
}

namespace {
// These keys are stored from one run to the next; with other names, notes already written would no
// longer be understood.
const QString NoteDocumentKey = QStringLiteral("Document");
const QString NoteFileKey = QStringLiteral("File");
const QString NoteErrorKey = QStringLiteral("Error");
} // namespace

void AppDocumentController::noteEditsAtQuit(const QString &documentName, const QString &file, const QString &error)
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    // Appends to what is stored, so several documents can leave notes during one quit.
    QVariantList notes = defaults->arrayForKey(DefaultsKeys::EditsKeptAtQuit);
    QVariantMap note { { NoteDocumentKey, documentName } };
    // A note holds a file or an error, not both: a file name wins, and the error is stored only
    // without one.
    if (!file.isEmpty())
        note.insert(NoteFileKey, file);
    else
        note.insert(NoteErrorKey, error);
    notes.append(note);
    defaults->setObject(notes, DefaultsKeys::EditsKeptAtQuit);
}

void AppDocumentController::tellEditsKeptAtQuit()
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    const QVariantList notes = defaults->arrayForKey(DefaultsKeys::EditsKeptAtQuit);
    if (notes.isEmpty())
        return;
    // Removed before anything is shown, so the notes are not told again should the program end
    // while telling them.
    defaults->removeObjectForKey(DefaultsKeys::EditsKeptAtQuit);
    QStringList lines;
    bool lost = false;
    for (const QVariant &item : notes) {
        const QVariantMap note = item.toMap();
        const QString name = note.value(NoteDocumentKey).toString();
        const QString file = note.value(NoteFileKey).toString();
        if (!file.isEmpty()) {
            // Both values go into one arg() call, which replaces in a single pass: a document name
            // that holds "%2" stays as it is.
            lines.append(tr("The edits of “%1” are in the file “%2”.").arg(name, QDir::toNativeSeparators(file)));
        } else {
            // One lost document is enough to choose the graver message for the whole list; the
            // lines still tell each document's own outcome.
            lost = true;
            lines.append(tr("The edits of “%1” could not be kept: %2").arg(name, note.value(NoteErrorKey).toString()));
        }
    }
    const QString message = lost ? tr("Some document edits could not be kept when Vorlo last quit.")
                                 : tr("Document edits were kept in new files when Vorlo last quit.");
    ErrorPresenter::shared()->notifyError(Error::make(ErrorDomain::File, 0, message, lines.join(u'\n')));
}
