// Turns a report definition into its rows and totals.
#include "model/ReportMO.h"

#include "model/AdditionMO.h"
#include "model/ModelLog.h"
#include "model/ReportCalendar.h"
#include "model/ReportResultRow.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/SumSummary.h"
#include "services/CurrencyCodes.h"
#include "services/CurrencyController.h"
#include "services/DateSelectorEntry.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("ReportMO", text);
}

// The currency of amounts whose work-time names none of the supported ones: what the
// English locale for Europe pays in.
QString fallbackCurrency()
{
    const QString code = CurrencyCodes::currencyCodeForLocalIdentifier(QStringLiteral("en_150"));
    return code.isEmpty() ? QStringLiteral("EUR") : code;
}

// Conversion factors into the report currency, each looked up once per computation, so that a
// missing rate is asked for once per currency pair and not once per work-time.
class ReportRates {
public:
    explicit ReportRates(const QString &reportCurrency)
        : m_reportCurrency(reportCurrency)
    {
        const QStringList codes = CurrencyCodes::allCurrencyCodes();
        m_known = QSet<QString>(codes.begin(), codes.end());
        m_fallback = fallbackCurrency();
    }

    // `storedCurrency` as the row or the loaded work-time holds it. Where no rate is known, the
    // amount counts as it is (factor 1) and its currency is added to `unconverted`.
    double factorFor(const QString &storedCurrency, QStringList *unconverted = nullptr)
    {
        auto found = m_factors.constFind(storedCurrency);
        if (found == m_factors.constEnd()) {
            // An older store's locale identifier stands for its currency, as when the work-time
            // is loaded; an unknown or missing currency is read as the fallback. Nothing is written.
            QString code = CurrencyCodes::currencyCodeForStoredValue(storedCurrency);
            if (!m_known.contains(code))
                code = m_fallback;
            Factor factor;
            if (code != m_reportCurrency && !m_reportCurrency.isEmpty()) {
                CurrencyController *currencies = CurrencyController::sharedCurrencyController();
                factor.value = currencies->conversionFactor(code, m_reportCurrency);
                if (!currencies->knownFactor(code, m_reportCurrency))
                    factor.unconverted = code;
            }
            found = m_factors.insert(storedCurrency, factor);
        }
        if (unconverted)
            ReportResultRow::addUnconvertedCurrency(*unconverted, found->unconverted);
        return found->value;
    }

private:
    struct Factor {
        double value = 1.0;
        QString unconverted; // the code counted as it is, for want of a rate
    };
    QString m_reportCurrency;
    QString m_fallback;
    QSet<QString> m_known;
    QHash<QString, Factor> m_factors;
};

// One fetched work-time with its sort and group keys, worked out once.
struct Entry {
    TimeRecordMO *record = nullptr;
    qint64 periodStart = 0;
    TimelineMO *timeline = nullptr;
    QString timelineTitle;
    int timelineRank = 0;
    AdditionMO *addition = nullptr;
    QString additionTitle;
    int additionRank = 0;
};

// Ascending by text, a missing text first; ties broken by identity so that equal titles of
// different objects do not interleave.
int compareNamed(
    const QString &a, const QString &b, const ManagedObject *objectA, const ManagedObject *objectB, bool byIdentity)
{
    if (a.isNull() != b.isNull())
        return a.isNull() ? -1 : 1;
    if (const int order = QString::compare(a, b, Qt::CaseSensitive))
        return order;
    if (!byIdentity)
        return 0;
    const qint64 keyA = objectA ? objectA->objectID().pk() : 0;
    const qint64 keyB = objectB ? objectB->objectID().pk() : 0;
    return keyA < keyB ? -1 : (keyA > keyB ? 1 : 0);
}

