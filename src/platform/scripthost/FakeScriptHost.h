#pragma once

#include "platform/scripthost/ScriptHost.h"

#include <QHash>
#include <QList>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quorvane {

// A scripted mail program for tests: per family it answers, fails, refuses the request,
// answers after a delay (through the default Sleeper, so a fake clock moves instead of the
// test waiting) or hangs until released. Thread-safe.
class FakeScriptHost final : public ScriptHost {
public:
    struct Behaviour {
        ScriptExecution result = ScriptExecution::answered(QString());
        bool compiles = true;
        std::chrono::milliseconds delay{0};
        bool hangs = false;

        static Behaviour answer(std::optional<QString> text);
        static Behaviour fail(std::optional<QString> message);
        static Behaviour malformed();
        static Behaviour uncompilable();
        Behaviour after(std::chrono::milliseconds wait) const;
        // Waits for release() before answering.
        Behaviour hanging() const;
    };

    void setBehaviour(const QString& family, Behaviour behaviour);
    // For families without a behaviour of their own (initially: answer the empty text).
    void setDefaultBehaviour(Behaviour behaviour);

    // The scripts whose execution started, in order.
    QList<Script> executed() const;
    QStringList executedFamilies() const;
    // Waits (really) until `count` executions have started; false on timeout.
    bool waitUntilStarted(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Lets every script that hangs now go on.
    void release();

    bool compiles(const Script& script) const override;
    ScriptExecution execute(const Script& script) override;

private:
    Behaviour behaviourFor(const QString& family) const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QHash<QString, Behaviour> m_behaviours;
    Behaviour m_default;
    QList<Script> m_executed;
    quint64 m_releases = 0;
};

} // namespace quorvane
