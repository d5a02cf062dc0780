#pragma once

// What the panel benchmarks share: a sandbox for the process's stores and logs, and a panel
// environment in which every check passes, so a run measures the work and not a refusal.

#include "drafting/PanelViewModel.h"
#include "drafting/PromptBuilder.h"
#include "mail/MailMessageRef.h"
#include "settings/AIProviderKind.h"
#include "records/ActivityHistoryStore.h"
#include "records/CostTracker.h"
#include "records/RequestLog.h"
#include "settings/AppSettings.h"

#include <QDateTime>
#include <QQuickItem>
#include <QTemporaryDir>

#include <optional>

namespace quorvane::bench {

// Stores and logs of the runs land in a folder of their own, opened before any figure is
// taken (the product opens them at start-up).
struct Sandbox {
    QTemporaryDir dir;
    Sandbox()
    {
        for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qputenv(var, (dir.path() + u'/' + QString::fromLatin1(var)).toUtf8());
        (void)AppSettings::shared();
        (void)CostTracker::shared();
        (void)RequestLog::shared();
    }
};

// The local OpenAI-compatible provider, ready, keyed, allowed and under its caps; no prewarm,
// no follow-ups; recent cues kept in `cuesPath`. Callers set the provider and the rest.
inline PanelEnvironment permissivePanelEnvironment(ActivityHistoryStore& activity, const QString& cuesPath)
{
    PanelEnvironment env;
    env.activeProvider = [] { return AIProviderKind::localopenai; };
    env.model = [](AIProviderKind kind) { return defaultModel(kind); };
    env.hasKey = [](AIProviderKind) { return true; };
    env.readiness = [](AIProviderKind) { return ProviderReadinessState::ready(); };
    env.accessibility = [] { return true; };
    env.mailAutomation = [] { return true; };
    env.brokenReason = [](AIProviderKind, const QString&) { return std::optional<QString>(); };
    env.belowMinimumBuild = [] { return false; };
    env.offline = [] { return false; };
    env.overDailyCap = [] { return false; };
    env.record = [](const TelemetryEvent&) {};
    env.prewarmEnabled = [] { return false; };
    env.copyText = [](const QString&) { return true; };
    env.activity = [&activity] { return &activity; };
    env.now = [] { return QDateTime::currentDateTimeUtc(); };
    env.followUps = [] { return nullptr; };
    env.cuesPath = cuesPath;
    return env;
}

// Prompt services that ask nothing of the machine: no identity, no draft, English, and the
// given style context.
inline PromptServices inertPromptServices(QString styleContext = {})
{
    PromptServices services;
    services.identity = []() -> QCoro::Task<std::optional<UserIdentity>> { co_return std::nullopt; };
    services.styleContext = [styleContext](const StyleContextRequest&) { return styleContext; };
    services.openDraft = []() -> QCoro::Task<MailDraftRef> { co_return MailDraftRef{}; };
    services.translationTarget = [] { return QStringLiteral("English"); };
    return services;
}

// The item named `name` among the items drawn under `under`, delegates of views included
// (their object parent is not the view).
// The selected message a benchmark's action reads, at hand at once (its body included).
inline MailMessageRef loadedMessage(const QString& subject, const QString& content)
{
    MailMessageRef message;
    message.id = QStringLiteral("bench-1");
    message.subject = subject;
    message.sender = QStringLiteral("Ada <ada@example.org>");
    message.senderAddress = QStringLiteral("ada@example.org");
    message.account = QStringLiteral("Work");
    message.accountID = QStringLiteral("acct-1");
    message.content = content;
    message.hasLoadedContent = true;
    return message;
}

inline QQuickItem* findDrawnItem(QQuickItem* under, const QString& name)
{
    for (QQuickItem* child : under->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = findDrawnItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace quorvane::bench
