#include "extensions/csv/DocumentWindowController.h"

#include "extensions/csv/AppDocumentController.h"
#include "extensions/csv/DocumentTextView.h"
#include "extensions/csv/TextEncoding.h"
#include "extensions/csv/VorloDoc.h"
#include "platform/ErrorPresenter.h"
#include "platform/FreedMemory.h"
#include "platform/PrintPanel.h"
#include "platform/QuitRequest.h"
#include "platform/UserDefaults.h"
#include "platform/WorkerResult.h"
#include "services/DefaultsKeys.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {
Q_LOGGING_CATEGORY(lcDocumentWindow, "vorlo.extensions.csv.window")
} // namespace

DocumentWindowController::DocumentWindowController(VorloDoc *document, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_document(document)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("documentWindow"));
    if (m_document)
        m_document->setParent(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("documentBar"));
    bar->setStyleSheet(QStringLiteral("#documentBar { background: #ececec; border-bottom: 1px solid #d0d0d0; }"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 5, 8, 5);
    auto *print = new QPushButton(tr("Print…"), bar);
    print->setObjectName(QStringLiteral("printButton"));
    auto *save = new QPushButton(tr("Save…"), bar);
    m_saveButton = save;
    save->setObjectName(QStringLiteral("saveButton"));
    save->setDefault(true);
    barLayout->addStretch(1);
    barLayout->addWidget(print);
    barLayout->addWidget(save);
    layout->addWidget(bar);
    m_textView = new DocumentTextView(this);
    m_textView->setObjectName(QStringLiteral("documentText"));
    m_textView->setFrameShape(QFrame::NoFrame);
    QFont font(VorloDoc::textFontName());
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(int(VorloDoc::textFontSize()));
    m_textView->setFont(font);
    const int grey = int(VorloDoc::textColorWhite() * 255);
    QPalette colours = m_textView->palette();
    colours.setColor(QPalette::Text, QColor(grey, grey, grey));
    colours.setColor(QPalette::Base, Qt::white);
    m_textView->setPalette(colours);
    layout->addWidget(m_textView, 1);
    connect(m_textView, &DocumentTextView::textChanged, this, &DocumentWindowController::handleTextEdited);
    connect(save, &QPushButton::clicked, this, &DocumentWindowController::saveDocument);
    connect(print, &QPushButton::clicked, this, &DocumentWindowController::printDocument);
    new QShortcut(QKeySequence::Save, this, this, &DocumentWindowController::saveDocument);
    new QShortcut(QKeySequence::Print, this, this, &DocumentWindowController::printDocument);
    resize(640, 480);
    windowDidLoad();
}

DocumentWindowController::~DocumentWindowController()
{
    // A file being replaced is replaced whole before the program may end.
    if (m_saveRunning)
        m_save.waitForFinished();
    // The text goes first, then what it took goes back to the system: it was made on the worker
    // that read the file, and that thread's heap would otherwise keep it for the next file read
    // there, a new heap at each open.
    delete m_textView;
    delete m_document;
    giveBackFreedMemory();
}

void DocumentWindowController::windowDidLoad()
{
    if (!m_document)
        return;
    m_document->updateContent();
    m_textPending = false;
    m_showingDocument = true;
    // The lines were split on the worker that read the file: showing them lays out only those
    // in view, whatever the size of the text.
    m_textView->setDocumentText(m_document->takeShownText());
    m_showingDocument = false;
    m_loaded = true;
    showTitle();
    qCDebug(lcDocumentWindow) << "document shown:" << m_textView->documentText().lineCount() << "lines";
}

void DocumentWindowController::fitWidthToText()
{
    const QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = shown ? shown->availableGeometry() : QRect(0, 0, 1280, 800);
    // Room for the vertical scroll bar, which a longer text shows.
    const int wanted = m_textView->textWidth() + 2 * m_textView->frameWidth()
        + m_textView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_textView);
    const int width = std::min(std::max(wanted, minimumSizeHint().width()), area.width());
    setGeometry(area.left() + (area.width() - width) / 2, y(), width, height());
}

void DocumentWindowController::handleTextEdited()
{
    if (m_showingDocument || !m_document)
        return;
    // A large text is taken from the view when it is saved: copying it at every key would keep
    // the window from answering.
    m_textPending = true;
    ++m_edits;
    m_document->setDocumentEdited(true);
    if (m_textView->documentText().characterCount() <= EditCopyCharacters)
        takeEditedText();
    setWindowModified(true);
}

void DocumentWindowController::takeEditedText()
{
    if (!m_textPending || !m_document)
        return;
    m_textPending = false;
    m_document->takeEditedText(m_textView->toPlainText());
}

void DocumentWindowController::showTitle()
{
    if (!m_document)
        return;
    setWindowTitle(m_document->displayName() + QStringLiteral("[*]"));
    // A document with a file saves into it; one without asks where.
    m_saveButton->setText(m_document->fileURL().isEmpty() ? tr("Save…") : tr("Save"));
    setWindowModified(m_document->isDocumentEdited());
}

