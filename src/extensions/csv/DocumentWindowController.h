#pragma once

#include <QPointer>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class QPrinter;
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
    QPlainTextEdit *textView() const { return m_textView; }

    // Shows the document's text again.
    void windowDidLoad();
    // Into the document's own file when it has one, else through the save panel.
    void saveDocument();
    // False (with an alert) when the file could not be written, or when another program changed
    // the document's file and the user keeps that version.
    bool saveToFile(const QString &path);
    // The print panel, then printToPrinter().
    void printDocument();
    void printToPrinter(QPrinter *printer);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void handleTextEdited();
    void showTitle();

    QPointer<VorloDoc> m_document;
    QPushButton *m_saveButton = nullptr;
    bool m_showingDocument = false;
    QPlainTextEdit *m_textView = nullptr;
};
