#pragma once

#include "extensions/Extension.h"
#include "extensions/tokens/TokenKeys.h"
#include "platform/calendar/CalendarItems.h"

#include <QDateTime>
#include <QList>
#include <QPointer>

#include <optional>

class CalendarStore;

// Writes each work-time as an event of a calendar: a placeholder "<title> - Working..." of half
// an hour when the work-time starts, the final event when it stops, moved when the work-time's
// times are edited and removed when it is deleted; a report export writes one event per
// work-time. Calendar, title, notes, location and address are composed from token arrays.
// Each event is linked to its work-time by "<local identifier>:<UID>".
class ExtensionCalendar : public Extension {
    Q_OBJECT

public:
    static inline const QString ClassName = QStringLiteral("ExtensionCalendar");
    static inline const QString TemplateResource = QStringLiteral(":/extensions/CalendarExtensionTemplate.vorloext");

    static inline const QString CalendarKey = QStringLiteral("Calendar");
    static inline const QString TitleKey = QStringLiteral("Title");
    static inline const QString NotesKey = QStringLiteral("Notes");
    static inline const QString LocationKey = QStringLiteral("Location");
    static inline const QString URLKey = QStringLiteral("URL");
    static inline const QString RecogniseEventChangesKey = QStringLiteral("RecogniseEventChanges");
    // What a live write notes in its queue entry before it makes an event: the event's UID.
    static inline const QString ProgressEventKey = QStringLiteral("Event");

    // A counting placeholder lasts this long.
    static constexpr qint64 PlaceholderSeconds = 1800;

    explicit ExtensionCalendar(QObject *parent = nullptr);

    // A new extension filled from `dictionary`, or from the bundled template without one.
    static std::unique_ptr<ExtensionCalendar> itemFromDictionary(const std::optional<QVariantMap> &dictionary);

    QString extensionClass() const override { return ClassName; }
    QString extensionIcon() const override { return QStringLiteral("extensionCalendar"); }
    bool writeOnStart() const override { return true; }
    bool writeUpdates() const override { return true; }
    bool supportsGrouping() const override { return false; }

    TokenArray calendarTokenArray() const { return m_calendarTokenArray; }
    void setCalendarTokenArray(const TokenArray &tokens);
    TokenArray titleTokenArray() const { return m_titleTokenArray; }
    void setTitleTokenArray(const TokenArray &tokens);
    TokenArray notesTokenArray() const { return m_notesTokenArray; }
    void setNotesTokenArray(const TokenArray &tokens);
    TokenArray locationTokenArray() const { return m_locationTokenArray; }
    void setLocationTokenArray(const TokenArray &tokens);
    TokenArray urlTokenArray() const { return m_urlTokenArray; }
    void setUrlTokenArray(const TokenArray &tokens);
    // Kept with the settings; nothing acts on it.
    bool recogniseEventChanges() const { return m_recogniseEventChanges; }
    void setRecogniseEventChanges(bool on);

    bool granted() const { return m_granted; }
    void checkAutentificationStatus();
    // The store written to; the shared one unless a test gives another.
    CalendarStore *calendarStore() const;
    void setCalendarStore(CalendarStore *store);

    QVariantList parameterArray() const;

    // A live report (background) is answered once its event is on disk, after the deferred
    // commit; an export saves each event at once and answers before returning.
    void writeCounterItem(TimeRecordMO *record, const ExtensionPublishEntry &entry, WriteMode mode,
                          CompletionHandler completionHandler) override;
    // The queue's reports together: the identities of any events they make are noted at once,
    // and their events are committed together at the end, so each answers within the call.
    void writeCounterItemBatch(const ReportBatch &batch) override;
    void writeCounterItemsForReport(ReportMO *report, CompletionHandler completionHandler) override;
    void exportManualWithItems(const QList<TimeRecordMO *> &items, CompletionHandler completionHandler);
    void updateItemWithIdentifier(ExtensionIdentifierMO *link) override;
    void removeItemWithIdentifier(ExtensionIdentifierMO *link) override;
    // A deleted work-time's event goes from the calendar.
    QString removesItemsAs() const override { return extensionTitle(); }
    // Writes the event of the link's work-time again when it is gone (the deletion that removed
    // it was undone), else moves it as an edit does.
    void restoreItemWithIdentifier(ExtensionIdentifierMO *link) override;
    // The event the link names: by its local identifier, else by its UID; nothing for a text
    // without ":". The text is split at the first ":" only.
    std::optional<CalendarEvent> eventFor(const ExtensionIdentifierMO *link, const CalendarStore *store) const;

    QVariantMap convertToDictionary() const override;

protected:
    QString defaultTitle() const override;
    void readDictionary(const QVariantMap &dictionary) override;

private:
    // Whether a report's noted event identity was noted by an earlier try (its event may exist)
    // or just now, for this write (none can).
    enum class NotedIdentity { Earlier, Now };
    // What a write changed of a work-time's link to its event, so that a write that fails after
    // it answered takes back just that, as long as nothing changed the link since.
    struct LinkChange {
        QPointer<ExtensionIdentifierMO> link;
        bool made = false;
        QString identifier;
        QString formerIdentifier;
        QDateTime timestamp;
        QDateTime formerTimestamp;
        bool current = false;
        bool formerCurrent = false;
        void takeBack() const;
    };
    // `changed`, when given, is told what the write changed of the link (an export's write,
    // which answers before the call returns).
    void writeEvent(TimeRecordMO *record, const ExtensionPublishEntry &entry, WriteMode mode,
        CompletionHandler completionHandler, NotedIdentity noted, LinkChange *changed = nullptr);
    void fail(const QString &text, const CompletionHandler &completionHandler);
    // Whether a work-time still gets the placeholder length.
    static bool needsPlaceholderLength(const TimeRecordMO *record);

    TokenArray m_calendarTokenArray;
    TokenArray m_titleTokenArray;
    TokenArray m_notesTokenArray;
    TokenArray m_locationTokenArray;
    TokenArray m_urlTokenArray;
    bool m_recogniseEventChanges = false;
    bool m_granted = false;
    QPointer<CalendarStore> m_store;
    bool m_ownStore = false;
};
