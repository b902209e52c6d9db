#pragma once

#include "extensions/csv/VorloDoc.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>

class DocumentTextView;
class QPushButton;
class QPagedPaintDevice;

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
    // Makes the window as wide as its longest line needs, within the screen's free area and no
    // narrower than its buttons, centred across that area.
    void fitWidthToText();
    bool isLoaded() const { return m_loaded; }
    // Into the document's own file when it has one, else through the save panel.
    void saveDocument();
    // Starts writing the document into `path` on a worker; saveFinished() tells how it ended, an
    // alert what failed. False when it does not start: another program changed the document's
    // file and the user keeps that version, or a save runs already.
    bool saveToFile(const QString &path);
    bool isSaving() const { return m_saveRunning; }
    // Waits for a save under way and takes its result, as if it had ended now.
    void finishSaving();
    // The print panel, then printToPrinter().
    void printDocument();
    void printToPrinter(QPagedPaintDevice *printer);

Q_SIGNALS:
    // The save that saveToFile() started has ended; not `saved` after the alert that says why.
    void saveFinished(bool saved);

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
    void handleSaved(quint64 save, const QString &path, quint64 edits, const Result<VorloDoc::Written> &written);
    // Writes into the document's file now, waiting; false after an alert when it fails.
    bool saveInPlaceNow();

    QPointer<VorloDoc> m_document;
    QPushButton *m_saveButton = nullptr;
    bool m_showingDocument = false;
    bool m_loaded = false;
    bool m_textPending = false;
    DocumentTextView *m_textView = nullptr;
    QFuture<Result<VorloDoc::Written>> m_save;
    bool m_saveRunning = false;
    // Which save runs (a result of an earlier one is no longer awaited), and the edits made.
    quint64 m_saveNumber = 0;
    quint64 m_edits = 0;
    // Where the save under way writes, and the edits it holds.
    QString m_savePath;
    quint64 m_saveEdits = 0;
    // The window closes once the save under way has ended well.
    bool m_closeAfterSave = false;
};
