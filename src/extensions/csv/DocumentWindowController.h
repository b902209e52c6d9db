#pragma once

#include <QPointer>
#include <QWidget>

class QPlainTextEdit;
class QPrinter;
class VorloDoc;

// The window of one document of a report export: its text as it will be written, with Save
// and Print. Owns the document; closing the window releases both.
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
    // The save panel, then saveToFile().
    void saveDocument();
    // False (with an alert) when the file could not be written.
    bool saveToFile(const QString &path);
    // The print panel, then printToPrinter().
    void printDocument();
    void printToPrinter(QPrinter *printer);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<VorloDoc> m_document;
    QPlainTextEdit *m_textView = nullptr;
};
