#include "extensions/csv/AppDocumentController.h"

#include "extensions/csv/VorloDoc.h"

AppDocumentController::AppDocumentController(QObject *parent)
    : QObject(parent)
{
}

AppDocumentController *AppDocumentController::sharedDocumentController()
{
    static AppDocumentController controller;
    return &controller;
}

void AppDocumentController::addDocument(VorloDoc *document)
{
    setDocumentCount(m_documentCount + 1);
    addDocumentNoMenu(document);
}

void AppDocumentController::removeDocument(VorloDoc *document)
{
    removeDocumentNoMenu(document);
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
    for (const QPointer<VorloDoc> &document : m_documents) {
        if (document)
            list.append(document);
    }
    return list;
}
