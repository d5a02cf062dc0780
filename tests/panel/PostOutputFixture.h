#pragma once

// A panel over fakes with a finished answer to deliver, and a calendar exporter whose answers
// the test scripts (each call can be held until the test releases it).

#include "PanelFixture.h"
#include "QtPrinters.h"
#include "followups/CalendarExporter.h"
#include "panel/PanelActionItems.h"
#include "panel/PanelPostOutput.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

namespace quorvane::test {

struct FakeCalendarExporter final : CalendarExporter {
    // What each call received, in order: a reminder's title and date, or an event.
    QStringList reminderTitles;
    QList<std::optional<QDateTime>> reminderDates;
    QList<CalendarEvent> events;
    // The answer of each call by the title it saves; unlisted titles are verified.
    QHash<QString, std::optional<CalendarExportResult>> answers; // none: throws
    // While set, each call waits for release().
    std::shared_ptr<QPromise<void>> gate;
    int started = 0;

    void hold()
    {
        gate = std::make_shared<QPromise<void>>();
        gate->start();
    }
    void release() { std::exchange(gate, nullptr)->finish(); }

    QCoro::Task<CalendarExportResult> answer(QString title)
    {
        ++started;
        if (gate) {
            QFuture<void> released = gate->future();
            co_await released;
        }
        const auto found = answers.constFind(title);
        if (found == answers.cend())
            co_return CalendarExportResult::verified(QStringLiteral("id-") + title);
        if (!*found)
            throw CalendarError::saveFailed(QStringLiteral("disk full"));
        co_return **found;
    }
    QCoro::Task<QList<CalendarExportResult>> exportTasks(QStringList titles, std::optional<QDateTime> dueDate) override
    {
        reminderTitles.append(titles);
        reminderDates.append(dueDate);
        QCoro::Task<CalendarExportResult> saving = answer(titles.value(0));
        const CalendarExportResult result = co_await std::move(saving);
        co_return QList<CalendarExportResult>{result};
    }
    QCoro::Task<CalendarExportResult> exportEvent(CalendarEvent event) override
    {
        events.append(event);
        QCoro::Task<CalendarExportResult> saving = answer(event.title);
        const CalendarExportResult result = co_await std::move(saving);
        co_return result;
    }
};

struct PostOutputWorld : PanelFixture {
    std::unique_ptr<PanelViewModel> model;
    std::unique_ptr<PanelView> view;
    std::shared_ptr<FakeCalendarExporter> calendar = std::make_shared<FakeCalendarExporter>();
    std::shared_ptr<RecordingPanelDelegate> delegate = std::make_shared<RecordingPanelDelegate>();

    explicit PostOutputWorld(std::function<void(DefaultsStore&)> prepare = {})
    {
        if (prepare) {
            prepare(defaults);
            settings = std::make_unique<AppSettings>(defaults);
        }
        PanelDelegate::install(delegate);
        // The one-time hint after a first answer would cover the toasts under test.
        settings->setHasShownInsertHint(true);
        model = makeModel(world);
        recordRefreshes(*model);
        PanelViewEnvironment env = viewEnvironment();
        env.actionItems.calendar = [c = calendar] { return c; };
        view = std::make_unique<PanelView>(*model, env);
    }
    ~PostOutputWorld() { PanelDelegate::install(nullptr); }

    PanelPostOutput& post() { return view->postOutput(); }
    PanelActionItems& items() { return view->actionItems(); }

    // A finished answer of `action` for the message "m1".
    void answer(PanelAction action, const QString& text, bool withMessage = true)
    {
        model->setCurrentAction(action);
        if (withMessage)
            model->setRuntimeMessage(sampleMessage(QStringLiteral("m1")));
        model->setStreamingOutput(text);
        model->setGeneratedOutput(text);
        model->setIsStreaming(false);
        model->setIsDone(true);
    }
    // The toast on screen, or none.
    std::optional<QString> toast() const
    {
        return view->toastShown() ? std::optional<QString>(view->toastMessage()) : std::nullopt;
    }
};

} // namespace quorvane::test
