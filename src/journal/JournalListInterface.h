#pragma once

class ReportMO;

// What the journal's panels ask of the main list: the report whose journal it shows, and a
// rebuild of that journal. The main list implements it.
class JournalListInterface {
public:
    virtual ~JournalListInterface() = default;

    virtual ReportMO *currentReport() = 0;
    // Makes `report` the list's and the stored ("DefaultReport") current report.
    virtual void setCurrentReport(ReportMO *report) = 0;
    virtual void refreshJournal() = 0;
};
