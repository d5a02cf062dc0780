#pragma once

#include "platform/SecretStore.h"

#include <chrono>

namespace quorvane {

// The desktop keyring over the freedesktop Secret Service (GNOME Keyring, KWallet, ...),
// through QtKeychain. Items are the service's generic secrets with the given service and
// account; text secrets are stored as text so that other keyring tools show them as such.
//
// QtKeychain runs its jobs one at a time on an event loop, and its job queue is not safe to
// share between threads. Every store therefore hands its jobs to one keyring thread owned by
// the process, and the calling thread (any thread, the main one included) waits for the
// answer. QtKeychain's plain-text fallback stays off.
class SecretServiceStore final : public SecretStore {
public:
    // `timeout` bounds each wait; a keyring that has not answered by then counts as not
    // reachable (secretNotAvailable). It is long, because the keyring may be showing the user
    // an unlock prompt.
    explicit SecretServiceStore(std::chrono::milliseconds timeout = std::chrono::minutes(2));

    SecretReadResult read(const QString& service, const QString& account) override;
    SecretStatus update(const QString& service, const QString& account, const QByteArray& data) override;
    SecretStatus add(const QString& service, const QString& account, const QByteArray& data) override;
    SecretStatus remove(const QString& service, const QString& account) override;

private:
    std::chrono::milliseconds m_timeout;
};

} // namespace quorvane
