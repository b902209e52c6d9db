#pragma once

#include <QList>
#include <QObject>

class QWidget;

// The rows of the journal mode: the header row of the current report, then the report's
// result rows. The journal code installs one; without it the journal shows no rows.
class ListJournalSource {
public:
    virtual ~ListJournalSource() = default;
    // `oldRows` are the rows before the rebuild, so that the header keeps its row object.
    virtual QList<QObject *> journalRows(const QList<QObject *> &oldRows) = 0;
    // What the rows last built show (the report, its period and what it selects and groups):
    // rows of another journal are shown from the header, those of the same one where they are.
    virtual QString journalIdentity() const { return {}; }
    // The widget that shows the header row `headerItem` over its row, a child of `parent`;
    // none draws the row plainly. The source keeps it across rebuilds.
    virtual QWidget *headerView(QObject *headerItem, QWidget *parent)
    {
        Q_UNUSED(headerItem)
        Q_UNUSED(parent)
        return nullptr;
    }
};
