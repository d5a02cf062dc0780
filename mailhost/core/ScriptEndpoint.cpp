#include "mailhost/core/ScriptEndpoint.h"

#include "mailhost/core/MailStore.h"

#include <QPointer>
#include <QTimer>

#include <cmath>
#include <future>

namespace quorvane::mailhost {

using nlohmann::json;

MessageRecord ScriptContext::refind(qint64 libraryId, const QString& messageId) const
{
    RefindFailure why{};
    auto r = m_store->refind(libraryId, messageId, &why);
    if (!r)
        throw ScriptFailure(why == RefindFailure::NotFound ? QStringLiteral("not_found")
                                                           : QStringLiteral("identity_mismatch"));
    return *r;
}

void ScriptContext::onMainThread(const std::function<void()>& work) const
{
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    auto cancelled = m_cancelled;
    QMetaObject::invokeMethod(
        m_main,
        [work, done, cancelled] {
            if (cancelled->load()) {
                done->set_value();
                return;
            }
            try {
                work();
                done->set_value();
            } catch (...) {
                done->set_exception(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    // Wait in slices so that a host that quits, or a budget that runs out, never
    // leaves this thread stuck.
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (cancelled->load())
            throw ScriptFailure(QStringLiteral("cancelled"));
    }
    future.get();
}

QString EchoFamily::run(const json& params, ScriptContext& context)
{
    if (!params.is_object() || !params.contains("text") || !params["text"].is_string())
        throw ScriptFailure(QStringLiteral("echo needs a text parameter"));
    const int delay = params.value("delayMs", 0);
    for (int waited = 0; waited < std::clamp(delay, 0, 60000) && !context.cancelled(); waited += 10)
        QThread::msleep(10);
    return QString::fromStdString(params["text"].get<std::string>());
}

ScriptEndpoint::ScriptEndpoint(MailStore* store, SelectionModel* selection, QObject* parent)
    : QObject(parent), m_store(store), m_selection(selection), m_quitting(std::make_shared<std::atomic<bool>>(false))
{
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("mailhost-scripts"));
    m_thread.start();
    addFamily(std::make_unique<EchoFamily>());
}

ScriptEndpoint::~ScriptEndpoint()
{
    m_quitting->store(true);
    m_thread.quit();
    m_thread.wait();
}

void ScriptEndpoint::addFamily(std::unique_ptr<ScriptFamily> family)
{
    const QString name = family->name();
    m_families[name] = std::move(family);
}

QStringList ScriptEndpoint::families() const
{
    QStringList names;
    for (const auto& [name, f] : m_families)
        names << name;
    return names;
}

void ScriptEndpoint::run(const QString& request, double budgetSeconds, std::function<void(const ScriptResult&)> done)
{
    auto fail = [&](ScriptResult::Kind kind, const QString& text) { done(ScriptResult{kind, text}); };
    if (!std::isfinite(budgetSeconds) || budgetSeconds <= 0 || budgetSeconds > kMaxBudgetSeconds)
        return fail(ScriptResult::Kind::InvalidRequest, QStringLiteral("The time budget must be between 0 and 600 seconds."));
    json parsed;
    try {
        const QByteArray bytes = request.toUtf8();
        parsed = json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const std::exception&) {
        return fail(ScriptResult::Kind::InvalidRequest, QStringLiteral("The request is not valid JSON."));
    }
    if (!parsed.is_object() || !parsed.contains("family") || !parsed["family"].is_string())
        return fail(ScriptResult::Kind::InvalidRequest, QStringLiteral("The request names no script family."));
    const QString familyName = QString::fromStdString(parsed["family"].get<std::string>());
    auto it = m_families.find(familyName);
    if (it == m_families.end())
        return fail(ScriptResult::Kind::InvalidRequest, QStringLiteral("Unknown script family \"%1\".").arg(familyName));
    json params = parsed.contains("params") ? parsed["params"] : json::object();
    ScriptFamily* family = it->second.get();

    // Whoever claims first (the answer or the budget timer) owns the one reply.
    struct Run {
        std::atomic<bool> claimed{false};
        std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
        std::function<void(const ScriptResult&)> done;
        bool claim() { return !claimed.exchange(true); }
    };
    auto state = std::make_shared<Run>();
    state->done = std::move(done);
    auto quitting = m_quitting;

    QTimer::singleShot(int(std::ceil(budgetSeconds * 1000)), this, [state, budgetSeconds] {
        state->cancelled->store(true);
        if (state->claim())
            state->done(ScriptResult{ScriptResult::Kind::Timeout,
                                     QStringLiteral("The request ran out of its time budget (%1 s).").arg(budgetSeconds, 0, 'g', 3)});
    });

    QPointer<ScriptEndpoint> self(this);
    QMetaObject::invokeMethod(
        m_worker,
        [self, state, family, params, quitting, store = m_store, selection = m_selection] {
            if (state->cancelled->load() || quitting->load())
                return; // its budget ran out while it waited for its turn
            ScriptContext context(store, selection, state->cancelled, self.data());
            ScriptResult result;
            try {
                result.text = family->run(params, context);
            } catch (const ScriptFailure& e) {
                result = {ScriptResult::Kind::ScriptError, e.message()};
            } catch (const std::exception& e) {
                result = {ScriptResult::Kind::ScriptError, QString::fromUtf8(e.what())};
            }
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [state, result] {
                    if (state->claim())
                        state->done(result);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace quorvane::mailhost
