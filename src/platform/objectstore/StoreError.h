#pragma once

// Codes of errors in ErrorDomain::Store. The SQLite extended result code, where there is one,
// travels in Error::nativeCode.
namespace StoreError {
enum Code {
    OpenFailed = 1, // the file could not be opened as a store
    Damaged = 2, // not a database, or the integrity check failed
    NewerModel = 3, // written by a newer model version than this program knows
    MigrationFailed = 4, // the schema could not be brought up to the model (file left as it was)
    SaveFailed = 5, // the transaction did not commit; the context keeps its changes
    FetchFailed = 6,
    InvalidRequest = 7, // unknown entity or key, or a predicate the store cannot run
    ObjectNotFound = 8,
    ForeignStore = 9, // an SQLite file that was not written by this object store
    ValidationFailed = 10, // a required attribute has no value
    InUse = 11, // another program holds the store's lock; tried again later
    FileSizeLimit = 12, // the process's file-size limit (ulimit -f) kept a file of the store from growing
};
} // namespace StoreError
