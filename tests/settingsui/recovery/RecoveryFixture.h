#pragma once

// What the recovery tests share: settings and caps over an in-memory defaults store, a file
// picker that answers what the test chose, an alert recorder, and the controller over them.

#include "AsyncSupport.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include "foundation/Localization.h"
#include "platform/DefaultsStore.h"
#include "records/CostCaps.h"
#include "records/CostTracker.h"
#include "settings/AppSettings.h"
#include "settingsui/recovery/FilePicker.h"
#include "settingsui/recovery/RecoveryController.h"
#include "shell/AlertPresenter.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <optional>

namespace quorvane::test {

struct ChosenFilePicker final : FilePicker {
    std::optional<QString> savePath;
    std::optional<QString> openPath;
    QStringList suggestedNames;
    int openCalls = 0;

    std::optional<QString> saveFileName(const QString& suggestedName) override
    {
        suggestedNames << suggestedName;
        return savePath;
    }
    std::optional<QString> openFileName() override
    {
        ++openCalls;
        return openPath;
    }
};

struct RecordingAlerts final : AlertPresenter {
    QList<AlertSpec> shown;
    // The button each alert answers, in order; the first button once they run out.
    QList<int> answers;

    int runModal(const AlertSpec& alert) override
    {
        shown << alert;
        return answers.isEmpty() ? 0 : answers.takeFirst();
    }
};

// Every setting the backup carries, as one comparable value.
struct BackedUpSettings {
    AIProviderKind activeProvider;
    ModelOverrides modelOverrides;
    QString userSignature, userDisplayName, userPrimaryEmail, ollamaBaseURL, localOpenAIBaseURL, indexFromAccount;
    qint64 maxIndexedMessages;
    bool subscribeToBetaUpdates;
    double daily, monthly;
    bool operator==(const BackedUpSettings&) const = default;
};

struct RecoveryScene {
    RecoveryScene()
    {
        // The alerts' texts are compared as the user reads them.
        installTranslations();
        settings.setActiveProvider(AIProviderKind::claude);
        settings.setModelOverrides({{AIProviderKind::claude, QStringLiteral("claude-sonnet-4-5")},
                                    {AIProviderKind::ollama, QStringLiteral("llama3.2:3b")}});
        settings.setUserSignature(QStringLiteral("Best,\nAnn / Ops"));
        settings.setUserDisplayName(QStringLiteral("Ann Lee"));
        settings.setUserPrimaryEmail(QStringLiteral("ann@example.org"));
        settings.setOllamaBaseURL(QStringLiteral("http://127.0.0.1:11434"));
        settings.setLocalOpenAIBaseURL(QStringLiteral("http://localhost:8000/v1"));
        settings.setIndexFromAccount(QStringLiteral("Work"));
        settings.setMaxIndexedMessages(300);
        settings.setSubscribeToBetaUpdates(true);
        caps.setDailySoftCapUSD(2.5);
        caps.setMonthlySoftCapUSD(0);
    }

    RecoveryController::Environment environment()
    {
        RecoveryController::Environment env;
        env.settings = &settings;
        env.caps = &caps;
        env.picker = [this] { return picker; };
        env.alerts = [this] { return alerts; };
        env.relaunch = [this] { ++relaunches; };
        env.now = [] { return QDateTime(QDate(2025, 3, 1), QTime(8, 15, 30, 250), Qt::UTC); };
        env.build = std::nullopt;
        return env;
    }

    BackedUpSettings current() const
    {
        return {settings.activeProvider(),     settings.modelOverrides(),     settings.userSignature(),
                settings.userDisplayName(),    settings.userPrimaryEmail(),   settings.ollamaBaseURL(),
                settings.localOpenAIBaseURL(), settings.indexFromAccount(),   settings.maxIndexedMessages(),
                settings.subscribeToBetaUpdates(), caps.dailySoftCapUSD(),    caps.monthlySoftCapUSD()};
    }

    // A task's value; a task that threw or never ended fails the test.
    template <typename T>
    static T await(QCoro::Task<T> task)
    {
        quorvane::testing::Outcome<T> outcome = quorvane::testing::await(std::move(task));
        EXPECT_TRUE(outcome.finished && !outcome.error);
        return outcome.value.value_or(T{});
    }

    TempDir dir;
    DefaultsStore defaults;
    AppSettings settings{defaults};
    CostTracker tracker{dir.file(QStringLiteral("usage.json")), dir.file(QStringLiteral("legacy.json"))};
    CostCaps caps{defaults, tracker};
    std::shared_ptr<ChosenFilePicker> picker = std::make_shared<ChosenFilePicker>();
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    int relaunches = 0;
};

} // namespace quorvane::test
