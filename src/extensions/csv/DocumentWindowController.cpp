#include "extensions/csv/DocumentWindowController.h"

#include "extensions/csv/AppDocumentController.h"
#include "extensions/csv/VorloDoc.h"
#include "platform/ErrorPresenter.h"
#include "platform/UserDefaults.h"
#include "services/DefaultsKeys.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QVBoxLayout>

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
    m_textView = new QPlainTextEdit(this);
    m_textView->setObjectName(QStringLiteral("documentText"));
    m_textView->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(VorloDoc::textFontName());
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(int(VorloDoc::textFontSize()));
    m_textView->setFont(font);
    const int grey = int(VorloDoc::textColorWhite() * 255);
    m_textView->setStyleSheet(
        QStringLiteral("QPlainTextEdit { color: rgb(%1,%1,%1); background: white; border: none; }").arg(grey));
    layout->addWidget(m_textView, 1);
    connect(m_textView, &QPlainTextEdit::textChanged, this, &DocumentWindowController::handleTextEdited);
    connect(save, &QPushButton::clicked, this, &DocumentWindowController::saveDocument);
    connect(print, &QPushButton::clicked, this, &DocumentWindowController::printDocument);
    new QShortcut(QKeySequence::Save, this, this, &DocumentWindowController::saveDocument);
    new QShortcut(QKeySequence::Print, this, this, &DocumentWindowController::printDocument);
    resize(640, 480);
    windowDidLoad();
}

DocumentWindowController::~DocumentWindowController() = default;

void DocumentWindowController::windowDidLoad()
{
    if (!m_document)
        return;
    m_document->updateContent();
    // Whatever ends the file's lines, the view shows them as lines.
    QString shown = m_document->fileContentString();
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QChar(u'\r'), QChar(u'\n'));
    shown.replace(QChar(0x2029), QChar(u'\n'));
    m_showingDocument = true;
    m_textView->setPlainText(shown);
    m_showingDocument = false;
    showTitle();
}

void DocumentWindowController::handleTextEdited()
{
    if (m_showingDocument || !m_document)
        return;
    m_document->takeEditedText(m_textView->toPlainText());
    setWindowModified(true);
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
    if (!m_document)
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
    if (!m_document)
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
    const Result<void> written = m_document->writeToURL(path);
    if (!written) {
        ErrorPresenter::shared()->presentError(written.error());
        return false;
    }
    m_document->setDisplayName(QFileInfo(path).fileName());
    UserDefaults::standardUserDefaults()->setObject(QFileInfo(path).absolutePath(), DefaultsKeys::LastSaveFolder);
    showTitle();
    return true;
}

void DocumentWindowController::printDocument()
{
    auto *printer = new QPrinter;
    auto *dialog = new QPrintDialog(printer, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::accepted, this, [this, printer] { printToPrinter(printer); });
    connect(dialog, &QObject::destroyed, this, [printer] { delete printer; });
    dialog->open();
}

void DocumentWindowController::printToPrinter(QPrinter *printer)
{
    m_textView->print(printer);
}

void DocumentWindowController::closeEvent(QCloseEvent *event)
{
    if (m_document && m_document->isDocumentEdited()) {
        // A document with a file keeps its edits there, as every save is in place.
        if (!m_document->fileURL().isEmpty()) {
            // Not saved (the user kept another program's version, or the write failed): the
            // window stays unless the user lets the edits go.
            if (!saveToFile(m_document->fileURL())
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