// The place of each object (null included) in the order of compareNamed(): sorting many
// work-times then compares numbers instead of texts.
QHash<const ManagedObject *, int> ranksByTitle(const QHash<const ManagedObject *, QString> &titles, bool byIdentity)
{
    std::vector<std::pair<const ManagedObject *, QString>> objects(titles.keyValueBegin(), titles.keyValueEnd());
    const auto order = [byIdentity](const auto &a, const auto &b) {
        return compareNamed(a.second, b.second, a.first, b.first, byIdentity);
    };
    std::sort(objects.begin(), objects.end(), [&order](const auto &a, const auto &b) { return order(a, b) < 0; });
    QHash<const ManagedObject *, int> ranks;
    int rank = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (i > 0 && order(objects[i - 1], objects[i]) != 0)
            ++rank;
        ranks.insert(objects[i].first, rank);
    }
    return ranks;
}

QString rowTemplate(const ReportMO &report, bool *isFixed)
{
    *isFixed = false;
    if (report.dateToStored().isValid())
        return QStringLiteral("EdMMMyyyy");
    switch (report.dateMode()) {
    case 1:
        *isFixed = true;
        return QStringLiteral("h:mm a");
    case 2:
        return QStringLiteral("EEEE");
    case 3:
        return QStringLiteral("EEEd");
    case 4:
        return QStringLiteral("wMMM");
    default:
        return {};
    }
}

QString groupTemplate(int groupBy)
{
    switch (groupBy) {
    case 1:
        return QStringLiteral("EdMMMyyyy");
    case 2:
        // Week and year: the locale's "week w of y" needs the week-based year (Y), else the
        // look-up finds no pattern and the fields run together ("122026").
        return QStringLiteral("Yw");
    case 3:
        return QStringLiteral("MMMyyyy");
    default:
        return QStringLiteral("yyyy");
    }
}

QString nameOf(const QString &title)
{
    return title.isEmpty() ? tr("Untitled") : title;
}
} // namespace

// --- grouped reports from the store's sums ---

namespace {
// The entity of the main addition of each kind a work-time names.
QMap<int, QString> mainAdditionEntities()
{
    QMap<int, QString> entities;
    for (int type = 1; type <= 6; ++type)
        entities.insert(type, TimeRecordMO::additionClassNameForType(type).chopped(2));
    return entities;
}
} // namespace

SumSummaryDescription ReportMO::monthSums()
{
    SumSummaryDescription sums;
    sums.name = QStringLiteral("vorlo_monthsums");
    sums.version = 2;
    sums.entityName = TimeRecordMO::EntityName;
    sums.sumKey = ModelKeys::cDuration;
    sums.dateKey = ModelKeys::cStartDate;
    // Every key a report filters or groups on (reportConditions(), groupedResultFromSums()).
    sums.keys = { ModelKeys::defunct, ModelKeys::cState, ModelKeys::billed, ModelKeys::currency, ModelKeys::revenueBase,
        ModelKeys::revenueFixed, ModelKeys::timeline };
    sums.relatedKey = ModelKeys::additions;
    sums.relatedSelectorKey = ModelKeys::mainAdditionType;
    sums.relatedEntities = mainAdditionEntities();
    // Months as a report by month cuts them; years are whole months.
    sums.periodStart = [](const QDateTime &date, int offset) {
        ReportCalendar calendar;
        return calendar.periodStart(3, date, offset);
    };
    return sums;
}

// The filters every report computation applies, without the range.
QList<Predicate> ReportMO::reportConditions() const
{
    QList<Predicate> conditions { Predicate::equal(ModelKeys::defunct, false),
        Predicate::notEqual(ModelKeys::cState, int(TimeRecordMO::WorkTimeState::Counting)) };
    if (billingMode() == int(ReportBillingMode::Billable))
        conditions.append(Predicate::isNil(ModelKeys::billed));
    else if (billingMode() == int(ReportBillingMode::Billed))
        conditions.append(Predicate::notPredicate(Predicate::isNil(ModelKeys::billed)));
    if (TimelineMO *line = timeline())
        conditions.append(Predicate::equal(ModelKeys::timeline, QVariant::fromValue<ManagedObject *>(line)));
    return conditions;
}

