/*
 * Defines the journal's logging category and registers its images once.
 */
#include "journal/JournalLog.h"

Q_LOGGING_CATEGORY(lcJournal, "vorlo.journal")

void initJournalResources()
{
    // The static initialiser runs on the first call only.
    static const bool done = [] {
        Q_INIT_RESOURCE(journal);
        return true;
    }();
    Q_UNUSED(done)
}
