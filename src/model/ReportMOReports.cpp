// Making reports, listing them and keeping the current one.
#include "model/ReportMO.h"

#include "model/ModelLog.h"
#include "model/ReportCalendar.h"
#include "model/ReportResultRow.h"
#include "platform/Clock.h"
#include "platform/ErrorPresenter.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "store/CoreDataController.h"
#include "store/ManagedObjectExtended.h"

#include <QCoreApplication>

namespace {
// A free function has no class context of its own, so the translation context is named here; it
// matches the one the methods of ReportMO use. The text may also come from a table at run time, as
// in createReportType.
QString tr(const char *text)
{
    return QCoreApplication::translate("ReportMO", text);
}

// A failing store fails every refresh of the list: the user hears of it once, and again only
// after the store has worked in between.
bool s_fetchFailurePresented = false;

// Returns null, after a warning in the log, when the context makes no report; every caller tests
// for that before it sets a value.
ReportMO *insertReport(ManagedObjectContext *context)
{
    auto *report = context->insertNewObject<ReportMO>(ReportMO::EntityName);
    if (!report)
        qCWarning(lcModel) << "cannot insert a report";
    return report;
}

// Offset 0 with the day mode makes a relative range follow the clock: it means the current day
// whenever it is read. The stored start and end are left as they are.
void setToday(ReportMO *report)
{
    report->setTitle(tr("Today"));
    report->setDateOffset(0);
    report->setDateMode(int(ReportMO::ReportPeriod::Day));
}
} // namespace

// A type from 1 to 4 is also the date mode, so 2 gives a report titled "Week" with mode 2. With
// another type the report is still inserted, synced and returned, but title, offset, mode and
// dates stay as the insertion left them.
ReportMO *ReportMO::createReportType(int type, ManagedObjectContext *context)
{
    context = contextOrMain(context);
    if (!context)
        return nullptr;
    ReportMO *report = insertReport(context);
    if (!report)
        return nullptr;
    static const char *const titles[] = { "Today", "Week", "Month", "Year" };
    if (type >= 1 && type <= 4) {
        report->setTitle(tr(titles[type - 1]));
        report->setDateOffset(0);
        report->setDateMode(type);
        ReportCalendar calendar;
        const QDateTime start = calendar.periodStart(type, Clock::now());
        // Equal stored dates mean a length of one period, because dateTo adds one to the periods
        // between them. A relative month report made on 15 March stores 1 March twice and ends on
        // 1 April; read in April it runs from 1 April to 1 May.
        report->setDateFromStored(start);
        report->setDateToStored(start);
    }
    ManagedObjectExtended::sync(report);
    return report;
}

// The fixed identity gives the report the known InitialReportBuid; allReportsInContext asks for it
// only when the store did not exist before. Every value is set before the sync call at the end.
ReportMO *ReportMO::createInitialReport(InitialIdentity identity, ManagedObjectContext *context)
{
    context = contextOrMain(context);
    if (!context)
        return nullptr;
    ReportMO *report = insertReport(context);
    if (!report)
        return nullptr;
    setToday(report);
    const Result<int> count = context->countForFetchRequest(
        FetchRequest::forEntity(EntityName, Predicate::equal(ModelKeys::defunct, false)));
    // The count is taken after the insertion, over reports that are not defunct. If counting fails
    // the report still gets a position, 1.
    report->setDisplayPosition(count ? count.value() : 1);
    if (identity == InitialIdentity::Fixed)
        report->setBuid(InitialReportBuid);
    ManagedObjectExtended::sync(report);
    return report;
}

// Only the context is taken from this report: the result is a "Today" report at position 0, with
// none of this one's range or filters copied, and it is returned without a sync call.
ReportMO *ReportMO::cloneReport() const
{
    ManagedObjectContext *context = managedObjectContext();
    if (!context)
        return nullptr;
    ReportMO *report = insertReport(context);
    if (!report)
        return nullptr;
    setToday(report);
    report->setDisplayPosition(0);
    return report;
}

