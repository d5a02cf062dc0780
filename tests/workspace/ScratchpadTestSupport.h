#pragma once

// The scratchpad's world in tests: a local model server on loopback that records every
// request and answers as told (with the switch-off document beside it), a provider whose
// answers wait until the test releases them (and which notices a Stop only then), and a
// scripted mail program that records the new messages it is asked for.

#include "LoopbackServer.h"
#include "QtPrinters.h"
#include "ProviderFixture.h"
#include "TempDir.h"

#include "foundation/Localization.h"
#include "mail/MailBridgeError.h"
#include "providers/AIRouter.h"
#include "providers/RemoteConfig.h"
#include "settings/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "style/SignatureDetector.h"
#include "workspace/ScratchpadModel.h"
#include "workspace/ScratchpadViewModel.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace quorvane::test {

// One local OpenAI-compatible model server and the maker's switch-off document.
class ModelServer {
public:
    ModelServer()
    {
        server.get("/config.json", [this](auto&, auto& response, int) {
            std::lock_guard lock(m_mutex);
            response.set_content(m_config, "application/json");
        });
        server.get("/v1/models", [](auto&, auto& response, int) {
            response.set_content(R"({"object":"list","data":[{"id":"m","object":"model"}]})", "application/json");
        });
        server.post("/v1/chat/completions", [this](const httplib::Request& request, auto& response, int) {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(nlohmann::json::parse(request.body));
            response.set_content(testing::wholeAnswer(m_answer), "application/json");
        });
        server.start();
    }

    void answer(const std::string& content)
    {
        std::lock_guard lock(m_mutex);
        m_answer = content;
    }
    void serveConfig(const std::string& document)
    {
        std::lock_guard lock(m_mutex);
        m_config = document;
    }
    std::vector<nlohmann::json> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    QUrl configUrl() const { return server.url(QStringLiteral("/config.json")); }
    QString baseUrl() const { return server.url(QString()).toString(); }

private:
    mutable std::mutex m_mutex;
    std::string m_answer = "Fine.";
    std::string m_config = R"({"version":1,"broken_providers":[]})";
    std::vector<nlohmann::json> m_requests;

public:
    // Last, so that it stops before what it serves goes away.
    testing::LoopbackServer server;
};

// Answers only when released, in order of the calls; a Stop is noticed only after the answer.
class GatedProvider final : public AIProvider {
public:
    AIProviderKind kind() const override { return AIProviderKind::localopenai; }
    using AIProvider::complete;
    QCoro::Task<QString> complete(QString system, AIConversation messages, CancellationToken) override
    {
        const int call = m_calls++;
        systems.append(system);
        conversations.append(messages);
        QFuture<QString> answer = gate(call)->future();
        co_return co_await answer;
    }
    // Lets call `index` (from 0) end with `answer`.
    void release(int index, const QString& answer)
    {
        const std::shared_ptr<QPromise<QString>> promise = gate(index);
        promise->addResult(answer);
        promise->finish();
    }
    int calls() const { return m_calls; }

    QStringList systems;
    QList<AIConversation> conversations;

private:
    std::shared_ptr<QPromise<QString>> gate(int index)
    {
        while (m_gates.size() <= index) {
            auto promise = std::make_shared<QPromise<QString>>();
            promise->start();
            m_gates.append(promise);
        }
        return m_gates[index];
    }

    int m_calls = 0;
    QList<std::shared_ptr<QPromise<QString>>> m_gates;
};

// The mail program: records each new message's body; holds a delivery until released when
// told to, and fails with the given error when set.
class ScriptedMail {
public:
    std::function<void(const QString&)> newDraft()
    {
        return [this](const QString& body) {
            std::unique_lock lock(m_mutex);
            ++m_running;
            m_bodies.append(body);
            m_released.wait(lock, [this] { return !m_holding; });
            --m_running;
            m_changed.notify_all();
            if (m_failure)
                throw *m_failure;
        };
    }
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        m_released.notify_all();
    }
    void fail(MailBridgeError error)
    {
        std::lock_guard lock(m_mutex);
        m_failure = std::move(error);
    }
    QStringList bodies() const
    {
        std::lock_guard lock(m_mutex);
        return m_bodies;
    }
    // Lets a held delivery go and waits until no call is inside the program any more.
    ~ScriptedMail()
    {
        std::unique_lock lock(m_mutex);
        m_holding = false;
        m_released.notify_all();
        m_changed.wait(lock, [this] { return m_running == 0; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::condition_variable m_changed;
    int m_running = 0;
    bool m_holding = false;
    std::optional<MailBridgeError> m_failure;
    QStringList m_bodies;
};

// The landed signature detector without a configured or learned signature.
inline SignatureDetector::Split landedSplit(const QString& text)
{
    return SignatureDetector::splitWith(text, QString(), std::nullopt);
}

// Points the XDG folders into a temporary folder for one scope, so that what the tracked
// calls record stays out of the user's data.
struct ScopedDataFolders {
    explicit ScopedDataFolders(const TempDir& temp)
    {
        for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            saved.emplace_back(var, qgetenv(var));
            qputenv(var, temp.file(QString::fromLatin1(var)).toUtf8());
        }
    }
    ~ScopedDataFolders()
    {
        for (const auto& [var, value] : saved)
            value.isNull() ? qunsetenv(var) : qputenv(var, value);
    }
    std::vector<std::pair<const char*, QByteArray>> saved;
};

// In memory and for the whole run: a tracked call records its completion on the main thread
// after it has answered, possibly after the world that made it has gone.
inline AppSettings& scratchpadSettings()
{
    static DefaultsStore defaults;
    static AppSettings settings(defaults);
    return settings;
}

// The settings, the switch-off document and the model environment over the server.
struct ScratchpadWorld {
    ScratchpadWorld()
    {
        installTranslations();
        settings.setActiveProvider(AIProviderKind::localopenai);
        settings.setLocalOpenAIBaseURL(models.baseUrl());
    }

    // The switch-off document as the server now serves it, fetched.
    void refreshConfig()
    {
        QSignalSpy ended(config.get(), &RemoteConfig::refreshEnded);
        config->refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, 10000));
    }

    ScratchpadModel::Environment environment(std::shared_ptr<AIProvider> provider = nullptr)
    {
        ScratchpadModel::Environment env;
        if (provider)
            env.activeProvider = [provider] { return provider; };
        else
            env.activeProvider = [this] { return AIRouter::active(settings, *config); };
        env.split = landedSplit;
        env.styleContext = [] { return QStringLiteral("Short sentences. Signs off with \"Cheers\"."); };
        env.tracking.settings = &settings;
        env.newDraft = mail.newDraft();
        return env;
    }

    TempDir temp;
    ScopedDataFolders folders{temp};
    ModelServer models;
    AppSettings& settings = scratchpadSettings();
    std::unique_ptr<RemoteConfig> config = std::make_unique<RemoteConfig>(temp.file(QStringLiteral("remote_config.json")),
                                                                          models.configUrl());
    ScriptedMail mail;
};

// Waits for the model to go idle (a run that ends at once never shows busy).
inline bool settles(const ScratchpadModel& model, int timeout = 10000)
{
    return QTest::qWaitFor([&] { return !model.isBusy(); }, timeout);
}

} // namespace quorvane::test
