/*
 * Keeps the settings, identity and problem state that export targets share, and rebuilds such
 * targets from stored dictionaries through a registry of factories keyed by class name. Kinds have
 * to be registered first, since itemFromDictionary answers null for a name the registry lacks.
 * initializeExtensionWithDict loads the settings and convertToDictionary turns them back into a
 * dictionary, a round trip that duplicate also uses. A failed write ends in failExtension, which
 * raises the problem flag, or in failEntry, which leaves it alone. The setters that send signals
 * compare first, so an unchanged value stays silent.
 */
#include "extensions/Extension.h"

#include "extensions/ExtensionPublishEntry.h"
#include "extensions/ExtensionQueueHost.h"
#include "extensions/calendar/ExtensionCalendar.h"
#include "extensions/csv/ExtensionCSV.h"
#include "extensions/script/ExtensionScript.h"
#include "extensions/webservice/ExtensionWebservice.h"
#include "model/ReportMO.h"
#include "model/ReportResultRow.h"
#include "platform/ErrorPresenter.h"
#include "platform/PropertyList.h"
#include "platform/QuitRequest.h"

#include <QFile>

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUuid>

namespace {

Q_LOGGING_CATEGORY(lcExtension, "vorlo.extensions")

QHash<QString, Extension::Factory> &kinds()
{
    // A function-local static is built on first use, so a kind can register at any point of
    // start-up, whatever the order of static initialisation.
    static QHash<QString, Extension::Factory> registry;
    return registry;
}

Extension::Factory &defaultFactory()
{
    static Extension::Factory factory;
    return factory;
}

} // namespace

Extension::Extension(QObject *parent)
    : QObject(parent)
{
}

Extension::~Extension() = default;

void Extension::setLifeReporting(bool on)
{
    if (m_lifeReporting == on)
        return;
    m_lifeReporting = on;
    Q_EMIT settingsChanged();
    // The live state is one of the inputs of statusIcon(), unlike the two settings below, which
    // send settingsChanged alone.
    Q_EMIT statusIconChanged();
}

void Extension::setShowInExportMenu(bool on)
{
    if (m_showInExportMenu == on)
        return;
    m_showInExportMenu = on;
    Q_EMIT settingsChanged();
}

void Extension::setFlagAsBilled(bool on)
{
    if (m_flagAsBilled == on)
        return;
    m_flagAsBilled = on;
    Q_EMIT settingsChanged();
}

void Extension::setProblem(bool problem)
{
    if (m_problem == problem)
        return;
    m_problem = problem;
    Q_EMIT problemChanged(problem);
    Q_EMIT statusIconChanged();
}

void Extension::setProblemText(const QString &text)
{
    if (m_problemText == text)
        return;
    m_problemText = text;
    // What shows the problem shows its text too.
    Q_EMIT problemChanged(m_problem);
}

void Extension::setEditing(bool editing)
{
    if (m_editing == editing)
        return;
    m_editing = editing;
    Q_EMIT editingChanged(editing);
    Q_EMIT statusIconChanged();
}

void Extension::setEntryFailures(const QList<EntryFailure> &failures, int waitingReports)
{
    // The count can't fall below the failures listed: three failures with the default count of 0
    // are kept as 3 waiting reports.
    waitingReports = std::max(waitingReports, int(failures.size()));
    if (m_entryFailures == failures && m_waitingReports == waitingReports)
        return;
    // Taken before the members are overwritten, to compare with the state after. Going from one
    // failure to two changes the list but not the icon, so only entryFailuresChanged goes out.
    const bool shown = showsProblem();
    m_entryFailures = failures;
    m_waitingReports = waitingReports;
    Q_EMIT entryFailuresChanged();
    if (shown != showsProblem())
        Q_EMIT statusIconChanged();
}

QString Extension::problemSummary() const
{
    if (m_problem)
        return m_problemText;
    if (m_entryFailures.isEmpty())
        return {};
    const EntryFailure &first = m_entryFailures.first();
    // How many wait comes before the error, which may be long (a path, a script's answer) and
    // cut where the text is shown.
    if (m_waitingReports > 1) {
        // The count passed to tr() fills %n and leaves out the report named in the text: with 3
        // waiting it says 2 more. Title and error go in through one arg() call, so a “%2” inside a
        // title is not taken for a placeholder.
        return tr("The work-time “%1” was not written (%n more waiting): %2", nullptr, m_waitingReports - 1)
            .arg(first.timeRecordTitle, first.error);
    }
    return tr("The work-time “%1” was not written: %2").arg(first.timeRecordTitle, first.error);
}

