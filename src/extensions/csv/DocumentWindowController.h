#pragma once

#include <QPointer>
#include <QWidget>

class DocumentTextView;
class QPushButton;
class QPagedPaintDevice;
class VorloDoc;

// The window of one document: a report export's lines or a file the user opened, as text the
// user can edit, with Save and Print. Owns the document; closing the window releases both,
// once its edits are saved or the user lets them go.
class DocumentWindowController : public QWidget {
    Q_OBJECT

public:
    // Takes `document` as a child.
    explicit DocumentWindowController(VorloDoc *document, QWidget *parent = nullptr);
    ~DocumentWindowController() override;

    VorloDoc *document() const { return m_document; }
    DocumentTextView *textView() const { return m_textView; }

    // Shows the document's text again.
    void windowDidLoad();
    bool isLoaded() const { return m_loaded; }
    // Into the document's own file when it has one, else through the save panel.
    void saveDocument();
    // False (with an alert) when the file could not be written, or when another program changed
    // the document's file and the user keeps that version.
    bool saveToFile(const QString &path);
    // The print panel, then printToPrinter().
    void printDocument();
    void printToPrinter(QPagedPaintDevice *printer);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // A text up to this long is taken from the view at each edit; a longer one when it is saved.
    static constexpr qsizetype EditCopyCharacters = 64 * 1024;

    void handleTextEdited();
    // The view's text into the document, when an edit has not been taken yet.
    void takeEditedText();
    void showTitle();
    void keepEditsAtQuit();

    QPointer<VorloDoc> m_document;
    QPushButton *m_saveButton = nullptr;
    bool m_showingDocument = false;
    bool m_loaded = false;
    bool m_textPending = false;
    DocumentTextView *m_textView = nullptr;
};
