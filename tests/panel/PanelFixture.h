#pragma once

// A panel over fakes: the drafting tests' model world, settings over in-memory defaults, a
// notification centre of its own, a scheduler and a readiness check that only record, an
// announcer that remembers and a scripted active window.

#include "DictationSupport.h"
#include "FakeClock.h"
#include "PanelTestWorld.h"
#include "drafting/PanelNotifications.h"
#include "panel/FloatingPanel.h"
#include "panel/OneShotScheduler.h"
#include "panel/PanelDelegate.h"
#include "panel/PanelView.h"
#include "platform/DefaultsStore.h"
#include "platform/activewindow/ActiveWindow.h"
#include "platform/announcer/Announcer.h"
#include "settings/AppSettings.h"
#include "shell/AlertPresenter.h"

#include <QPointer>

namespace quorvane::test {

// Remembers each alert and answers with the button the test chose.
struct RecordingAlertPresenter final : AlertPresenter {
    QList<AlertSpec> shown;
    int answer = 2;
    int runModal(const AlertSpec& alert) override
    {
        shown.append(alert);
        return answer;
    }
};

// Moves only when told to, on the landed fake clock.
class FakeScheduler final : public OneShotScheduler {
public:
    void schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> step) override
    {
        m_steps.append({nowMs() + delay.count(), QPointer<QObject>(context), std::move(step)});
    }
    // Runs every step due within `by`, in time order, with the clock at each one's time.
    void advance(std::chrono::milliseconds by)
    {
        const qint64 target = nowMs() + by.count();
        for (;;) {
            auto next = std::min_element(m_steps.begin(), m_steps.end(),
                                         [](const Step& a, const Step& b) { return a.due < b.due; });
            if (next == m_steps.end() || next->due > target)
                break;
            const Step step = *next;
            m_steps.erase(next);
            clock.advance(std::chrono::milliseconds(step.due - nowMs()));
            if (step.context)
                step.step();
        }
        clock.advance(std::chrono::milliseconds(target - nowMs()));
    }
    qint64 nowMs() const { return std::chrono::duration_cast<std::chrono::milliseconds>(clock.elapsed()).count(); }

    FakeClock clock;

private:
    struct Step {
        qint64 due;
        QPointer<QObject> context;
        std::function<void()> step;
    };
    QList<Step> m_steps;
};

struct RecordingPanelDelegate final : PanelDelegate {
    QList<std::optional<SettingsTab>> settingsOpened;
    void openSettings(std::optional<SettingsTab> focusing) override { settingsOpened.append(focusing); }
    void openWorkspace() override {}
    void openInboxReset() override {}
    void requestMailAccess() override {}
    void reindexSentMail() override {}
    void run(Command) override {}
    void quit() override {}
};

struct PanelFixture {
    PanelWorld world;
    DefaultsStore defaults;
    std::unique_ptr<AppSettings> settings;
    NotificationCenter center;
    RecordingAnnouncer announcer;
    FakeScheduler scheduler;
    QList<AIProviderKind> readinessChecks;
    QList<QUrl> links;
    // Every force the model's selection reads were asked with.
    QList<bool> refreshes;
    QStringList order;
    // Dictation over scripted audio and recognition; the alerts and privacy panes it opened.
    DictationWorld dictation;
    std::shared_ptr<RecordingAlertPresenter> alerts = std::make_shared<RecordingAlertPresenter>();
    QStringList panes;

    PanelFixture() { settings = std::make_unique<AppSettings>(defaults); }

    PanelViewEnvironment viewEnvironment()
    {
        PanelViewEnvironment env;
        env.settings = settings.get();
        env.defaults = &defaults;
        env.notifications = &center;
        env.refreshReadiness = [this](AIProviderKind kind, CancellationToken) {
            readinessChecks.append(kind);
            order.append(QStringLiteral("readiness"));
        };
        env.announcer = &announcer;
        env.scheduler = &scheduler;
        env.openLink = [this](const QUrl& url) { links.append(url); };
        env.now = [this] { return world.now; };
        env.voice = &dictation.manager;
        env.alerts = alerts;
        env.openSettingsPane = [this](const QString& modern, const QString& legacy) {
            panes.append(modern + u'|' + legacy);
        };
        return env;
    }

    // The model's selection reads only record whether they were forced.
    void recordRefreshes(PanelViewModel& model)
    {
        model.setSelectionRefreshBody([this](QPointer<PanelViewModel> self, bool force, bool) -> QCoro::Task<> {
            refreshes.append(force);
            if (self)
                self->contextRefreshEnded();
            co_return;
        });
    }

    // Refresh requests go through an awaited step first: this waits for `count` of them.
    bool refreshesReach(qsizetype count)
    {
        return testing::spinUntil([&] { return refreshes.size() >= count; });
    }
};

} // namespace quorvane::test