QString Extension::waitingSummary() const
{
    if (m_waitingReports == 0)
        return {};
    if (m_waitingReports == 1)
        return tr("A report waits to be written; it is tried again on its own.");
    return tr("%n reports wait to be written; they are tried again on their own.", nullptr, m_waitingReports);
}

QString Extension::extensionTitle() const
{
    return m_extensionTitle.isEmpty() ? defaultTitle() : m_extensionTitle;
}

void Extension::setExtensionTitle(const QString &title)
{
    if (m_extensionTitle == title)
        return;
    m_extensionTitle = title;
    Q_EMIT settingsChanged();
}

QString Extension::defaultTitle() const
{
    return tr("unknown Extension");
}

QString Extension::internalUUID() const
{
    // Creating the identity inside a const getter is why the member is mutable.
    // convertToDictionary() reads it through here, so stored settings always carry an identity.
    if (m_internalUUID.isEmpty())
        m_internalUUID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return m_internalUUID;
}

void Extension::setInternalUUID(const QString &uuid)
{
    m_internalUUID = uuid;
}

QString Extension::statusIcon() const
{
    // The order of the checks is the priority: an extension that is edited, has a problem and is
    // live shows the editing icon.
    if (m_editing)
        return QStringLiteral("extensionEditing");
    if (showsProblem())
        return QStringLiteral("extensionProblem");
    if (m_lifeReporting)
        return QStringLiteral("lifeReporting");
    return {};
}

QString Extension::extensionIcon() const
{
    return QStringLiteral("menuIconDeactive");
}

void Extension::writeCounterItem(
    TimeRecordMO *, const ExtensionPublishEntry &, WriteMode, CompletionHandler completionHandler)
{
    // Only live and edited together give false. Not live gives true, even while edited, so a
    // report for an extension that is switched off counts as done.
    if (completionHandler)
        completionHandler(!m_lifeReporting || !m_editing);
}

void Extension::writeCounterItemBatch(const ReportBatch &batch)
{
    for (qsizetype index = 0; index < batch.items.size(); ++index) {
        const ReportBatch::Item &item = batch.items.at(index);
        // Asked to quit during the batch: the rest waits for the next launch.
        if (index > 0 && QuitRequest::isSet()) {
            if (item.completionHandler)
                item.completionHandler(false);
            continue;
        }
        writeCounterItem(item.record, *item.entry, WriteMode::Background, item.completionHandler);
    }
}

void Extension::writeCounterItemsForReport(ReportMO *, CompletionHandler completionHandler)
{
    // A kind without a report export of its own writes nothing: that is no success. The text
    // tells why; the problem flag stays off, so live reporting goes on.
    setProblemText(QCoreApplication::translate("Extension", "This extension cannot export reports yet."));
    if (completionHandler)
        completionHandler(false);
}

QVariantMap Extension::templateDictionary(const QString &resource)
{
    // Registers the compiled-in resources explicitly, since a linker may drop their initialiser
    // when they come from a static library. It has to run before the file is opened.
    Q_INIT_RESOURCE(vorlo);
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const Result<QVariant> read = PropertyList::fromData(file.readAll());
    // Data that can't be parsed gives the same empty map as a missing file, so callers have one
    // case to check.
    return read ? read.value().toMap() : QVariantMap();
}

QList<TimeRecordMO *> Extension::timeRecordsOfReport(ReportMO *report)
{
    QList<TimeRecordMO *> items;
    for (const ReportResultRow &row : report->reportResultArrayInContext(report->managedObjectContext(), 0, 999999)) {
        // Rows that carry no work-time record are skipped, so the list can be shorter than the
        // report's rows.
        if (TimeRecordMO *record = row.timeRecord())
            items.append(record);
    }
    return items;
}

void Extension::updateItemWithIdentifier(ExtensionIdentifierMO *) { }

void Extension::removeItemWithIdentifier(ExtensionIdentifierMO *) { }

void Extension::restoreItemWithIdentifier(ExtensionIdentifierMO *) { }

