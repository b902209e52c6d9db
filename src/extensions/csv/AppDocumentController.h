#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class VorloDoc;

// The program's documents: those shown in windows are counted, those the CSV extension writes
// in the background are not. While its open panel is shown the CSV extension writes nothing.
class AppDocumentController : public QObject {
    Q_OBJECT

public:
    explicit AppDocumentController(QObject *parent = nullptr);

    static AppDocumentController *sharedDocumentController();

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

Q_SIGNALS:
    void documentCountChanged(int count);

private:
    QList<QPointer<VorloDoc>> m_documents;
    int m_documentCount = 0;
    bool m_presentsOpenDialog = false;
};
