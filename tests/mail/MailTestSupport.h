#pragma once

#include "support/QtPrinters.h"
#include "mail/DeadlineTimer.h"
#include "mail/MailBridgeError.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace quorvane::test {

// Deadlines that pass only when the test says so; fired on the test's thread.
class FakeDeadlineTimer final : public DeadlineTimer {
public:
    void schedule(std::chrono::nanoseconds delay, std::function<void()> fire) override
    {
        std::lock_guard lock(m_mutex);
        m_scheduled.append({delay, std::move(fire)});
        m_changed.notify_all();
    }
    QList<std::chrono::nanoseconds> delays() const
    {
        std::lock_guard lock(m_mutex);
        QList<std::chrono::nanoseconds> all;
        for (const auto& s : m_scheduled)
            all << s.first;
        return all;
    }
    bool waitUntilScheduled(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_scheduled.size() >= count; });
    }
    // Passes the deadline scheduled `index`-th (each at most once).
    void fire(qsizetype index)
    {
        std::function<void()> callback;
        {
            std::lock_guard lock(m_mutex);
            ASSERT_LT(index, m_scheduled.size());
            callback = std::exchange(m_scheduled[index].second, nullptr);
        }
        if (callback)
            callback();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QList<std::pair<std::chrono::nanoseconds, std::function<void()>>> m_scheduled;
};

// The error of type E a call throws; none when it returns.
template <typename E = MailBridgeError, typename Fn>
std::optional<E> errorOf(Fn fn)
{
    try {
        fn();
    } catch (const E& e) {
        return e;
    }
    return std::nullopt;
}

// The error a task ends with; none when it completes. Waits for it on this thread.
inline std::optional<MailBridgeError> awaitError(QCoro::Task<void> task)
{
    return QCoro::waitFor([](QCoro::Task<void> t) -> QCoro::Task<std::optional<MailBridgeError>> {
        try {
            co_await std::move(t);
        } catch (const MailBridgeError& e) {
            co_return e;
        }
        co_return std::nullopt;
    }(std::move(task)));
}

// A run's end as the caller saw it.
struct RunResult {
    std::optional<QString> answer;
    std::optional<MailBridgeError> error;
};

template <typename Run>
RunResult runCatching(Run run)
{
    try {
        return {run(), std::nullopt};
    } catch (const MailBridgeError& e) {
        return {std::nullopt, e};
    }
}

// QCoro::waitFor does not carry exceptions out, so the outcome is caught inside. (The
// answer gets a name of its own: GCC 12 destroys a co_await result inside a braced
// initializer twice.)
inline QCoro::Task<RunResult> catching(QCoro::Task<QString> task)
{
    RunResult result;
    try {
        QString answer = co_await task;
        result.answer = answer;
    } catch (const MailBridgeError& e) {
        result.error = e;
    }
    co_return result;
}

inline std::string describe(const RunResult& r)
{
    if (r.answer)
        return "answer \"" + r.answer->toStdString() + "\"";
    if (r.error)
        return std::string(r.error->what()) + " (" + r.error->errorDescription().toStdString() + ")";
    return "nothing";
}

// The flight-log files of a folder, oldest first: name and text.
inline QList<std::pair<QString, QString>> flightLogs(const QString& folder)
{
    QList<std::pair<QString, QString>> logs;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        logs.append({name, QString::fromUtf8(file.readAll())});
    }
    return logs;
}

// The "outcome:" text of a log (up to the blank line before the script).
inline QString outcomeOf(const QString& logText)
{
    const qsizetype start = logText.indexOf(QStringLiteral("outcome:  "));
    const qsizetype end = logText.indexOf(QStringLiteral("\n\n----- script -----"));
    if (start < 0 || end < start)
        return {};
    return logText.mid(start + 10, end - start - 10);
}

} // namespace quorvane::test