void DocumentWindowController::saveDocument()
{
    if (!m_document || !m_loaded)
        return;
    if (!m_document->fileURL().isEmpty()) {
        saveToFile(m_document->fileURL());
        return;
    }
    auto *panel = new QFileDialog(this, tr("Save"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setDefaultSuffix(m_document->suggestedFileExtension());
    // Where the user saved last, else the documents folder, else home: a folder that is missing
    // would leave the panel in whatever folder the program was started from.
    QString folder = UserDefaults::standardUserDefaults()->stringForKey(DefaultsKeys::LastSaveFolder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    panel->setDirectory(folder);
    panel->selectFile(m_document->displayName() + u'.' + m_document->suggestedFileExtension());
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString &path) { saveToFile(path); });
    panel->open();
}

bool DocumentWindowController::saveToFile(const QString &path)
{
    if (!m_document || m_saveRunning)
        return false;
    if (path == m_document->fileURL() && m_document->fileChangedOnDisk()) {
        const int answer = ErrorPresenter::shared()->runAlert({ tr("The file \"%1\" has been changed by another "
                                                                   "program since it was opened or saved.")
                                                                    .arg(QFileInfo(path).fileName()),
            tr("Saving replaces the other program's version of the file, and what it wrote there."),
            { tr("Cancel"), tr("Save Anyway") } });
        if (answer != 1)
            return false;
    }
    // No tag field in the save panel: the tags the export offers go with the file.
    if (m_document->suggestedTagLine().isEmpty() && !m_document->suggestedTags().isEmpty())
        m_document->setSuggestedTagLine(m_document->suggestedTags().join(u','));
    // A large text's lines are ended, encoded and written on a worker; the window goes on.
    const VorloDoc::Write write
        = m_textPending ? m_document->writeFor(path, m_textView->toPlainText()) : m_document->writeFor(path);
    const quint64 save = ++m_saveNumber;
    m_saveRunning = true;
    m_savePath = path;
    m_saveEdits = m_edits;
    AppDocumentController::sharedDocumentController()->beginSave();
    m_save = QtConcurrent::run([write] { return VorloDoc::performWrite(write); });
    deliverWorkerResult(m_save, this, [this, save, path, edits = m_edits](const Result<VorloDoc::Written> &written) {
        handleSaved(save, path, edits, written);
    });
    return true;
}

void DocumentWindowController::finishSaving()
{
    if (!m_saveRunning)
        return;
    m_save.waitForFinished();
    if (m_save.resultCount() > 0)
        handleSaved(m_saveNumber, m_savePath, m_saveEdits, m_save.result());
}

void DocumentWindowController::handleSaved(
    quint64 save, const QString &path, quint64 edits, const Result<VorloDoc::Written> &written)
{
    if (save != m_saveNumber || !m_saveRunning)
        return;
    m_saveRunning = false;
    AppDocumentController::sharedDocumentController()->endSave();
    const bool closing = std::exchange(m_closeAfterSave, false);
    if (!m_document)
        return;
    if (!written) {
        ErrorPresenter::shared()->presentError(written.error());
        Q_EMIT saveFinished(false);
        if (closing
            && ErrorPresenter::shared()->runAlert(
                   { tr("Your changes to the document \"%1\" are not saved.").arg(m_document->displayName()),
                       tr("Closing the window discards them."), { tr("Cancel"), tr("Discard Changes") } })
                == 1) {
            m_document->setDocumentEdited(false);
            m_textPending = false;
            close();
        }
        return;
    }
    // Edits made while the file was written stay edits of the document.
    const bool current = edits == m_edits;
    m_document->takeWritten(path, *written, current ? VorloDoc::WrittenText::Current : VorloDoc::WrittenText::Outdated);
    if (current)
        m_textPending = false;
    m_document->setDisplayName(QFileInfo(path).fileName());
    UserDefaults::standardUserDefaults()->setObject(QFileInfo(path).absolutePath(), DefaultsKeys::LastSaveFolder);
    showTitle();
    Q_EMIT saveFinished(true);
    if (closing && !m_document->isDocumentEdited())
        close();
}

bool DocumentWindowController::saveInPlaceNow()
{
    if (!saveToFile(m_document->fileURL()))
        return false;
    finishSaving();
    return !m_document->isDocumentEdited();
}

void DocumentWindowController::printDocument()
{
    QString failure;
    if (!PrintPanel::open(
            this, [this](QPagedPaintDevice *printer) { printToPrinter(printer); }, &failure))
        qCWarning(lcDocumentWindow).noquote() << "no print panel:" << failure;
}

void DocumentWindowController::keepEditsAtQuit()
{
    const QString file = m_document->fileURL();
    QString failure;
    // Characters the file's encoding cannot hold (typed or pasted) would fail every write: the
    // edits are kept in a file of their own in UTF-8 instead of being lost.
    m_document->updateContent();
    const qint64 encoding = m_document->documentStringEncoding() == VorloDoc::NoStringEncoding
        ? m_document->suggestedDocumentEncoding()
        : m_document->documentStringEncoding();
    const bool encodable = TextEncoding::canEncode(m_document->fileContentString(), encoding);
    if (!file.isEmpty() && !m_document->fileChangedOnDisk() && encodable) {
        const Result<void> written = m_document->writeToURL(file);
        if (written)
            return;
        failure = written.error().displayText();
        qCWarning(lcDocumentWindow) << "edits not saved into their file:" << failure;
    }
    // Beside the file, or where the user saved last; when that disk takes nothing (a full
    // stick), in the program's data folder. Each under a name no file has.
    QString folder = file.isEmpty() ? UserDefaults::standardUserDefaults()->stringForKey(DefaultsKeys::LastSaveFolder)
                                    : QFileInfo(file).absolutePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QStringList folders { folder };
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!dataFolder.isEmpty() && QDir().mkpath(dataFolder)
        && QFileInfo(dataFolder).canonicalFilePath() != QFileInfo(folder).canonicalFilePath())
        folders.append(dataFolder);
    if (!encodable) {
        qCWarning(lcDocumentWindow) << "edits kept in UTF-8: the file's encoding cannot hold them";
        m_document->setDocumentStringEncoding(TextEncoding::UTF8);
        m_document->setByteOrderMark(false);
    }
    const QString extension = file.isEmpty() ? m_document->suggestedFileExtension() : QFileInfo(file).suffix();
    const QString base = tr("%1 (edited)").arg(m_document->displayName());
    for (const QString &into : std::as_const(folders)) {
        QString beside = QDir(into).filePath(base + u'.' + extension);
        for (int n = 2; QFileInfo::exists(beside) || QFileInfo(beside).isSymLink(); ++n)
            beside = QDir(into).filePath(QStringLiteral("%1 %2.%3").arg(base).arg(n).arg(extension));
        const Result<void> written = m_document->writeToURL(beside);
        if (written) {
            qCInfo(lcDocumentWindow) << "edits kept at quit in a file of their own";
            AppDocumentController::noteEditsAtQuit(m_document->displayName(), beside, {});
            return;
        }
        failure = written.error().displayText();
        qCWarning(lcDocumentWindow) << "edits not kept in a file of their own:" << failure;
    }
    qCWarning(lcDocumentWindow) << "edits lost at quit:" << failure;
    AppDocumentController::noteEditsAtQuit(m_document->displayName(), {}, failure);
}

