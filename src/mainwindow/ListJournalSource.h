#pragma once

#include <QList>
#include <QObject>

// The rows of the journal mode: the header row of the current report, then the report's
// result rows. The journal code installs one; without it the journal shows no rows.
class ListJournalSource {
public:
    virtual ~ListJournalSource() = default;
    // `oldRows` are the rows before the rebuild, so that the header keeps its row object.
    virtual QList<QObject *> journalRows(const QList<QObject *> &oldRows) = 0;
};