namespace {
struct SumGroup {
    int bucket = 0;
    ManagedObjectID timeline;
    ManagedObjectID addition;
    double seconds = 0;
    double revenue = 0;
    qint64 count = 0;
    QStringList unconverted;
};

// The amount of one sum group in the report currency: a fixed rate counts once per work-time.
double revenueOf(const GroupedSum &sum, ReportRates &rates, QStringList *unconverted)
{
    const double base = sum.groupValues.value(ModelKeys::revenueBase).toDouble();
    const double factor = rates.factorFor(sum.groupValues.value(ModelKeys::currency).toString(), unconverted);
    if (sum.groupValues.value(ModelKeys::revenueFixed).toBool())
        return double(sum.count) * base * factor;
    return sum.sum / 3600.0 * base * factor;
}

ManagedObjectID idValue(const QVariantMap &values, const QString &key)
{
    return values.value(key).value<ManagedObjectID>();
}
} // namespace

std::optional<QList<ReportResultRow>> ReportMO::groupedResultFromSums(ManagedObjectContext *context, int fetchLimit)
{
    const int group = groupBy();
    const QDateTime from = dateFrom();
    const QDateTime to = dateTo();
    if (group < 1 || group > 4 || !from.isValid() || !to.isValid() || from >= to)
        return std::nullopt;
    // Sums are taken over saved rows; pending edits are saved first, as for every total.
    if (context->hasChanges()) {
        if (const Result<void> saved = context->save(); !saved) {
            qCWarning(lcModel) << "report" << objectID().pk() << "computed from objects: save failed"
                               << saved.error().code;
            return std::nullopt;
        }
    }

    ReportCalendar calendar;
    QList<QDateTime> bounds;
    QList<QDateTime> periodStarts;
    for (QDateTime period = calendar.periodStart(group, from); period < to;
         period = calendar.periodStart(group, period, 1)) {
        if (periodStarts.size() > MaximumReportBuckets)
            return std::nullopt;
        periodStarts.append(period);
        bounds.append(std::max(period, from));
    }
    bounds.append(to);

    const bool separateTimelines = !combineTimelines();
    const bool separateAdditions = !combineAdditions();
    GroupedSumRequest request;
    request.entityName = TimeRecordMO::EntityName;
    request.sumKey = ModelKeys::cDuration;
    request.groupByKeys = { ModelKeys::currency, ModelKeys::revenueBase, ModelKeys::revenueFixed };
    if (separateTimelines)
        request.groupByKeys.append(ModelKeys::timeline);
    const QList<Predicate> conditions = reportConditions();
    request.predicate = Predicate::andPredicate(conditions);
    request.bucketKey = ModelKeys::cStartDate;
    request.bucketBounds = bounds;
    // The main addition: of each work-time the addition of the kind its main type names.
    if (separateAdditions) {
        request.relatedKey = ModelKeys::additions;
        request.relatedSelectorKey = ModelKeys::mainAdditionType;
        request.relatedEntities = mainAdditionEntities();
    }
    const Result<QList<GroupedSum>> sums = context->sums(request);
    if (!sums) {
        qCWarning(lcModel) << "report" << objectID().pk() << "sums failed:" << sums.error().code
                           << sums.error().nativeCode;
        return std::nullopt;
    }

    ReportRates rates(m_currency);
    QList<SumGroup> parts;
    qint64 total = 0;
    for (const GroupedSum &sum : sums.value()) {
        total += sum.count;
        // Each work-time without a timeline forms a group of its own: those few are read as
        // objects instead.
        if (separateTimelines && idValue(sum.groupValues, ModelKeys::timeline).isNull())
            return std::nullopt;
        SumGroup part { sum.bucket, idValue(sum.groupValues, ModelKeys::timeline),
            idValue(sum.groupValues, ModelKeys::additions), sum.sum, 0, sum.count, {} };
        part.revenue = revenueOf(sum, rates, &part.unconverted);
        parts.append(part);
    }
    // A limited fetch of a report larger than the limit counts only some work-times.
    if (fetchLimit > 0 && total > fetchLimit)
        return std::nullopt;

    // The named objects, each read once: a few timelines and main additions.
    QHash<ManagedObjectID, ManagedObject *> objects;
    QHash<const ManagedObject *, QString> timelineTitles;
    QHash<const ManagedObject *, QString> additionTitles;
    const auto object = [&](const ManagedObjectID &id) -> ManagedObject * {
        if (id.isNull())
            return nullptr;
        auto found = objects.constFind(id);
        if (found != objects.constEnd())
            return found.value();
        ManagedObject *loaded = context->objectWithID(id);
        objects.insert(id, loaded);
        return loaded;
    };
    for (const SumGroup &part : std::as_const(parts)) {
        if (separateTimelines) {
            ManagedObject *line = object(part.timeline);
            timelineTitles.insert(line, line ? line->value(ModelKeys::title).toString() : QString());
        }
        if (separateAdditions) {
            ManagedObject *item = object(part.addition);
            additionTitles.insert(item, item ? item->value(ModelKeys::title).toString() : QString());
        }
    }
    const QHash<const ManagedObject *, int> timelineRanks = ranksByTitle(timelineTitles, true);
    const QHash<const ManagedObject *, int> additionRanks = ranksByTitle(additionTitles, true);

    // One row per period, timeline and main addition: the sum groups that differ only in
    // currency or rate are added up.
    struct RowKey {
        int bucket;
        int timelineRank;
        int additionRank;
        const ManagedObject *timeline;
        const ManagedObject *addition;
    };
    std::vector<std::pair<RowKey, SumGroup>> merged;
    QHash<QString, size_t> indexByKey;
    for (const SumGroup &part : std::as_const(parts)) {
        const ManagedObject *line = separateTimelines ? object(part.timeline) : nullptr;
        const ManagedObject *item = separateAdditions ? object(part.addition) : nullptr;
        const QString key = QString::number(part.bucket) % u'/' % QString::number(line ? line->objectID().pk() : 0)
            % u'/' % QString::number(item ? item->objectID().pk() : 0);
        const auto found = indexByKey.constFind(key);
        if (found == indexByKey.constEnd()) {
            indexByKey.insert(key, merged.size());
            merged.push_back(
                { { part.bucket, timelineRanks.value(line), additionRanks.value(item), line, item }, part });
        } else {
            SumGroup &into = merged[found.value()].second;
            into.seconds += part.seconds;
            into.revenue += part.revenue;
            into.count += part.count;
            for (const QString &code : part.unconverted)
                ReportResultRow::addUnconvertedCurrency(into.unconverted, code);
        }
    }
    // Latest period first, then by timeline title, then by the main addition's title.
    std::sort(merged.begin(), merged.end(), [](const auto &a, const auto &b) {
        if (a.first.bucket != b.first.bucket)
            return a.first.bucket > b.first.bucket;
        if (a.first.timelineRank != b.first.timelineRank)
            return a.first.timelineRank < b.first.timelineRank;
        return a.first.additionRank < b.first.additionRank;
    });
    const QString pattern = groupTemplate(group);
    QList<ReportResultRow> rows;
    rows.reserve(qsizetype(merged.size()));
    double totalDuration = 0;
    double totalRevenue = 0;
    QStringList unconverted;
    const QPointer<ManagedObjectContext> memberContext(context);
    // Each period's text is made once, not once for each of its rows.
    QHash<int, QString> periodTitles;
    for (const auto &[key, part] : merged) {
        QStringList names;
        if (separateTimelines)
            names.append(nameOf(timelineTitles.value(key.timeline)));
        if (separateAdditions)
            names.append(key.addition ? nameOf(additionTitles.value(key.addition)) : tr("Other"));
        auto periodTitle = periodTitles.find(key.bucket);
        if (periodTitle == periodTitles.end())
            periodTitle
                = periodTitles.insert(key.bucket, calendar.formatTemplate(pattern, periodStarts.at(key.bucket)));
        ReportResultRow row(*periodTitle, names.isEmpty() ? tr("Combined") : names.join(QStringLiteral(", ")),
            key.addition ? key.addition->objectID().uriRepresentation() : QString(), m_currency);
        row.setSums(part.count, part.seconds, part.revenue);
        row.setUnconvertedCurrencies(part.unconverted);
        // The members are read when someone asks for them, not for showing the row.
        QList<Predicate> members = conditions;
        members << Predicate::compare(ModelKeys::cStartDate, Predicate::Operator::GreaterOrEqual, bounds.at(key.bucket))
                << Predicate::compare(ModelKeys::cStartDate, Predicate::Operator::Less, bounds.at(key.bucket + 1));
        if (separateTimelines)
            members << Predicate::equal(ModelKeys::timeline, QVariant::fromValue(key.timeline->objectID()));
        const ManagedObjectID additionID = key.addition ? key.addition->objectID() : ManagedObjectID();
        row.setMemberLoader([memberContext, members, separateAdditions, additionID]() {
            QList<TimeRecordMO *> records;
            if (!memberContext)
                return records;
            const Result<QList<ManagedObject *>> fetched = memberContext->executeFetchRequest(
                FetchRequest::forEntity(TimeRecordMO::EntityName, Predicate::andPredicate(members)));
            for (ManagedObject *object : fetched.valueOr({})) {
                auto *record = qobject_cast<TimeRecordMO *>(object);
                if (!record)
                    continue;
                if (separateAdditions) {
                    const AdditionMO *main = record->mainAdditionType() >= 1 && record->mainAdditionType() <= 6
                        ? record->mainAddition()
                        : nullptr;
                    if ((main ? main->objectID() : ManagedObjectID()) != additionID)
                        continue;
                }
                records.append(record);
            }
            return records;
        });
        rows.append(row);
        totalDuration += part.seconds;
        totalRevenue += part.revenue;
        for (const QString &code : part.unconverted)
            ReportResultRow::addUnconvertedCurrency(unconverted, code);
    }
    setTotals(int(total), float(totalDuration), float(totalRevenue));
    setUnconvertedCurrencies(unconverted);
    return rows;
}

