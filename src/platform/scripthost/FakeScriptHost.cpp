/*
 * Plays back a preset result for each script family and records every script it is given. Tests
 * set behaviours first, run scripts from other threads, and use waitUntilStarted() and release()
 * to step through those that hang. One mutex guards all state, and one condition variable
 * announces both starts and releases.
 */
#include "platform/scripthost/FakeScriptHost.h"

#include "foundation/Clock.h"

namespace quorvane {

FakeScriptHost::Behaviour FakeScriptHost::Behaviour::answer(std::optional<QString> text)
{
    return Behaviour{ScriptExecution::answered(std::move(text))};
}

FakeScriptHost::Behaviour FakeScriptHost::Behaviour::fail(std::optional<QString> message)
{
    return Behaviour{ScriptExecution::failed(std::move(message))};
}

FakeScriptHost::Behaviour FakeScriptHost::Behaviour::malformed()
{
    return Behaviour{ScriptExecution::malformed()};
}

// Executing such a script anyway gives the malformed result.
FakeScriptHost::Behaviour FakeScriptHost::Behaviour::uncompilable()
{
    Behaviour b{ScriptExecution::malformed()};
    b.compiles = false;
    return b;
}

// Works on a copy, so calls chain: answer("x").after(50ms).hanging() waits for the release first
// and then for the delay.
FakeScriptHost::Behaviour FakeScriptHost::Behaviour::after(std::chrono::milliseconds wait) const
{
    Behaviour b = *this;
    b.delay = wait;
    return b;
}

FakeScriptHost::Behaviour FakeScriptHost::Behaviour::hanging() const
{
    Behaviour b = *this;
    b.hangs = true;
    return b;
}

void FakeScriptHost::setBehaviour(const QString& family, Behaviour behaviour)
{
    std::lock_guard lock(m_mutex);
    m_behaviours.insert(family, std::move(behaviour));
}

void FakeScriptHost::setDefaultBehaviour(Behaviour behaviour)
{
    std::lock_guard lock(m_mutex);
    m_default = std::move(behaviour);
}

QList<Script> FakeScriptHost::executed() const
{
    std::lock_guard lock(m_mutex);
    return m_executed;
}

QStringList FakeScriptHost::executedFamilies() const
{
    QStringList families;
    // executed() locks and returns a copy; holding the mutex here as well would deadlock.
    for (const Script& s : executed())
        families << s.family;
    return families;
}

bool FakeScriptHost::waitUntilStarted(qsizetype count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // Counts all executions since construction, not since this call.
    return m_changed.wait_for(lock, timeout, [&] { return m_executed.size() >= count; });
}

void FakeScriptHost::release()
{
    std::lock_guard lock(m_mutex);
    ++m_releases;
    m_changed.notify_all();
}

// The caller must hold m_mutex.
FakeScriptHost::Behaviour FakeScriptHost::behaviourFor(const QString& family) const
{
    return m_behaviours.value(family, m_default);
}

bool FakeScriptHost::compiles(const Script& script) const
{
    std::lock_guard lock(m_mutex);
    return behaviourFor(script.family).compiles;
}

ScriptExecution FakeScriptHost::execute(const Script& script)
{
    Behaviour behaviour;
    {
        std::unique_lock lock(m_mutex);
        behaviour = behaviourFor(script.family);
        m_executed << script;
        m_changed.notify_all();
        if (behaviour.hangs) {
            // Waiting for the counter to change, rather than for a flag, means a release frees
            // only scripts already hanging: one that starts at count 3 waits for the next release.
            const quint64 releases = m_releases;
            m_changed.wait(lock, [&] { return m_releases != releases; });
        }
    }
    // Sleeps after the lock is gone, so other scripts can start meanwhile.
    if (behaviour.delay.count() > 0)
        defaultSleeper().sleep(behaviour.delay);
    return behaviour.result;
}

} // namespace quorvane
