#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcJournal)

// Makes the journal's images (":/journal/...") available; cheap after the first call.
void initJournalResources();