void DocumentWindowController::printToPrinter(QPagedPaintDevice *printer)
{
    m_textView->print(printer);
}

void DocumentWindowController::closeEvent(QCloseEvent *event)
{
    // When the program ends, a file being written is written whole first, and edits are saved
    // before it goes on; otherwise the window goes once its save has ended.
    const bool ending = QuitRequest::isSet() || AppDocumentController::sharedDocumentController()->closesAllDocuments();
    if (m_saveRunning) {
        if (!ending) {
            m_closeAfterSave = true;
            event->ignore();
            return;
        }
        finishSaving();
    }
    if (m_document && m_document->isDocumentEdited() && QuitRequest::isSet()) {
        // Asked to quit by the desktop, with no one to answer a question: the edits are kept
        // without asking, beside the file when another program changed it.
        takeEditedText();
        keepEditsAtQuit();
    } else if (m_document && m_document->isDocumentEdited()) {
        // A document with a file keeps its edits there, as every save is in place.
        if (!m_document->fileURL().isEmpty()) {
            if (!ending && saveToFile(m_document->fileURL())) {
                m_closeAfterSave = true;
                event->ignore();
                return;
            }
            // Not saved (the user kept another program's version, or the write failed): the
            // window stays unless the user lets the edits go.
            if ((ending ? !saveInPlaceNow() : true)
                && ErrorPresenter::shared()->runAlert(
                       { tr("Your changes to the document \"%1\" are not saved.").arg(m_document->displayName()),
                           tr("Closing the window discards them."), { tr("Cancel"), tr("Discard Changes") } })
                    != 1) {
                event->ignore();
                return;
            }
        } else {
            const int answer = ErrorPresenter::shared()->runAlert(
                { tr("Do you want to save the changes made to the document \"%1\"?").arg(m_document->displayName()),
                    tr("Your changes will be lost if you don't save them."),
                    { tr("Save…"), tr("Cancel"), tr("Don't Save") } });
            if (answer != 2) {
                event->ignore();
                if (answer == 0)
                    saveDocument();
                return;
            }
        }
    }
    if (m_document)
        AppDocumentController::sharedDocumentController()->removeDocument(m_document);
    QWidget::closeEvent(event);
}
