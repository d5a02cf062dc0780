#pragma once

// Fakes for the App tab's models: a setup group whose every effect is recorded, whose
// answers the test sets, and whose delayed steps wait for the test to fire them (the fake
// clock of the 0.5 s re-checks); a settings host that records what the window asked.

#include "mail/SentMailHarvest.h"
#include "settingsui/AppPaneModel.h"
#include "settingsui/SettingsHost.h"
#include "settingsui/SetupPaneModel.h"

#include <QPointer>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace quorvane::test {

struct SetupFakes {
    bool mailGranted = false;
    bool trusted = false;
    // What asking for automation answers (and then stores as the grant).
    bool grantOnRequest = true;
    QStringList duplicates;
    // The probe's answer; nothing makes it fail.
    std::optional<QString> probeAnswer = QStringLiteral("Mail running: yes\n");
    // The sent counts; nothing makes the query fail.
    std::optional<QList<MailBridge::SentMailboxCount>> counts = QList<MailBridge::SentMailboxCount>{};
    QString report = QStringLiteral("=== Quorvane diagnostics ===");

    QStringList panes;
    QStringList revealed;
    QStringList foldersOpened;
    QStringList copied;
    int mailOpened = 0;
    int accessibilityPrompts = 0;
    int automationRequests = 0;
    int resets = 0;

    struct Step {
        std::chrono::milliseconds delay;
        QPointer<QObject> context;
        std::function<void()> step;
    };
    QList<Step> scheduled;

    // Runs the delayed steps whose time has come (all of them: the clock moved past them).
    void advance(std::chrono::milliseconds by)
    {
        QList<Step> due;
        for (qsizetype i = scheduled.size() - 1; i >= 0; --i) {
            if (scheduled[i].delay <= by)
                due.prepend(scheduled.takeAt(i));
            else
                scheduled[i].delay -= by;
        }
        for (const Step& s : due)
            if (s.context)
                s.step();
    }

    SetupPaneModel::Environment environment()
    {
        SetupPaneModel::Environment env;
        env.mailAutomation = [this]() -> QCoro::Task<bool> {
            const bool granted = mailGranted;
            co_return granted;
        };
        env.accessibility = [this]() -> QCoro::Task<bool> {
            const bool granted = trusted;
            co_return granted;
        };
        env.requestMailAutomation = [this]() -> QCoro::Task<bool> {
            ++automationRequests;
            const bool granted = grantOnRequest;
            co_return granted;
        };
        env.promptAccessibility = [this]() -> QCoro::Task<> {
            ++accessibilityPrompts;
            co_return;
        };
        env.openPane = [this](const QString& anchor) { panes << anchor; };
        env.resetPermissions = [this]() -> QCoro::Task<> {
            ++resets;
            co_return;
        };
        // (Copies: GCC 12 may move a member named in co_return.)
        env.duplicates = [this]() -> QCoro::Task<QStringList> {
            const QStringList copy = duplicates;
            co_return copy;
        };
        env.reveal = [this](const QString& path) { revealed << path; };
        env.openMail = [this] { ++mailOpened; };
        env.openFolder = [this](const QString& folder) { foldersOpened << folder; };
        env.dataFolder = [] { return QStringLiteral("/data/Quorvane"); };
        env.runDiagnostic = [this]() -> QCoro::Task<QString> {
            if (!probeAnswer)
                throw std::runtime_error("timed out");
            const QString copy = *probeAnswer;
            co_return copy;
        };
        env.sentCounts = [this]() -> QCoro::Task<QList<MailBridge::SentMailboxCount>> {
            if (!counts)
                throw std::runtime_error("refused");
            const QList<MailBridge::SentMailboxCount> copy = *counts;
            co_return copy;
        };
        env.report = [this]() -> QCoro::Task<QString> {
            const QString copy = report;
            co_return copy;
        };
        env.copy = [this](const QString& text) { copied << text; };
        env.schedule = [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> step) {
            scheduled.append({delay, QPointer<QObject>(context), std::move(step)});
        };
        return env;
    }
};

// A login item that answers what the test says; a refused switch keeps the old state.
struct LoginFake {
    bool enabled = false;
    bool refuses = false;
    QList<bool> requests;

    AppPaneModel::Environment environment(Updater* updater = nullptr)
    {
        return {[this] { return enabled; },
                [this](bool on) {
                    requests << on;
                    if (!refuses)
                        enabled = on;
                    return enabled;
                },
                updater};
    }
};

class RecordingSettingsHost final : public SettingsHost {
public:
    void reindex() override { calls << QStringLiteral("reindex"); }
    void cancelReindex() override { calls << QStringLiteral("cancelReindex"); }
    bool isReindexing() const override { return reindexing; }
    void showOnboarding() override { calls << QStringLiteral("showOnboarding"); }
    void relaunch() override { calls << QStringLiteral("relaunch"); }
    void checkForUpdates() override { calls << QStringLiteral("checkForUpdates"); }

    bool reindexing = false;
    QStringList calls;
};

// Installs a recording host for the scope.
struct InstalledHost {
    InstalledHost() { SettingsHost::install(host); }
    ~InstalledHost() { SettingsHost::install(nullptr); }
    std::shared_ptr<RecordingSettingsHost> host = std::make_shared<RecordingSettingsHost>();
};

} // namespace quorvane::test
