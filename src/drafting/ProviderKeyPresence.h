#pragma once

// Whether each provider has an API key in the keyring, kept so that the panel can ask on
// every render without a keyring round trip (which may wait for an unlock prompt). Read on
// the main thread; filled off it: every cloud kind at start-up (the panel's failure banner
// offers any provider with a key), the active provider again when it changes, and a kind
// whenever KeychainStore announces its key written or deleted. A key that has not been read yet, or
// whose read failed, counts as missing.

#include "foundation/NotificationCenter.h"
#include "settings/AIProviderKind.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvane {

class ProviderKeyPresence : public QObject {
    Q_OBJECT

public:
    // Reads the stored key of a kind; may block and may throw (a failure counts as no key).
    using Reader = std::function<std::optional<QString>(AIProviderKind)>;

    // Observes the key announcements at once. `reader` defaults to KeychainStore::read.
    explicit ProviderKeyPresence(Reader reader = {}, QObject* parent = nullptr);
    ~ProviderKeyPresence() override;

    // The process's cache, following AppSettings::shared()'s active provider; created on
    // the main thread on first use, which starts the reads of every cloud kind.
    static ProviderKeyPresence& shared();

    // The last read result; false until one arrived. Never touches the keyring.
    bool hasKey(AIProviderKind kind) const;

    // Reads the kind's key on the thread pool; a newer read or announcement wins over an
    // older read that finishes later.
    void refresh(AIProviderKind kind);
    // Reads every cloud kind's key, as above.
    void refreshCloudKinds();

Q_SIGNALS:
    void changed(AIProviderKind kind);

private:
    struct State;
    void announced(AIProviderKind kind);
    std::shared_ptr<State> m_state;
    NotificationObserver m_observer;
};

} // namespace quorvane
