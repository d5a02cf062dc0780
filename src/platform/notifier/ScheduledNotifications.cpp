/*
 * Keeps reminders in memory and in a file, and shows each over D-Bus when its time comes. The
 * constructor loads the file in the background; add() waits for that, changes the list, saves it
 * and sets the timer. One single-shot timer serves the whole list: when it fires, checkDue() moves
 * due entries out, saves the rest, shows the due ones and sets the timer again. Ids returned by
 * the service are remembered so that remove() can close what is already on screen. Coroutines hold
 * a QPointer to the object, since it may be destroyed while they wait.
 */
#include "platform/notifier/ScheduledNotifications.h"

#include "foundation/AtomicFile.h"
#include "foundation/HandOver.h"
#include "foundation/Json.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/StoreSafety.h"
#include "platform/notifier/DesktopNotifier.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QFile>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <stdexcept>

namespace quorvane {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage call(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

// Tells an absent service from one that failed: requestAuthorization() turns the first into a
// refusal and the second into an exception.
bool nobodyOwnsTheName(const QDBusError& error)
{
    return error.type() == QDBusError::ServiceUnknown
        || error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

QByteArray encode(const QList<ScheduledNotifications::Pending>& pending)
{
    nlohmann::json array = nlohmann::json::array();
    // readPending() requires these four keys in every entry, so a renamed key makes existing files
    // unreadable.
    for (const ScheduledNotifications::Pending& p : pending)
        array.push_back({{"identifier", p.identifier}, {"title", p.title}, {"body", p.body}, {"fireAt", p.fireAt}});
    return encodeJson(array);
}

// What the file holds; an unreadable file is set aside and nothing is pending.
QList<ScheduledNotifications::Pending> readPending(const QString& path)
{
    QList<ScheduledNotifications::Pending> out;
    // Anything but a regular file of a sane size is set aside unread (never a FIFO's wait).
    const StoreFileLoad loaded = loadStoreFile(path, privateStoreLimits(StoreCaps::smallStore));
    if (!loaded.bytes)
        return out;
    try {
        const nlohmann::json array = parseJson(*loaded.bytes);
        if (!array.is_array())
            throw JsonDecodeError("not an array");
        // The file counts as a whole: if the third entry lacks a field, the two already read are
        // dropped with it and the file is set aside.
        for (const nlohmann::json& entry : array)
            out.append({requireField<QString>(entry, "identifier"), requireField<QString>(entry, "title"),
                        requireField<QString>(entry, "body"), requireField<QDateTime>(entry, "fireAt")});
    } catch (const std::exception&) {
        quarantineUnreadableStore(path);
        logLine(QStringLiteral("reminders: unreadable schedule set aside"));
        out.clear();
    }
    return out;
}

} // namespace

ScheduledNotifications::ScheduledNotifications(QString filePath, QDBusConnection bus, Clock& clock, QString appName,
                                               QObject* parent)
    : QObject(parent)
    , m_path(std::move(filePath))
    , m_bus(std::move(bus))
    , m_clock(clock)
    , m_appName(std::move(appName))
    , m_queue(std::make_shared<SerialQueue>(QStringLiteral("reminders")))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ScheduledNotifications::checkDue);
    QFuture<QList<Pending>> reading = m_queue->async(handedOver([path = m_path] {
        removeStaleTemporaries(path);
        return readPending(path);
    }));
    // The lambda captures nothing on purpose. Its parameters are copied into the coroutine's
    // frame, whereas captures would live in the temporary closure, which is gone once the
    // coroutine has suspended and this statement ends.
    [](QPointer<ScheduledNotifications> self, QFuture<QList<Pending>> reading) -> QCoro::Task<> {
        QList<Pending> pending;
        try {
            QList<Pending> read = co_await reading;
            pending = std::move(read);
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
        // Whatever was added before the file was read is kept too.
        pending.append(self->m_pending);
        self->m_pending = std::move(pending);
        // The list and the flag are set before the signal, because the add() calls it wakes work
        // on both.
        self->m_loaded = true;
        Q_EMIT self->loaded();
        self->checkDue();
    }(this, reading);
}

ScheduledNotifications::~ScheduledNotifications() = default;

QCoro::Task<bool> ScheduledNotifications::requestAuthorization()
{
    QDBusPendingCall asking = m_bus.asyncCall(call(QStringLiteral("GetCapabilities")));
    co_await asking;
    const QDBusPendingReply<QStringList> reply(asking);
    if (!reply.isError())
        co_return true;
    if (nobodyOwnsTheName(reply.error()))
        co_return false;
    throw std::runtime_error(("notification service: " + reply.error().message()).toStdString());
}

QCoro::Task<void> ScheduledNotifications::add(ScheduledNotificationRequest request)
{
    // Taken before the first suspension, while the object surely exists; after each co_await it
    // tells whether members may still be touched.
    QPointer<ScheduledNotifications> self(this);
    if (!m_loaded) {
        auto reading = qCoro(this, &ScheduledNotifications::loaded);
        co_await std::move(reading);
    }
    if (!self)
        throw std::runtime_error("reminders stopped");
    // Delays under a second are raised to one: 0.2 gives 1000 ms, 90.5 gives 90500 ms. The count
    // starts here, after any wait for loading.
    const qint64 millis = qint64(std::max(1.0, request.triggerSeconds) * 1000);
    Pending pending{request.identifier, request.title, request.body, m_clock.now().addMSecs(millis)};
    // Removing the old entry with this identifier first keeps identifiers unique in the list, with
    // the replacement at the end.
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [&](const Pending& p) { return p.identifier == pending.identifier; }),
                    m_pending.end());
    m_pending.append(pending);
    QFuture<bool> writing = persist();
    bool written = false;
    try {
        written = co_await writing;
    } catch (const std::exception&) {
    }
    // The caller is told of the failure even if the object has gone. If it is still there, the
    // request leaves the list again, and the list without it is queued for writing.
    if (!written) {
        if (self) {
            self->m_pending.removeIf([&](const Pending& p) { return p.identifier == pending.identifier; });
            self->persist();
        }
        throw std::runtime_error("reminder not kept");
    }
    // The new request may be due sooner than the one the timer is waiting for, so the wait is
    // worked out again.
    if (self)
        self->arm();
}