QVariantMap Extension::convertToDictionary() const
{
    // Only settings go in. The problem, the editing state and the failed reports belong to the
    // running object and are not stored.
    QVariantMap dictionary {
        { ExtensionClassKey, extensionClass() },
        { LifeReportingKey, m_lifeReporting },
        { ShowInExportMenuKey, m_showInExportMenu },
        { FlagAsBilledKey, m_flagAsBilled },
        { InternalUUIDKey, internalUUID() },
    };
    // The title is written only when one was set, so an untitled extension goes on following its
    // kind's default title.
    if (!m_extensionTitle.isEmpty())
        dictionary.insert(ExtensionTitleKey, m_extensionTitle);
    return dictionary;
}

void Extension::initializeExtensionWithDict(const QVariantMap &dictionary)
{
    // Emptied first so that a convertToDictionary() which uses keptAsStored() finds nothing to put
    // back. Otherwise values of an earlier dictionary could slip into the projection taken below,
    // which has to show purely what the settings became after reading.
    m_readDictionary.clear();
    readDictionary(dictionary);
    m_revertExtensionDict = dictionary;
    m_readProjection = convertToDictionary();
    m_readDictionary = dictionary;
}

// Compares three states: the dictionary as read, what the settings were written as right after,
// and what they are written as now. Say LifeReporting was stored as the text “yes”: it reads as
// true, so the projection holds true. While the setting is still true, “yes” goes back in; once
// the user switches it off, false differs from the projection and stays.
QVariantMap Extension::keptAsStored(QVariantMap written) const
{
    for (auto it = m_readDictionary.cbegin(); it != m_readDictionary.cend(); ++it) {
        const bool writes = m_readProjection.contains(it.key());
        if (!writes) {
            // A key of no setting here (a later version's, another program's): kept.
            if (!written.contains(it.key()))
                written.insert(it.key(), it.value());
            continue;
        }
        // Unchanged since it was read: as it was stored, whatever this program made of it.
        const auto now = written.constFind(it.key());
        if (now != written.cend() && *now == m_readProjection.value(it.key()))
            written.insert(it.key(), it.value());
    }
    return written;
}

