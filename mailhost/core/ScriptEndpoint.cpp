#include "mailhost/core/ScriptEndpoint.h"

#include "mailhost/core/MailStore.h"
#include "mailhost/core/ScriptRequest.h"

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
    auto quitting = m_quitting;
    // `work` may refer to the caller's frame: it runs only while this thread still waits,
    // which the flags tell (both are set on the main thread, where the work runs too).
    QMetaObject::invokeMethod(
        m_main,
        [work, done, cancelled, quitting] {
            if (cancelled->load() || quitting->load()) {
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
    // leaves this thread stuck: while quitting, the main thread waits for this one.
    while (future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (quitting->load())
            throw ScriptFailure(QStringLiteral("The Mail Host is quitting."));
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

ScriptEndpoint::~ScriptEndpoint() { shutdown(); }

// One request until it is answered: whoever claims first (the answer, the budget timer or
// the shutdown) owns the one reply.
struct ScriptEndpoint::Pending {
    std::atomic<bool> claimed{false};
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    std::function<void(const ScriptResult&)> done;
    bool claim() { return !claimed.exchange(true); }
};

namespace {

const QString kQuitting = QStringLiteral("The Mail Host is quitting; the request was not carried out.");

// The bus cannot carry U+0000 in text (it would cut the text there): an error message
// shows it as an escape instead.
QString busSafe(QString text) { return text.replace(QChar(0), QStringLiteral("\\u0000")); }

} // namespace

void ScriptEndpoint::shutdown()
{
    if (!m_quitting->exchange(true)) {
        // Answered before the wait, so that callers hear at once; the running family sees
        // the flag and stops, queued ones never start.
        const auto pending = std::exchange(m_pending, {});
        for (const auto& weak : pending)
            if (const auto run = weak.lock(); run && run->claim())
                run->done(ScriptResult{ScriptResult::Kind::ScriptError, kQuitting});
    }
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
    auto fail = [&](ScriptResult::Kind kind, const QString& text) { done(ScriptResult{kind, busSafe(text)}); };
    if (m_quitting->load())
        return fail(ScriptResult::Kind::ScriptError, kQuitting);
    if (!std::isfinite(budgetSeconds) || budgetSeconds <= 0 || budgetSeconds > kMaxBudgetSeconds)
        return fail(ScriptResult::Kind::InvalidRequest, QStringLiteral("The time budget must be between 0 and 600 seconds."));
    QString refusal;
    auto parsed = parseScriptRequest(request.toUtf8(), &refusal);
    if (!parsed)
        return fail(ScriptResult::Kind::InvalidRequest, refusal);
    auto it = m_families.find(parsed->family);
    if (it == m_families.end())
        return fail(ScriptResult::Kind::InvalidRequest, QStringLiteral("Unknown script family \"%1\".").arg(parsed->family));
    ScriptFamily* family = it->second.get();
    auto params = std::make_shared<const json>(std::move(parsed->params));

    auto state = std::make_shared<Pending>();
    state->done = std::move(done);
    std::erase_if(m_pending, [](const std::weak_ptr<Pending>& p) {
        const auto run = p.lock();
        return !run || run->claimed.load();
    });
    m_pending.push_back(state);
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
                return; // its budget ran out while it waited for its turn, or the host quits
            ScriptContext context(store, selection, state->cancelled, quitting, self.data());
            ScriptResult result;
            try {
                result.text = family->run(*params, context);
                if (result.text.contains(QChar(0)))
                    result = {ScriptResult::Kind::ScriptError,
                              QStringLiteral("The answer holds a NUL character (U+0000), which cannot be sent.")};
            } catch (const ScriptFailure& e) {
                result = {ScriptResult::Kind::ScriptError, busSafe(e.message())};
            } catch (const std::exception& e) {
                result = {ScriptResult::Kind::ScriptError, busSafe(QString::fromUtf8(e.what()))};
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
