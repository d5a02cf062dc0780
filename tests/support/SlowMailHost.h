#pragma once

// A stand-in for the mail host on a D-Bus daemon of the test's own that takes its time:
// it owns the host's name and answers every call to the host's objects after a delay the
// test sets, from a thread of its own, so its replies never depend on the main thread.

#include "PrivateBus.h"
#include "platform/MailHostBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>

namespace quorvane::test {

class SlowMailHost {
public:
    explicit SlowMailHost(std::chrono::milliseconds delay)
        : m_state(std::make_shared<State>())
        , m_service(m_bus.connect())
    {
        setDelay(delay);
        m_object = new Object(m_state);
        // Registered before it moves: the bus gives it a helper object of its own, which
        // moves along with it.
        EXPECT_TRUE(m_service.registerVirtualObject(mailhostbus::controlPath, m_object, QDBusConnection::SubPath));
        m_thread.setObjectName(QStringLiteral("slow-mail-host"));
        m_object->moveToThread(&m_thread);
        m_thread.start();
        EXPECT_TRUE(m_service.registerService(mailhostbus::service));
    }
    ~SlowMailHost()
    {
        m_service.unregisterService(mailhostbus::service);
        m_service.unregisterObject(mailhostbus::controlPath, QDBusConnection::UnregisterTree);
        // Replies still waiting are dropped with the thread's timers.
        QMetaObject::invokeMethod(m_object, [object = m_object] { delete object; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    SlowMailHost(const SlowMailHost&) = delete;
    SlowMailHost& operator=(const SlowMailHost&) = delete;

    // How long each later call waits for its answer.
    void setDelay(std::chrono::milliseconds delay) { m_state->delayMs = int(delay.count()); }
    // What a method answers (any object of the host's); a method without one answers an error.
    void answer(const QString& method, const QVariantList& arguments)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->answers.insert(method, arguments);
    }
    // A connection to the same bus for the code under test.
    QDBusConnection client() { return m_bus.connect(); }
    // The methods called so far, in order, and how many answers went out.
    QStringList calls() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->calls;
    }
    int replies() const { return m_state->replies.load(); }

private:
    struct State {
        std::atomic<int> delayMs{0};
        std::atomic<int> replies{0};
        mutable QMutex mutex;
        QHash<QString, QVariantList> answers;
        QStringList calls;
    };

    class Object final : public QDBusVirtualObject {
    public:
        explicit Object(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
        {
            if (message.type() != QDBusMessage::MethodCallMessage)
                return false;
            message.setDelayedReply(true);
            QDBusMessage reply;
            {
                QMutexLocker lock(&m_state->mutex);
                m_state->calls << message.member();
                const auto found = m_state->answers.constFind(message.member());
                reply = found == m_state->answers.constEnd()
                            ? message.createErrorReply(mailhostbus::errorPrefix + QStringLiteral("Unknown"),
                                                       message.member())
                            : message.createReply(*found);
            }
            // Qt may call this on its own bus thread: the wait runs on the host's thread.
            QMetaObject::invokeMethod(
                this,
                [this, connection, reply] {
                    QTimer::singleShot(m_state->delayMs.load(), this, [state = m_state, connection, reply] {
                        QDBusConnection(connection).send(reply);
                        ++state->replies;
                    });
                },
                Qt::QueuedConnection);
            return true;
        }

    private:
        std::shared_ptr<State> m_state;
    };

    std::shared_ptr<State> m_state;
    PrivateBus m_bus;
    QDBusConnection m_service;
    QThread m_thread;
    Object* m_object = nullptr;
};

} // namespace quorvane::test