QVariantList Extension::tokenArrayFromValue(const QVariant &value)
{
    // The type is checked exactly because toList() would also convert some other types, such as a
    // string list.
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

std::unique_ptr<Extension> Extension::duplicate(const QStringList &existingTitles) const
{
    // Copying through the dictionary leaves run-time state behind, so the copy starts without the
    // original's problem or failed reports. It also brings the original's identity along, which is
    // why that is cleared next.
    std::unique_ptr<Extension> copy = itemFromDictionary(convertToDictionary());
    if (!copy)
        return nullptr;
    copy->setInternalUUID(QString());
    copy->setExtensionTitle(duplicateTitle(extensionTitle(), existingTitles));
    return copy;
}

// Strips an earlier copy's ending, then numbers by how many existing titles start with what is
// left. “Invoices” in a list holding only itself becomes “Invoices (copy) 1”. Copying that one,
// with both in the list, goes back to “Invoices”, counts 2 and gives “Invoices (copy) 2”.
QString Extension::duplicateTitle(const QString &title, const QStringList &existingTitles)
{
    QStringList words = title.split(u' ');
    // Any positive number as the last word goes, whether or not a copy put it there: “Report 7”
    // has the base “Report”. A title of one word is kept even if it is a number.
    if (words.size() >= 2 && words.last().toLongLong() > 0)
        words.removeLast();
    QString base = words.join(u' ');
    base.remove(QStringLiteral(" (copy)"));
    const auto count = std::count_if(existingTitles.cbegin(), existingTitles.cend(),
        [&base](const QString &existing) { return existing.startsWith(base); });
    // The mark is still there only when no space stood before it, as in the title “(copy)”; it is
    // then not added twice.
    const QString label = base.contains(QStringLiteral("(copy)")) ? base : tr("%1 (copy)").arg(base);
    return QStringLiteral("%1 %2").arg(label).arg(count);
}

void Extension::readDictionary(const QVariantMap &dictionary)
{
    m_lifeReporting = dictionary.value(LifeReportingKey).toBool();
    // A missing key reads as false, although a newly made object starts with true.
    m_showInExportMenu = dictionary.value(ShowInExportMenuKey, false).toBool();
    m_flagAsBilled = dictionary.value(FlagAsBilledKey).toBool();
    const QString uuid = dictionary.value(InternalUUIDKey).toString();
    // Without a stored identity the present one stays, or is made on the next read.
    if (!uuid.isEmpty())
        m_internalUUID = uuid;
}

void Extension::applyChanges()
{
    ExtensionQueueHost *engine = ExtensionQueueHost::shared();
    if (!engine)
        return;
    // The retry replaces a pending one, so a problem fixed in the editor is tried once, 2 s on.
    if (m_problem && m_editing) {
        engine->cancelPublish();
        engine->armPublish(ProblemRetryDelaySeconds);
    }
    engine->archiveExtensions();
    engine->publish();
}

void Extension::failExtension(const QString &text, const CompletionHandler &completionHandler)
{
    qCWarning(lcExtension).noquote() << "extension" << internalUUID() << "stopped:" << text;
    // The text first: what the problem's signal shows reads it.
    setProblemText(text);
    // The handler comes after this, so it already finds the flag and text set.
    setProblem(true);
    if (completionHandler)
        completionHandler(false);
}

void Extension::failEntry(
    const ExtensionPublishEntry &entry, const QString &text, const CompletionHandler &completionHandler)
{
    qCWarning(lcExtension).noquote() << "extension" << internalUUID() << "could not write work-time"
                                     << entry.timeRecordBuid << ":" << text;
    // Changes the text but not the flag, so the extension is not stopped. The entry gets the same
    // text before the handler answers false.
    setProblemText(text);
    if (entry.reportError)
        entry.reportError(text);
    if (completionHandler)
        completionHandler(false);
}

void Extension::tellExportFailure(const QString &text) const
{
    qCWarning(lcExtension) << "report export of extension" << internalUUID() << "failed";
    ErrorPresenter::shared()->notifyError(Error::make(ErrorDomain::File, 0,
        tr("The report could not be exported through the extension “%1”.").arg(extensionTitle()), text));
}

void Extension::holdBackPass(const ExtensionPublishEntry &entry)
{
    // Pass 0 stands for no pass and can't be held back. Only the latest held number is kept, and
    // nothing needs resetting: an entry with another pass number no longer matches.
    if (entry.pass != 0)
        m_heldBackPass = entry.pass;
}

bool Extension::isPassHeldBack(const ExtensionPublishEntry &entry) const
{
    return entry.pass != 0 && entry.pass == m_heldBackPass;
}

void Extension::failProgress(const Error &error, const CompletionHandler &completionHandler)
{
    failExtension(tr("The list of pending reports could not be saved, so nothing was written. %1")
                      .arg(error.failureReason.isEmpty() ? error.description : error.failureReason),
        completionHandler);
}

std::unique_ptr<Extension> Extension::itemFromDictionary(const QVariantMap &dictionary)
{
    // An unknown class name gives an empty function here, which the check below turns into null.
    const Factory factory = kinds().value(dictionary.value(ExtensionClassKey).toString());
    if (!factory)
        return nullptr;
    std::unique_ptr<Extension> extension = factory();
    if (!extension)
        return nullptr;
    // Runs after the factory has returned, so the virtual calls inside reach the kind's own
    // readDictionary() and convertToDictionary().
    extension->initializeExtensionWithDict(dictionary);
    // Only the general factory reads the title; the kinds' own factories leave it to the kind.
    extension->m_extensionTitle = dictionary.value(ExtensionTitleKey).toString();
    return extension;
}

void Extension::registerKind(const QString &extensionClass, Factory factory)
{
    // Registering a name again replaces its factory; extensions already made are not touched.
    kinds().insert(extensionClass, std::move(factory));
}

void Extension::unregisterKind(const QString &extensionClass)
{
    kinds().remove(extensionClass);
}

std::unique_ptr<Extension> Extension::defaultExtension()
{
    const Factory &factory = defaultFactory();
    return factory ? factory() : nullptr;
}

void Extension::setDefaultExtensionFactory(Factory factory)
{
    defaultFactory() = std::move(factory);
}

// Has to run before stored extensions are rebuilt, or their class names are not found. The
// factories capture nothing and make a new object on each call.
void Extension::registerStandardKinds()
{
    registerKind(ExtensionCSV::ClassName, [] { return std::make_unique<ExtensionCSV>(); });
    registerKind(ExtensionWebservice::ClassName, [] { return std::make_unique<ExtensionWebservice>(); });
    registerKind(ExtensionScript::ClassName, [] { return std::make_unique<ExtensionScript>(); });
    registerKind(ExtensionCalendar::ClassName, [] { return std::make_unique<ExtensionCalendar>(); });
    setDefaultExtensionFactory([] { return ExtensionCSV::itemFromDictionary(std::nullopt); });
}
