#include "platform/SecretServiceStore.h"

#include "foundation/Shutdown.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>
#include <QThread>
#include <QUtf8StringView>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>

namespace quorvane {

namespace {

// The one thread that runs every QtKeychain job of the process. QtKeychain keeps a single
// job queue bound to the thread that first used it, so this thread is never replaced; it
// stops when the application object goes away, after which calls fail as unreachable.
class KeyringThread {
public:
    static KeyringThread& instance()
    {
        static KeyringThread* thread = new KeyringThread;
        return *thread;
    }

    bool running() const { return m_running.load(); }
    QObject* context() const { return m_context; }

    // Queues `job` on the keyring thread; false once it has stopped. The check and the post
    // are one step, so a stop cannot delete the context in between.
    template <typename Job>
    bool post(Job job)
    {
        std::lock_guard guard(m_stopLock);
        if (!m_running.load())
            return false;
        QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
        return true;
    }

private:
    KeyringThread()
    {
        m_thread.setObjectName(QStringLiteral("keyring"));
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_thread.start();
        m_running = true;
        qAddPostRoutine(&KeyringThread::stop);
        atShutdown(QStringLiteral("keyring"), [this](QDeadlineTimer deadline) { stopBy(deadline); });
    }

    // The application's orderly end: like stop(), but never waits past `deadline`.
    void stopBy(QDeadlineTimer deadline)
    {
        {
            std::lock_guard guard(m_stopLock);
            if (!m_running.exchange(false))
                return;
            QThread* thread = &m_thread;
            QObject* context = m_context;
            QMetaObject::invokeMethod(
                context,
                [context, thread] {
                    delete context;
                    thread->quit();
                },
                Qt::QueuedConnection);
        }
        m_thread.wait(deadline);
    }

    static void stop()
    {
        KeyringThread& self = instance();
        {
            std::lock_guard guard(self.m_stopLock);
            if (!self.m_running.exchange(false))
                return;
        }
        QObject* context = self.m_context;
        QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
        self.m_thread.quit();
        self.m_thread.wait();
    }

    QThread m_thread;
    QObject* m_context = nullptr;
    std::atomic<bool> m_running{false};
    std::mutex m_stopLock;
};

struct JobOutcome {
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
};

SecretStatus statusFor(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return secretSuccess;
    case QKeychain::EntryNotFound:
        return secretItemNotFound;
    case QKeychain::CouldNotDeleteEntry:
        return secretIOError;
    case QKeychain::AccessDeniedByUser:
        return secretUserCanceled;
    case QKeychain::AccessDenied:
        return secretAuthFailed;
    case QKeychain::NoBackendAvailable:
        return secretNotAvailable;
    case QKeychain::NotImplemented:
        return secretUnimplemented;
    case QKeychain::OtherError:
        break;
    }
    return secretInternalError;
}

const JobOutcome unreachable{QKeychain::NoBackendAvailable, {}};

// Creates the job on the keyring thread, starts it and waits for its end. No session bus,
// no keyring thread (the application is ending) or no answer within the timeout: the
// keyring counts as unreachable.
JobOutcome runJob(const std::function<QKeychain::Job*()>& makeJob, std::chrono::milliseconds timeout)
{
    // Without a session bus no Secret Service can answer; say so rather than report the
    // connection error as a keyring failure.
    if (!QDBusConnection::sessionBus().isConnected())
        return unreachable;
    KeyringThread& keyring = KeyringThread::instance();
    if (!keyring.running())
        return unreachable;
    Q_ASSERT(QThread::currentThread() != keyring.context()->thread());

    // Shared, so that a job finishing after its caller gave up still has somewhere to report.
    auto promise = std::make_shared<std::promise<JobOutcome>>();
    std::future<JobOutcome> future = promise->get_future();
    QObject* context = keyring.context();
    const bool queued = keyring.post(
        [context, makeJob, promise] {
            QKeychain::Job* job = makeJob();
            job->setAutoDelete(false);
            job->setInsecureFallback(false);
            QObject::connect(job, &QKeychain::Job::finished, context, [job, promise] {
                JobOutcome outcome{job->error(), {}};
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job); read && outcome.error == QKeychain::NoError)
                    outcome.data = read->binaryData();
                promise->set_value(std::move(outcome));
                job->deleteLater();
            });
            job->start();
        });
    if (!queued)
        return unreachable;

    if (future.wait_for(timeout) != std::future_status::ready)
        return unreachable;
    try {
        return future.get();
    } catch (const std::future_error&) {
        return unreachable; // the keyring thread stopped before the job could answer
    }
}

QKeychain::Job* makeWriteJob(const QString& service, const QString& account, const QByteArray& data)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    // Text stays text in the keyring; anything else is kept byte for byte.
    if (QUtf8StringView(data).isValidUtf8() && !data.contains('\0'))
        job->setTextData(QString::fromUtf8(data));
    else
        job->setBinaryData(data);
    return job;
}

} // namespace

SecretServiceStore::SecretServiceStore(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{
}

SecretReadResult SecretServiceStore::read(const QString& service, const QString& account)
{
    const JobOutcome outcome = runJob(
        [service, account] {
            auto* job = new QKeychain::ReadPasswordJob(service);
            job->setKey(account);
            return job;
        },
        m_timeout);
    return {statusFor(outcome.error), outcome.data};
}

SecretStatus SecretServiceStore::update(const QString& service, const QString& account, const QByteArray& data)
{
    // The Secret Service only knows "store" (create or replace), so look first.
    const SecretReadResult existing = read(service, account);
    if (existing.status != secretSuccess)
        return existing.status;
    return statusFor(runJob([service, account, data] { return makeWriteJob(service, account, data); }, m_timeout).error);
}

SecretStatus SecretServiceStore::add(const QString& service, const QString& account, const QByteArray& data)
{
    const SecretReadResult existing = read(service, account);
    if (existing.status == secretSuccess)
        return secretDuplicateItem;
    if (existing.status != secretItemNotFound)
        return existing.status;
    return statusFor(runJob([service, account, data] { return makeWriteJob(service, account, data); }, m_timeout).error);
}

SecretStatus SecretServiceStore::remove(const QString& service, const QString& account)
{
    // Deleting directly (no look first): an item the read path cannot decode must still go.
    const JobOutcome outcome = runJob(
        [service, account] {
            auto* job = new QKeychain::DeletePasswordJob(service);
            job->setKey(account);
            return job;
        },
        m_timeout);
    return statusFor(outcome.error);
}

} // namespace quorvane
