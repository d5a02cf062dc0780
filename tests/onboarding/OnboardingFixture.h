/*
 * Gives onboarding tests a set of services that answer from plain fields: a test sets a field,
 * drives the model and reads back what was recorded. The callbacks point at the fixture, which
 * therefore has to outlive any model built from them. Delayed steps wait in a queue until the test
 * advances time, and the fake clock keeps pace, so they need no real waiting. Construction puts a
 * recording host in the shared slot and destruction puts the earlier one back, so fixtures may be
 * nested but must not overlap.
 */
#pragma once

// The onboarding model over fakes: a virtual timeline for its delayed steps, scripted
// permissions, a style status in memory, settings in memory, and recorders for everything it
// asks the system and the application.

#include "onboarding/OnboardingHost.h"
#include "onboarding/OnboardingViewModel.h"

#include "FakeClock.h"
#include "platform/DefaultsStore.h"
#include "settings/AppSettings.h"
#include "shell/PermissionWatcher.h"
#include "style/StyleIndexerStatus.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace quorvane::test {

// Delayed steps on a virtual timeline that the test moves; the fake clock moves with it.
class FakeOnboardingScheduler final : public OnboardingScheduler {
public:
    explicit FakeOnboardingScheduler(FakeClock& clock) : m_clock(clock) {}

    // Queues the step relative to virtual now and never runs it here, not even with a zero delay.
    // The serial number keeps steps with the same due time in the order they were queued.
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> step) override
    {
        m_pending.push_back({m_now + delay, m_serial++, QPointer<QObject>(context), std::move(step)});
    }

    // Moves time forward, running every step that falls due on the way, earliest first.
    void advance(std::chrono::milliseconds by)
    {
        // Fixed before any step runs. With steps due at 100 and 300, advance(200) runs the first
        // at time 100 and ends at 200, leaving the other with 100 to go.
        const std::chrono::milliseconds until = m_now + by;
        while (true) {
            // Searched afresh in each round, because a step may queue another. One that runs at
            // 100 and queues a delay of 50 gets that run at 150, within the same advance(200).
            auto next = std::min_element(m_pending.begin(), m_pending.end(), [](const Entry& a, const Entry& b) {
                return a.at != b.at ? a.at < b.at : a.serial < b.serial;
            });
            if (next == m_pending.end() || next->at > until)
                break;
            // Taken out of the list before it runs: the step may call after(), which can
            // reallocate the vector and would leave the iterator dangling.
            Entry entry = std::move(*next);
            m_pending.erase(next);
            // Time moves first, so the step sees its own due time on the clock and any delay it
            // queues counts from there.
            moveTo(entry.at);
            // The pointer turns null when its object is destroyed, and the step is then dropped. A
            // step queued with a null context never runs either.
            if (entry.context)
                entry.step();
        }
        moveTo(until);
    }

    // Time left for each waiting step, in the order they were queued and not by due time.
    std::vector<std::chrono::milliseconds> pendingDelays() const
    {
        std::vector<std::chrono::milliseconds> delays;
        for (const Entry& entry : m_pending)
            delays.push_back(entry.at - m_now);
        return delays;
    }

private:
    struct Entry {
        std::chrono::milliseconds at;
        int serial;
        QPointer<QObject> context;
        std::function<void()> step;
    };
    void moveTo(std::chrono::milliseconds at)
    {
        // Moves forward only; an earlier or equal time changes nothing. The clock gets the
        // difference before m_now is updated, which keeps both in step.
        if (at > m_now) {
            m_clock.advance(at - m_now);
            m_now = at;
        }
    }

    FakeClock& m_clock;
    std::chrono::milliseconds m_now{0};
    int m_serial = 0;
    std::vector<Entry> m_pending;
};

// A polling timer that only records its interval.
class RecordingRepeatingTimer final : public RepeatingTimer {
public:
    explicit RecordingRepeatingTimer(std::vector<std::chrono::milliseconds>& intervals) : m_intervals(intervals) {}
    // The callback is discarded, so permission polling never fires and a test refreshes the
    // watcher itself.
    void schedule(std::chrono::milliseconds interval, std::function<void()>) override { m_intervals.push_back(interval); }

private:
    std::vector<std::chrono::milliseconds>& m_intervals;
};

class RecordingOnboardingHost final : public OnboardingHost {
public:
    void showMenubarHint() override { calls.append(QStringLiteral("hint")); }
    void reindex() override
    {
        // Recorded before the running check, so a request made during a run still shows up in the
        // calls.
        calls.append(QStringLiteral("reindex"));
        // The application's re-index: nothing new while a run is under way.
        if (status && !status->isRunning())
            status->setRunning(true);
    }
    void openSettings(SettingsTab) override { calls.append(QStringLiteral("settings")); }
    void startUpdater() override { calls.append(QStringLiteral("updater")); }
    void showPanelWithCue(const QString& cue, bool persistInRecents, bool asReply) override
    {
        // The flags are written as numbers: cue "hi", kept in recents and not a reply, gives
        // "panel:hi:1:0".
        calls.append(QStringLiteral("panel:%1:%2:%3").arg(cue).arg(persistInRecents).arg(asReply));
    }

