/*
 * Reads the context records from the object store for the main list and for the settings pane.
 * Both queries go through fetchContexts and differ in their predicate, sort order and handling of
 * failure. One shared instance is created on first use and can be replaced.
 */
#include "additions/context/AdditionTypeContext.h"

#include "model/AdditionContextMO.h"
#include "model/ModelObject.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcContexts, "vorlo.additions.context")

namespace K = ModelKeys;

namespace {
// A local static is built on the first call, so the holder exists whenever the getter or the
// setter runs.
std::unique_ptr<AdditionTypeContext> &sharedSource()
{
    static std::unique_ptr<AdditionTypeContext> source;
    return source;
}

std::optional<QList<AdditionContextMO *>> fetchContexts(
    ManagedObjectContext *context, const Predicate &predicate, const QList<SortDescriptor> &sort)
{
    context = ModelObject::contextOrMain(context);
    // No context and a failed fetch both give nullopt, which callers can tell from an empty list
    // of contexts.
    if (!context)
        return std::nullopt;
    auto found = context->executeFetchRequest(FetchRequest::forEntity(AdditionContextMO::EntityName, predicate, sort));
    if (!found) {
        qCWarning(lcContexts) << "contexts could not be fetched:" << found.error().description;
        return std::nullopt;
    }
    QList<AdditionContextMO *> contexts;
    for (ManagedObject *object : found.value()) {
        if (auto *record = qobject_cast<AdditionContextMO *>(object))
            contexts.append(record);
    }
    return contexts;
}
} // namespace

AdditionTypeContext::AdditionTypeContext()
    : AdditionType(true)
{
    // Called from this constructor so that virtual calls reach this class's overrides; from the
    // base constructor they would not.
    loadSettings();
}

AdditionTypeContext *AdditionTypeContext::sharedAdditionType()
{
    std::unique_ptr<AdditionTypeContext> &source = sharedSource();
    if (!source)
        source = std::make_unique<AdditionTypeContext>();
    return source.get();
}

void AdditionTypeContext::setSharedAdditionType(std::unique_ptr<AdditionTypeContext> source)
{
    // Destroys the previous instance, so pointers from sharedAdditionType become invalid. After a
    // null, the next call there creates a new one.
    sharedSource() = std::move(source);
}

QString AdditionTypeContext::title() const
{
    return tr("Contexts");
}

std::optional<QList<AdditionContextMO *>> AdditionTypeContext::arrayWithContextsInContext(ManagedObjectContext *context)
{
    return fetchContexts(context, Predicate::equal(K::favorite, true) && Predicate::equal(K::defunct, false), {});
}

QList<AdditionContextMO *> AdditionTypeContext::settingsDisplayArray()
{
    // Descending order puts true before false, hence favourites first.
    return fetchContexts(nullptr, Predicate::equal(K::defunct, false),
        { { K::favorite, SortOrder::Descending }, { K::title, SortOrder::Ascending } })
        .value_or(QList<AdditionContextMO *>());
}
