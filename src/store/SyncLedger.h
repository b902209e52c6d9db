#pragma once

#include "store/SyncPackage.h"

#include <QList>
#include <QString>

#include <vector>

// The record files this computer knows the package to hold: each file it wrote there and each
// file it found there in a listing. An import pass soft-deletes a record only when its file is
// named here and has gone from the package, so a record that was never exported (not named
// here) is never taken for one that another computer removed, and switching the sync on never
// soft-deletes local records.
//
// Kept in the application-files folder: a first line naming the package, then one file name a
// line. New names are appended; a crash that cuts the last line short, or loses it, only makes
// that record count as never exported, so it is exported again rather than soft-deleted.
// Used on the record sync's worker thread only.
class SyncLedger {
public:
    static inline const QString LedgerFileName = QStringLiteral("SyncPackageLedger");

    explicit SyncLedger(const QString &filePath);

    // Reads the ledger kept for `packagePath`; one kept for another package starts empty.
    void load(const QString &packagePath);
    // Forgets every name (the records they named are not in this store).
    void clear();

    bool isEmpty() const { return m_names.empty(); }
    int size() const { return int(m_names.size()); }
    bool contains(const SyncPackage::FileName &name) const;
    // Names written to the package.
    void add(std::vector<SyncPackage::FileName> names);
    // The names here that a sorted listing lacks.
    std::vector<SyncPackage::FileName> missingFrom(const std::vector<SyncPackage::FileName> &present) const;
    // The names of a complete, sorted listing become the ledger; the file is rewritten.
    void replace(std::vector<SyncPackage::FileName> present);

private:
    void rewrite();
    void append(const std::vector<SyncPackage::FileName> &names);

    QString m_path;
    QString m_package;
    std::vector<SyncPackage::FileName> m_names; // sorted, no repeats
};