    // Not owned, and null until the fixture sets it; reindex() then records the call and nothing
    // more.
    StyleIndexerStatus* status = nullptr;
    QStringList calls;
};

// A fixed five passes without waiting. That suits queued events and resumed coroutines, not
// replies that need real time.
inline void settleEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class OnboardingFixture {
public:
    OnboardingFixture()
        : watcher(
              [this]() -> QCoro::Task<bool> {
                  const bool granted = automationGranted;
                  co_return granted;
              },
              [this]() -> QCoro::Task<bool> {
                  const bool trusted = accessibilityTrusted;
                  co_return trusted;
              },
              std::make_unique<RecordingRepeatingTimer>(pollIntervals))
    {
        host->status = &status;
        // The status is already attached at this point, so whoever reaches the host through the
        // shared slot finds it complete. The earlier host is kept for the destructor.
        previousHost = OnboardingHost::setShared(host);
        settleEvents();
    }
    ~OnboardingFixture() { OnboardingHost::setShared(previousHost); }

    // Each call returns a fresh set over the same fields, and a test may replace entries before it
    // builds the model.
    OnboardingViewModel::Services services()
    {
        OnboardingViewModel::Services s;
        s.permissions = &watcher;
        s.indexerStatus = &status;
        s.settings = &settings;
        s.clock = &clock;
        // Shared ownership, so the test keeps its own handle for advancing time.
        s.scheduler = scheduler;
        s.mailLaunchDate = [this]() -> QCoro::Task<std::optional<QDateTime>> {
            ++launchLookups;
            const std::optional<QDateTime> date = mailLaunchedAt;
            co_return date;
        };
        s.extensionLastSeen = [this]() -> QCoro::Task<std::optional<QDateTime>> {
            const std::optional<QDateTime> date = extensionLastSeen;
            co_return date;
        };
        s.openMailApp = [this] { actions.append(QStringLiteral("openMail")); };
        s.requestMailAutomation = [this]() -> QCoro::Task<bool> {
            actions.append(QStringLiteral("askAutomation"));
            // The answer is returned but automationGranted stays as it is; a test that wants the
            // watcher to agree sets that field too.
            const bool answer = consentAnswer;
            co_return answer;
        };
        s.promptAccessibilityTrust = [this] { actions.append(QStringLiteral("promptTrust")); };
        s.openSettingsPane = [this](const QString& anchor) { actions.append(QStringLiteral("pane:") + anchor); };
        s.relaunch = [this] { actions.append(QStringLiteral("relaunch")); };
        s.resetAccessibility = [this]() -> QCoro::Task<> {
            actions.append(QStringLiteral("reset"));
            co_return;
        };
        s.runAlert = [this](const AlertSpec& alert) {
            alerts.append(alert.id);
            // Replies at once with the prepared answer, so no alert can block a test.
            return alertAnswer;
        };
        s.refreshReadiness = [this](aiprovider::AIProviderKind kind) -> QCoro::Task<> {
            refreshed.push_back(kind);
            // Checking the on-device kind is what turns it unavailable: isReady says true for it
            // before this and false afterwards.
            if (kind == aiprovider::AIProviderKind::apple)
                onDeviceChecked = true;
            co_return;
        };
        // A kind never checked counts as ready; the on-device kind is unavailable once checked.
        s.isReady = [this](aiprovider::AIProviderKind kind) {
            return kind != aiprovider::AIProviderKind::apple || !onDeviceChecked;
        };
        s.connectDecision = [this] { ++connectDecisions; };
        s.stopClipboardWatcher = [this] { ++clipboardStops; };
        return s;
    }

    FakeClock clock;
    std::shared_ptr<FakeOnboardingScheduler> scheduler = std::make_shared<FakeOnboardingScheduler>(clock);
    DefaultsStore defaults;
    AppSettings settings{defaults};
    StyleIndexerStatus status;
    std::vector<std::chrono::milliseconds> pollIntervals;
    bool automationGranted = false;
    bool accessibilityTrusted = false;
    // Declared after the interval list and the two flags, because its timer and probes use them
    // from construction on.
    PermissionWatcher watcher;
    std::shared_ptr<RecordingOnboardingHost> host = std::make_shared<RecordingOnboardingHost>();
    std::shared_ptr<OnboardingHost> previousHost;

    std::optional<QDateTime> mailLaunchedAt;
    std::optional<QDateTime> extensionLastSeen;
    bool consentAnswer = false;
    int alertAnswer = 1;
    bool onDeviceChecked = false;
    int launchLookups = 0;
    int connectDecisions = 0;
    int clipboardStops = 0;
    QStringList actions;
    QStringList alerts;
    std::vector<aiprovider::AIProviderKind> refreshed;
};

} // namespace quorvane::test
