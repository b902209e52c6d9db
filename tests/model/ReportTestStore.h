#pragma once

#include "model/AdditionContextMO.h"
#include "model/ReportMO.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "model/VorloModel.h"
#include "platform/Clock.h"
#include "platform/ErrorPresenter.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/CurrencyController.h"
#include "store/CoreDataController.h"
#include "support/RecordingErrorPresenter.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

// A store of the program's model in a temporary folder, installed as the shared one, with a
// manual clock, a recording error presenter and a fresh currency controller. Times in the
// tests are Berlin wall-clock times; the weeks of the British locale begin on Monday.
class ReportTestStore {
public:
    static void pinLocale()
    {
        qputenv("TZ", "Europe/Berlin");
        qputenv("LANG", "en_GB.UTF-8");
        qputenv("LC_ALL", "en_GB.UTF-8");
        tzset();
    }

    static QDateTime local(int year, int month, int day, int hour = 0, int minute = 0)
    {
        return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone("Europe/Berlin")).toUTC();
    }

    explicit ReportTestStore(const QDateTime &now = local(2026, 3, 18, 11, 0))
        : env(now)
    {
        auto recording = std::make_unique<RecordingErrorPresenter>();
        presenter = recording.get();
        ErrorPresenter::setShared(std::move(recording));
        CurrencyController::setSharedCurrencyController(std::make_unique<CurrencyController>());
        open();
    }

    ~ReportTestStore()
    {
        CoreDataController::setSharedCoreDataController(nullptr);
        CurrencyController::setSharedCurrencyController(nullptr);
        ErrorPresenter::setShared(nullptr);
    }

    // Opens the store folder (again): a second open finds the store existing.
    void open()
    {
        CoreDataController::setSharedCoreDataController(nullptr);
        CoreDataController::setSharedCoreDataController(
            std::make_unique<CoreDataController>(dir.path(), &VorloModel::create));
        context = CoreDataController::sharedCoreDataController()->mainQueueContext();
    }

    void setNow(const QDateTime &now) { env.clock()->setDateTime(now); }

    TimelineMO *timeline(const QString &title, const QColor &color = {})
    {
        auto *line = context->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        line->setTitle(title);
        if (color.isValid())
            line->setDisplayColor(color);
        return line;
    }

    AdditionContextMO *addition(const QString &title)
    {
        auto *item = context->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName);
        item->setTitle(title);
        return item;
    }

    // A finished work-time at an hourly rate of 60 in `currency`.
    TimeRecordMO *workTime(const QString &title, const QDateTime &start, float seconds, TimelineMO *line,
        const QString &currency = QStringLiteral("EUR"),
        TimeRecordMO::WorkTimeState state = TimeRecordMO::WorkTimeState::Stopped)
    {
        auto *record = context->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        // As the operations that make work-times give them.
        record->setBuid(ModelObject::newBuid());
        record->setTitle(title);
        record->setCStartDate(start);
        record->setCDuration(seconds);
        record->setCState(state);
        record->setTimeline(line);
        record->setRevenueBase(60);
        record->setRevenueFixed(false);
        record->setCurrency(currency);
        return record;
    }

    void link(TimeRecordMO *record, AdditionContextMO *item)
    {
        record->addAdditionsObject(item);
        record->setMainAdditionType(TimeRecordMO::MainAdditionType::Context);
    }

    ReportMO *report(int mode)
    {
        auto *report = context->insertNewObject<ReportMO>(ReportMO::EntityName);
        report->setDateMode(mode);
        return report;
    }

    TestEnvironment env;
    QTemporaryDir dir;
    RecordingErrorPresenter *presenter = nullptr;
    ManagedObjectContext *context = nullptr;
};