QList<ReportResultRow> ReportMO::reportResultArrayInContext(ManagedObjectContext *context, int offset, int fetchLimit)
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    m_currency = defaults->stringForKey(ModelDefaultsKeys::DefaultCurrency);
    setTotals(0, 0, 0);
    setUnconvertedCurrencies({});

    if (!context)
        context = managedObjectContext();
    if (!context)
        return {};
    // A grouped report is summed by the store; its members are read only when asked for.
    if (offset <= 0) {
        if (std::optional<QList<ReportResultRow>> rows = groupedResultFromSums(context, fetchLimit))
            return *rows;
    }

    QList<Predicate> conditions = reportConditions();
    const QDateTime from = dateFrom();
    const QDateTime to = dateTo();
    if (from.isValid() && to.isValid()) {
        conditions.append(Predicate::compare(ModelKeys::cStartDate, Predicate::Operator::GreaterOrEqual, from));
        conditions.append(Predicate::compare(ModelKeys::cStartDate, Predicate::Operator::Less, to));
    }
    FetchRequest request = FetchRequest::forEntity(TimeRecordMO::EntityName, Predicate::andPredicate(conditions));
    request.fetchOffset = std::max(0, offset);
    request.fetchLimit = std::max(0, fetchLimit);
    const Result<QList<ManagedObject *>> fetched = context->executeFetchRequest(request);
    if (!fetched) {
        qCWarning(lcModel) << "report" << objectID().pk() << "fetch failed:" << fetched.error().code
                           << fetched.error().nativeCode;
        return {};
    }
    if (fetched.value().isEmpty())
        return {};

    const int group = groupBy();
    const bool grouped = group >= 1 && group <= 4;
    const bool separateTimelines = grouped && !combineTimelines();
    const bool separateAdditions = grouped && !combineAdditions();
    ReportCalendar calendar;

    std::vector<Entry> entries;
    entries.reserve(size_t(fetched.value().size()));
    for (ManagedObject *object : fetched.value()) {
        auto *record = qobject_cast<TimeRecordMO *>(object);
        if (!record)
            continue;
        Entry entry;
        entry.record = record;
        const qint64 start = record->cStartDate().toMSecsSinceEpoch();
        entry.periodStart = grouped ? calendar.periodStartMs(group, start) : start;
        entry.timeline = record->timeline();
        if (entry.timeline)
            entry.timelineTitle = entry.timeline->title();
        // Only a work-time that names a main addition has one; the others need no look-up.
        if (separateAdditions) {
            const int type = record->mainAdditionType();
            if (type >= 1 && type <= 6)
                entry.addition = record->mainAddition();
            if (entry.addition)
                entry.additionTitle = entry.addition->value(ModelKeys::title).toString();
        }
        entries.push_back(std::move(entry));
    }

    QHash<const ManagedObject *, QString> timelineTitles;
    QHash<const ManagedObject *, QString> additionTitles;
    for (const Entry &entry : entries) {
        timelineTitles.insert(entry.timeline, entry.timelineTitle);
        if (separateAdditions)
            additionTitles.insert(entry.addition, entry.additionTitle);
    }
    const QHash<const ManagedObject *, int> timelineRanks = ranksByTitle(timelineTitles, grouped);
    const QHash<const ManagedObject *, int> additionRanks = ranksByTitle(additionTitles, true);
    for (Entry &entry : entries) {
        entry.timelineRank = timelineRanks.value(entry.timeline);
        entry.additionRank = additionRanks.value(entry.addition);
    }

    // Latest period first, then by timeline (and main addition) title: the grouping walk below
    // relies on members of a group lying next to each other, so only the keys that separate
    // groups take part, with identities breaking ties between equal titles.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        if (a.periodStart != b.periodStart)
            return a.periodStart > b.periodStart;
        if ((!grouped || separateTimelines) && a.timelineRank != b.timelineRank)
            return a.timelineRank < b.timelineRank;
        if (separateAdditions && a.additionRank != b.additionRank)
            return a.additionRank < b.additionRank;
        return false;
    });

    ReportRates rates(m_currency);
    double totalDuration = 0;
    double totalRevenue = 0;
    QStringList unconverted;
    QList<ReportResultRow> rows;
    rows.reserve(grouped ? 0 : qsizetype(entries.size()));

    if (!grouped) {
        bool fixedPattern = false;
        const QString pattern = rowTemplate(*this, &fixedPattern);
        for (const Entry &entry : entries) {
            TimeRecordMO *record = entry.record;
            const QDateTime start = record->cStartDate();
            record->setSubText1(pattern.isEmpty() ? QString()
                    : fixedPattern                ? calendar.formatPattern(pattern, start)
                                                  : calendar.formatTemplate(pattern, start));
            totalDuration += record->cDuration();
            totalRevenue += double(record->revenue()) * rates.factorFor(record->currency(), &unconverted);
            rows.append(ReportResultRow(record));
        }
    } else {
        const QString pattern = groupTemplate(group);
        qint64 lastPeriod = DateSelectorEntry::distantPast().toMSecsSinceEpoch();
        bool firstEntry = true;
        TimelineMO *lastTimeline = nullptr;
        AdditionMO *lastAddition = nullptr;
        for (const Entry &entry : entries) {
            TimeRecordMO *record = entry.record;
            bool newGroup = false;
            if (firstEntry || entry.periodStart != lastPeriod) {
                newGroup = true;
                lastPeriod = entry.periodStart;
            }
            QStringList names;
            if (separateTimelines) {
                // A work-time without a timeline matches no other, so it stands alone.
                if (!entry.timeline || entry.timeline != lastTimeline || firstEntry) {
                    newGroup = true;
                    lastTimeline = entry.timeline;
                }
                names.append(entry.timeline ? nameOf(entry.timelineTitle) : tr("No Timeline"));
            }
            if (separateAdditions) {
                if (entry.addition != lastAddition || firstEntry) {
                    newGroup = true;
                    lastAddition = entry.addition;
                }
                names.append(entry.addition ? nameOf(entry.additionTitle) : tr("Other"));
            }
            firstEntry = false;

            const double seconds = record->cDuration();
            QStringList recordUnconverted;
            const double revenue = double(record->revenue()) * rates.factorFor(record->currency(), &recordUnconverted);
            if (newGroup) {
                const QDateTime periodStart = QDateTime::fromMSecsSinceEpoch(entry.periodStart, Qt::UTC);
                rows.append(ReportResultRow(calendar.formatTemplate(pattern, periodStart),
                    names.isEmpty() ? tr("Combined") : names.join(QStringLiteral(", ")),
                    lastAddition ? lastAddition->objectID().uriRepresentation() : QString(), m_currency));
            }
            rows.last().appendTimeRecord(record, seconds, revenue);
            for (const QString &code : std::as_const(recordUnconverted)) {
                rows.last().addUnconvertedCurrency(code);
                ReportResultRow::addUnconvertedCurrency(unconverted, code);
            }
            totalDuration += seconds;
            totalRevenue += revenue;
        }
    }

    // Summed in double precision and kept in single, so a long year does not drift.
    setTotals(int(entries.size()), float(totalDuration), float(totalRevenue));
    setUnconvertedCurrencies(unconverted);
    return rows;
}

