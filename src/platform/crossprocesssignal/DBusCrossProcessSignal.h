#pragma once

#include "platform/crossprocesssignal/CrossProcessSignal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>

#include <optional>

namespace quorvane {

// Wake-ups as one broadcast signal on the user's session bus:
//   path "/ai/quorvane/CrossProcessSignal", interface "ai.quorvane.CrossProcessSignal",
//   member "Posted", one string argument: the wake-up's name.
// Anyone on the bus can send that signal, so an observer first asks the bus which Unix user
// runs the sender (GetConnectionUnixUser) and ignores every other user's, and a sender that
// left the bus before it could be asked (nothing can vouch for it). The question is
// asked asynchronously and each sender's answer is remembered (unique names never return).
// Lives on the thread that made it, which needs an event loop.
class DBusCrossProcessSignal final : public QObject, public CrossProcessSignal {
    Q_OBJECT

public:
    static constexpr const char* path = "/ai/quorvane/CrossProcessSignal";
    static constexpr const char* interface = "ai.quorvane.CrossProcessSignal";
    static constexpr const char* member = "Posted";

    // Answers the Unix user of a sender's unique name through `answer`, nothing when the
    // bus cannot tell. Replaced by tests to fake another user.
    using UserLookup = std::function<void(const QString& sender, std::function<void(std::optional<uint>)> answer)>;

    explicit DBusCrossProcessSignal(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    // The default lookup asks the bus itself.
    void setUserLookup(UserLookup lookup) { m_lookup = std::move(lookup); }

    void post(const QString& name) override;
    void observe(const QString& name, std::function<void()> wake) override;

private Q_SLOTS:
    void received(const QDBusMessage& message);

private:
    void deliver(const QString& name);

    QDBusConnection m_bus;
    UserLookup m_lookup;
    bool m_connected = false;
    QHash<QString, uint> m_senderUsers;
    InProcessSignal m_observers;
};

} // namespace quorvane
