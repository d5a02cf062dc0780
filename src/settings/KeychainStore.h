#pragma once

// The providers' API keys in the user's keyring: one item per provider, in the service
// "ai.quorvane.keys", under the account keychainKey(kind). The settings model holds no keys.
//
// Every operation may be called from any thread and blocks until the keyring answers. Keys
// are never written anywhere else and never logged.

#include "platform/SecretStore.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace quorvane {

namespace notifications {
// Posted on NotificationCenter::defaultCenter() after each successful change of a provider's
// stored key (written or deleted); the object is notificationObject(kind) of SettingsTab.h,
// so caches of "has a key" can refresh. It never carries the key. Only the keyring steps of
// MutationBackend::security() and deleteItem() announce: a write through another backend
// (a replayed or scripted one) is not announced again.
inline const QString apiKeyChanged = QStringLiteral("apiKeyChanged");
} // namespace notifications

// A keyring failure, carrying the keyring's status code. It supplies no text of its own
// beyond localizedDescription(), the user-facing text for the code.
class KeychainError : public std::runtime_error {
public:
    explicit KeychainError(SecretStatus status);

    SecretStatus status() const noexcept { return m_status; }
    QString localizedDescription() const;

private:
    SecretStatus m_status;
};

class KeychainStore {
public:
    KeychainStore() = delete;

    static QString service();

    // The three mutating steps of write(), so that its decisions can run without a keyring.
    struct MutationBackend {
        std::function<SecretStatus(const QString& account, const QByteArray& data)> update;
        std::function<SecretStatus(const QString& account, const QByteArray& data)> add;
        std::function<SecretStatus(const QString& account)> deleteItem;

        // The backend of every production caller: the process's keyring (SecretStore::shared()),
        // looked up at each step.
        static MutationBackend security();
    };

    // The stored key with white space and line breaks trimmed from both ends; nothing when
    // there is no item or its data is not UTF-8 text. Throws KeychainError for any other
    // failure.
    static std::optional<QString> read(const QString& account);

    // Trims the value; an empty result deletes the item (a missing item is no error).
    // Otherwise updates the item, or adds one when there is none. Throws KeychainError with
    // the failing step's status.
    static void write(const QString& account, const QString& value,
                      const MutationBackend& backend = MutationBackend::security());

    // Deletes the item from the process's keyring; a missing item is no error. Throws
    // KeychainError for any other failure.
    static void deleteItem(const QString& account);

};

} // namespace quorvane
