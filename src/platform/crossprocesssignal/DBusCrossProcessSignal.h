#pragma once

#include "foundation/SerialQueue.h"
#include "platform/crossprocesssignal/CrossProcessSignal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <memory>
#include <optional>

namespace quorvane {

// Wake-ups as one broadcast signal on the user's session bus:
//   path "/ai/quorvane/CrossProcessSignal", interface "ai.quorvane.CrossProcessSignal",
//   member "Posted", one string argument: the wake-up's name.
// Anyone on the bus can send that signal, so an observer first asks the bus which Unix user
// runs the sender (GetConnectionUnixUser) and ignores every other user's, and a sender that
// left the bus before it could be asked (nothing can vouch for it). The question is
// asked asynchronously, once per sender while it is waited for (later signals wait on the
// same answer), and each sender's answer is remembered (unique names never return).
//
// Any program of the user may flood the signal, so it is received on a worker of its own,
// never on the thread that made the object: a name posted many times within one turn of
// the worker's loop wakes its observers once. Observers are woken on that worker.
class DBusCrossProcessSignal final : public QObject, public CrossProcessSignal {
    Q_OBJECT

public:
    static constexpr const char* path = "/ai/quorvane/CrossProcessSignal";
    static constexpr const char* interface = "ai.quorvane.CrossProcessSignal";
    static constexpr const char* member = "Posted";

    // Answers the Unix user of a sender's unique name through `answer`, nothing when the
    // bus cannot tell. Called on the receiving worker; `answer` must be called there too
    // (at once or later). Replaced by tests to fake another user.
    using UserLookup = std::function<void(const QString& sender, std::function<void(std::optional<uint>)> answer)>;

    explicit DBusCrossProcessSignal(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~DBusCrossProcessSignal() override;
    // The default lookup asks the bus itself. Set it before observing.
    void setUserLookup(UserLookup lookup);

    void post(const QString& name) override;
    void observe(const QString& name, std::function<void()> wake) override;

private:
    class Receiver;
    struct Shared;

    QDBusConnection m_bus;
    std::shared_ptr<Shared> m_shared;
    SerialQueue m_worker{QStringLiteral("cross-process signal")};
    Receiver* m_receiver = nullptr;
    bool m_connected = false;
};

} // namespace quorvane