void ScheduledNotifications::remove(const QStringList& identifiers)
{
    const qsizetype before = m_pending.size();
    m_pending.removeIf([&](const Pending& p) { return identifiers.contains(p.identifier); });
    // The file and the timer are left alone when no pending entry matched, as with a reminder that
    // was already shown.
    if (m_pending.size() != before) {
        persist();
        arm();
    }
    for (const QString& identifier : identifiers) {
        // Only reminders shown in this run have an id here. The id is copied into the message
        // before the entry is erased, as erasing invalidates the iterator.
        const auto shown = m_shown.constFind(identifier);
        if (shown == m_shown.constEnd())
            continue;
        QDBusMessage closing = call(QStringLiteral("CloseNotification"));
        closing << *shown;
        m_bus.asyncCall(closing);
        m_shown.erase(shown);
    }
}

void ScheduledNotifications::checkDue()
{
    const QDateTime now = m_clock.now();
    QList<Pending> due;
    QList<Pending> later;
    // At 12:00:00, entries for 11:58:00 and 12:00:00 are due and one for 12:05:00 stays. Entries
    // are moved out, so m_pending is unusable until it is assigned below.
    for (Pending& p : m_pending)
        (p.fireAt <= now ? due : later).append(std::move(p));
    m_pending = std::move(later);
    if (!due.isEmpty()) {
        // Dropped from the file first: a reminder is shown once, also across a restart.
        persist();
        for (Pending& p : due)
            show(std::move(p));
    }
    arm();
}

void ScheduledNotifications::arm()
{
    m_timer.stop();
    if (m_pending.isEmpty())
        return;
    const QDateTime now = m_clock.now();
    qint64 wait = std::chrono::milliseconds(wallClockCheck).count();
    // The wait is the shortest time left, between 0 and 30 s. A reminder 12 s away gives 12000 ms,
    // one 5 minutes away gives 30000 ms and a check that finds nothing due, and an overdue one
    // gives 0.
    for (const Pending& p : std::as_const(m_pending))
        wait = std::min(wait, std::max<qint64>(0, now.msecsTo(p.fireAt)));
    m_timer.start(std::chrono::milliseconds(wait));
}

void ScheduledNotifications::show(Pending request)
{
    [](QPointer<ScheduledNotifications> self, QDBusConnection bus, QString appName, Pending request) -> QCoro::Task<> {
        // Whether the service reads markup decides how the body is escaped.
        QDBusPendingCall asking = bus.asyncCall(call(QStringLiteral("GetCapabilities")));
        co_await asking;
        const QDBusPendingReply<QStringList> capabilities(asking);
        // An error counts as markup support, so the body is escaped when in doubt.
        const bool markup = capabilities.isError() || capabilities.value().contains(QStringLiteral("body-markup"));
        QDBusMessage notify = call(QStringLiteral("Notify"));
        QVariantMap hints;
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("ai.quorvane.app"));
        notify << appName << quint32(0) << QString() << request.title << DesktopNotifier::bodyFor(request.body, markup)
               << QStringList() << hints << qint32(-1);
        QDBusPendingCall showing = bus.asyncCall(notify);
        co_await showing;
        const QDBusPendingReply<quint32> shown(showing);
        if (shown.isError()) {
            logLine(QStringLiteral("reminders: not shown: %1").arg(shown.error().message()));
            co_return;
        }
        // The notification is already on screen at this point; without the object there is just
        // nowhere to record its id.
        if (!self)
            co_return;
        self->m_shown.insert(request.identifier, shown.value());
        Q_EMIT self->shown(request.identifier, shown.value());
    }(this, m_bus, m_appName, std::move(request));
}

QFuture<bool> ScheduledNotifications::persist()
{
    // The list is encoded here, on the calling thread, when the closure is built. The job owns
    // those bytes and never reads m_pending, which may change meanwhile. Some callers drop the
    // future, so a failed write is also logged.
    return m_queue->async(handedOver([path = m_path, bytes = encode(m_pending)] {
        QString why;
        const bool written = tryWriteFileAtomically(path, bytes, AtomicWriteOptions{.ownerOnly = true}, &why);
        if (!written)
            logLine(QStringLiteral("reminders: schedule not saved: %1").arg(why));
        return written;
    }));
}

} // namespace quorvane