// Reading the list can write: if the fetch succeeds but yields no report, an initial one is made.
// An empty result therefore means that there was no context, the fetch failed or that report could
// not be made.
QList<ReportMO *> ReportMO::allReportsInContext(ManagedObjectContext *context)
{
    context = contextOrMain(context);
    if (!context)
        return {};
    const FetchRequest request = FetchRequest::forEntity(EntityName, Predicate::equal(ModelKeys::defunct, false),
        { { ModelKeys::displayPosition, SortOrder::Ascending } });
    const Result<QList<ManagedObject *>> fetched = context->executeFetchRequest(request);
    if (!fetched) {
        // Making an initial report now would put a second one into a store that has reports.
        qCWarning(lcModel) << "report fetch failed:" << fetched.error().code << fetched.error().nativeCode;
        if (!s_fetchFailurePresented) {
            s_fetchFailurePresented = true;
            ErrorPresenter::shared()->presentError(fetched.error());
        }
        return {};
    }
    s_fetchFailurePresented = false;

    QList<ReportMO *> reports;
    for (ManagedObject *object : fetched.value()) {
        if (auto *report = qobject_cast<ReportMO *>(object))
            reports.append(report);
    }
    if (reports.isEmpty()) {
        const CoreDataController *store = CoreDataController::sharedCoreDataController();
        // Without a controller the store counts as an existing one, so the fixed identity is given
        // only where the store is known to be new.
        const bool newStore = store && !store->storeExisted();
        if (ReportMO *report = createInitialReport(newStore ? InitialIdentity::Fixed : InitialIdentity::New, context))
            reports.append(report);
        return reports;
    }
    // The list shows totals only: the store sums them, no work-time is read.
    for (ReportMO *report : std::as_const(reports)) {
        // When the summing reports no success, the totals are left to the result array, which is
        // built for that purpose and its return value dropped.
        if (!report->updateTotalsInContext(contextOrMain(nullptr)))
            report->reportResultArrayInContext(contextOrMain(nullptr), 0, 0);
    }
    return reports;
}

// The handler runs before this method returns, and also with an empty list after a failed fetch. A
// null handler is allowed; the fetch with its side effects still takes place.
void ReportMO::allReportsInContext(
    ManagedObjectContext *context, const std::function<void(const QList<ReportMO *> &reports)> &completionHandler)
{
    const QList<ReportMO *> reports = allReportsInContext(context);
    if (completionHandler)
        completionHandler(reports);
}

// The first report by display position, whatever its date mode; null when the list is empty.
ReportMO *ReportMO::dayReport()
{
    return allReportsInContext(nullptr).value(0, nullptr);
}

ReportMO *ReportMO::currentReport()
{
    ManagedObjectContext *context = contextOrMain(nullptr);
    if (!context)
        return nullptr;
    const QString text = UserDefaults::standardUserDefaults()->stringForKey(DefaultReportKey);
    if (!text.isEmpty()) {
        // Only a report of this very store: a text copied from another store, or one naming
        // another entity, must not pick up whatever row has that key here.
        const ManagedObjectID id = context->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(text);
        if (!id.isNull() && id.entityName() == EntityName) {
            auto *report = qobject_cast<ReportMO *>(context->objectWithID(id));
            if (report && !report->isDeleted() && !report->defunct())
                return report;
        }
        qCDebug(lcModel) << "the current report is gone; taking the first one";
    }
    ReportMO *report = dayReport();
    // Saving the replacement lets the next call find it directly. If there is none, the saved text
    // stays untouched, so a failed fetch does not wipe the user's choice.
    if (report)
        setCurrentReport(report);
    return report;
}

// Null forgets the choice, and the next currentReport then falls back to the first report in the
// list.
void ReportMO::setCurrentReport(ReportMO *report)
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    if (!report) {
        defaults->removeObjectForKey(DefaultReportKey);
        return;
    }
    defaults->setObject(report->objectID().uriRepresentation(), DefaultReportKey);
}
