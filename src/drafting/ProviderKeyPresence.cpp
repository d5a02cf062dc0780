/*
 * Remembers for each provider kind whether a non-blank key could be read, so hasKey answers from
 * memory. Refreshes read on a pool thread, while key-change notifications are handled on the
 * thread that wrote the key. Both take a ticket before reading and store through it, so results
 * may arrive in any order. The shared state lets a running read outlive the object, and the
 * changed signal is posted to the main thread.
 */
#include "drafting/ProviderKeyPresence.h"

#include "foundation/MainThread.h"
#include "settings/AppSettings.h"
#include "settings/KeychainStore.h"
#include "settings/SettingsTab.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace quorvane {

struct ProviderKeyPresence::State {
    Reader reader;
    std::mutex lock;
    // Per kind: the present flag and the ticket of the read it came from.
    std::array<bool, allAIProviderKinds.size()> present{};
    std::array<quint64, allAIProviderKinds.size()> ticket{};
    // The last ticket given out, as against the last one whose result was stored; the two differ
    // while a read is running.
    std::array<quint64, allAIProviderKinds.size()> handedOut{};

    quint64 nextTicket(AIProviderKind kind)
    {
        std::lock_guard guard(lock);
        return ++handedOut[static_cast<size_t>(kind)];
    }
    // Stores the result unless a newer ticket already did; true when stored.
    bool store(AIProviderKind kind, quint64 t, bool value)
    {
        std::lock_guard guard(lock);
        const auto i = static_cast<size_t>(kind);
        // If a read with ticket 1 finishes after ticket 2 has been stored, 1 < 2 and the older
        // answer is dropped.
        if (t < ticket[i])
            return false;
        ticket[i] = t;
        present[i] = value;
        return true;
    }
    bool read(AIProviderKind kind) const
    {
        // The reader runs without the lock, so a slow read does not hold up hasKey. A failed read
        // counts as no key, as does one of only white space.
        try {
            const std::optional<QString> key = reader(kind);
            return key && !key->trimmed().isEmpty();
        } catch (...) {
            return false;
        }
    }
};

ProviderKeyPresence::ProviderKeyPresence(Reader reader, QObject* parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
{
    m_state->reader = reader ? std::move(reader)
                             : Reader([](AIProviderKind kind) { return KeychainStore::read(keychainKey(kind)); });
    // Delivered inside the write, on the writer's thread, so that the cache has the new
    // answer before the write returns.
    m_observer = NotificationCenter::defaultCenter().addObserver(
        notifications::apiKeyChanged, nullptr, NotificationDelivery::PostingThread,
        [state = std::weak_ptr<State>(m_state), self = QPointer<ProviderKeyPresence>(this)](const Notification& n) {
            // The observer holds the state weakly, so it does not keep it alive; once it is gone
            // the notification is ignored.
            auto strong = state.lock();
            if (!strong)
                return;
            for (const AIProviderKind kind : allAIProviderKinds) {
                if (notificationObject(kind) != n.object)
                    continue;
                const quint64 t = strong->nextTicket(kind);
                if (onMainThread()) {
                    // Never block the main thread: no key until the read says otherwise.
                    strong->store(kind, t, false);
                    // This takes a later ticket than the false just stored, so the real answer
                    // replaces it.
                    if (self)
                        self->refresh(kind);
                } else {
                    strong->store(kind, t, strong->read(kind));
                }
                postToMain([self, kind] {
                    if (self)
                        Q_EMIT self->changed(kind);
                });
            }
        });
}

ProviderKeyPresence::~ProviderKeyPresence() = default;

ProviderKeyPresence& ProviderKeyPresence::shared()
{
    // Created once on first use and not deleted.
    static ProviderKeyPresence* cache = [] {
        auto* presence = new ProviderKeyPresence();
        AppSettings& settings = AppSettings::shared();
        QObject::connect(&settings, &AppSettings::activeProviderChanged, presence,
                         [presence, &settings] { presence->refresh(settings.activeProvider()); });
        presence->refreshCloudKinds();
        // A cloud provider was already covered by the line above, so this avoids reading its key
        // twice.
        if (!isCloudProvider(settings.activeProvider()))
            presence->refresh(settings.activeProvider());
        return presence;
    }();
    return *cache;
}

bool ProviderKeyPresence::hasKey(AIProviderKind kind) const
{
    std::lock_guard guard(m_state->lock);
    return m_state->present[static_cast<size_t>(kind)];
}

void ProviderKeyPresence::refreshCloudKinds()
{
    for (const AIProviderKind kind : allAIProviderKinds) {
        if (isCloudProvider(kind))
            refresh(kind);
    }
}

void ProviderKeyPresence::refresh(AIProviderKind kind)
{
    // The ticket is taken before the job is queued, so order follows the requests and not the
    // pool's scheduling.
    const quint64 t = m_state->nextTicket(kind);
    QPointer<ProviderKeyPresence> self(this);
    (void)QtConcurrent::run(handedOver([state = m_state, kind, t, self] {
        // A superseded read emits nothing.
        if (state->store(kind, t, state->read(kind)))
            postToMain([self, kind] {
                if (self)
                    Q_EMIT self->changed(kind);
            });
    }));
}

} // namespace quorvane
