#include "extensions/csv/DocumentWindowController.h"

#include "extensions/csv/AppDocumentController.h"
#include "extensions/csv/VorloDoc.h"
#include "platform/ErrorPresenter.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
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
    save->setObjectName(QStringLiteral("saveButton"));
    save->setDefault(true);
    barLayout->addStretch(1);
    barLayout->addWidget(print);
    barLayout->addWidget(save);
    layout->addWidget(bar);
    m_textView = new QPlainTextEdit(this);
    m_textView->setReadOnly(true);
    m_textView->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(VorloDoc::textFontName());
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(int(VorloDoc::textFontSize()));
    m_textView->setFont(font);
    const int grey = int(VorloDoc::textColorWhite() * 255);
    m_textView->setStyleSheet(
        QStringLiteral("QPlainTextEdit { color: rgb(%1,%1,%1); background: white; border: none; }").arg(grey));
    layout->addWidget(m_textView, 1);
    connect(save, &QPushButton::clicked, this, &DocumentWindowController::saveDocument);
    connect(print, &QPushButton::clicked, this, &DocumentWindowController::printDocument);
    resize(640, 480);
    windowDidLoad();
}

DocumentWindowController::~DocumentWindowController() = default;

void DocumentWindowController::windowDidLoad()
{
    if (!m_document)
        return;
    m_document->updateContent();
    // The file joins lines by carriage returns; the view shows them as lines.
    QString shown = m_document->fileContentString();
    shown.replace(QChar(u'\r'), QChar(u'\n'));
    m_textView->setPlainText(shown);
    setWindowTitle(m_document->displayName());
}

void DocumentWindowController::saveDocument()
{
    if (!m_document)
        return;
    auto *panel = new QFileDialog(this, tr("Save"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setDefaultSuffix(m_document->suggestedFileExtension());
    const QString folder = m_document->fileURL().isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        : QFileInfo(m_document->fileURL()).absolutePath();
    panel->setDirectory(folder);
    panel->selectFile(m_document->displayName() + u'.' + m_document->suggestedFileExtension());
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString &path) { saveToFile(path); });
    panel->open();
}

bool DocumentWindowController::saveToFile(const QString &path)
{
    if (!m_document)
        return false;
    // No tag field in the save panel: the tags the export offers go with the file.
    if (m_document->suggestedTagLine().isEmpty() && !m_document->suggestedTags().isEmpty())
        m_document->setSuggestedTagLine(m_document->suggestedTags().join(u','));
    const Result<void> written = m_document->writeToURL(path);
    if (!written) {
        ErrorPresenter::shared()->presentError(written.error());
        return false;
    }
    m_document->setDisplayName(QFileInfo(path).fileName());
    setWindowTitle(m_document->displayName());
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
    if (m_document)
        AppDocumentController::sharedDocumentController()->removeDocument(m_document);
    QWidget::closeEvent(event);
}