bool ReportMO::updateTotalsInContext(ManagedObjectContext *context)
{
    m_currency = UserDefaults::standardUserDefaults()->stringForKey(ModelDefaultsKeys::DefaultCurrency);
    setTotals(0, 0, 0);
    setUnconvertedCurrencies({});
    if (!context)
        context = managedObjectContext();
    if (!context)
        return false;
    if (context->hasChanges() && !context->save())
        return false;
    QList<Predicate> conditions = reportConditions();
    const QDateTime from = dateFrom();
    const QDateTime to = dateTo();
    if (from.isValid() && to.isValid()) {
        conditions.append(Predicate::compare(ModelKeys::cStartDate, Predicate::Operator::GreaterOrEqual, from));
        conditions.append(Predicate::compare(ModelKeys::cStartDate, Predicate::Operator::Less, to));
    }
    const Result<QList<GroupedSum>> sums = context->sums(TimeRecordMO::EntityName, ModelKeys::cDuration,
        { ModelKeys::currency, ModelKeys::revenueBase, ModelKeys::revenueFixed }, Predicate::andPredicate(conditions));
    if (!sums)
        return false;
    ReportRates rates(m_currency);
    qint64 count = 0;
    double seconds = 0;
    double revenue = 0;
    QStringList unconverted;
    for (const GroupedSum &sum : sums.value()) {
        count += sum.count;
        seconds += sum.sum;
        revenue += revenueOf(sum, rates, &unconverted);
    }
    setTotals(int(count), float(seconds), float(revenue));
    setUnconvertedCurrencies(unconverted);
    return true;
}

void ReportMO::reportResultArrayInContext(ManagedObjectContext *context, int offset, int fetchLimit,
    const std::function<void(const QList<ReportResultRow> &rows)> &completionHandler)
{
    const QList<ReportResultRow> rows = reportResultArrayInContext(context, offset, fetchLimit);
    if (completionHandler)
        completionHandler(rows);
}
