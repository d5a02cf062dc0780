#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace quorvane::mailhost {

class MailStore;
class SelectionModel;
struct MessageRecord;

// A script family's way of failing: the message is what the caller is told.
class ScriptFailure : public std::runtime_error {
public:
    explicit ScriptFailure(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// What a family may use while it runs on the script thread.
class ScriptContext {
public:
    ScriptContext(MailStore* store, SelectionModel* selection, std::shared_ptr<std::atomic<bool>> cancelled,
                  std::shared_ptr<std::atomic<bool>> quitting, QObject* mainThreadObject)
        : m_store(store)
        , m_selection(selection)
        , m_cancelled(std::move(cancelled))
        , m_quitting(std::move(quitting))
        , m_main(mainThreadObject)
    {
    }
    MailStore* store() const { return m_store; }
    SelectionModel* selection() const { return m_selection; }
    // True once the request's budget ran out or the host is quitting; long families stop early.
    bool cancelled() const { return m_cancelled->load() || m_quitting->load(); }
    // Re-finds a message named by a request before acting on it; fails with
    // "not_found" or "identity_mismatch".
    MessageRecord refind(qint64 libraryId, const QString& messageId) const;
    // Runs work on the main thread (windows live there) and waits for it. Fails
    // when the request is cancelled or the host is quitting before it ran.
    void onMainThread(const std::function<void()>& work) const;

private:
    MailStore* m_store;
    SelectionModel* m_selection;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    std::shared_ptr<std::atomic<bool>> m_quitting;
    QObject* m_main;
};

class ScriptFamily {
public:
    virtual ~ScriptFamily() = default;
    virtual QString name() const = 0;
    // The answer text; throws ScriptFailure (or any exception) on failure.
    virtual QString run(const nlohmann::json& params, ScriptContext& context) = 0;
};

// The family for tests and probes: answers params.text, after params.delayMs.
class EchoFamily : public ScriptFamily {
public:
    QString name() const override { return QStringLiteral("echo"); }
    QString run(const nlohmann::json& params, ScriptContext& context) override;
};

struct ScriptResult {
    enum class Kind { Answer, InvalidRequest, ScriptError, Timeout };
    Kind kind = Kind::Answer;
    QString text; // the answer, or the error message
};

// Carries out structured script requests ({"family": name, "params": {...}}) one
// at a time, in arrival order, on the host's script thread, each within its budget.
// A request whose budget runs out is answered with a timeout at once; if it has not
// started it never runs, and if it is running its answer is dropped. Requests nested
// too deeply or too large are refused before any work. An answer holding U+0000, which
// the bus cannot carry, is refused rather than cut short.
class ScriptEndpoint : public QObject {
    Q_OBJECT
public:
    ScriptEndpoint(MailStore* store, SelectionModel* selection, QObject* parent = nullptr);
    // Shuts down first.
    ~ScriptEndpoint() override;

    void addFamily(std::unique_ptr<ScriptFamily> family);
    QStringList families() const;

    static constexpr double kMaxBudgetSeconds = 600;

    // done is called exactly once, on the main thread.
    void run(const QString& request, double budgetSeconds, std::function<void(const ScriptResult&)> done);

    // Ends the script thread (main thread): the request running and those waiting are
    // answered with an error at once, the running one is cancelled (also while it waits
    // for the main thread), and the thread is joined. Later requests are refused.
    // Idempotent.
    void shutdown();

private:
    struct Pending;
    MailStore* m_store;
    SelectionModel* m_selection;
    QThread m_thread;
    QObject* m_worker = nullptr;
    std::map<QString, std::unique_ptr<ScriptFamily>> m_families;
    std::shared_ptr<std::atomic<bool>> m_quitting;
    std::vector<std::weak_ptr<Pending>> m_pending; // main thread only
};

} // namespace quorvane::mailhost
