#pragma once

// The system keyring: small secrets (API keys) kept by the desktop's secret service, each
// named by a service and an account text.
//
// Operations answer a status code instead of throwing, numbered like the Security
// framework's result codes so that every layer above speaks one vocabulary: 0 is success,
// secretItemNotFound means no item matched. There is deliberately no fallback to a file: when
// no keyring can be reached, every operation fails.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace quorvane {

using SecretStatus = std::int32_t;

inline constexpr SecretStatus secretSuccess = 0;
inline constexpr SecretStatus secretItemNotFound = -25300;
inline constexpr SecretStatus secretDuplicateItem = -25299;
// No keyring service could be reached (or it did not answer in time).
inline constexpr SecretStatus secretNotAvailable = -25291;
// The keyring refused access (locked, or denied by policy).
inline constexpr SecretStatus secretAuthFailed = -25293;
// The user dismissed the keyring's prompt.
inline constexpr SecretStatus secretUserCanceled = -128;
inline constexpr SecretStatus secretUnimplemented = -4;
// The keyring failed to carry the operation out (for example an item it could not delete).
inline constexpr SecretStatus secretIOError = -36;
// Any other failure of the keyring service or the path to it.
inline constexpr SecretStatus secretInternalError = -2070;

struct SecretReadResult {
    SecretStatus status = secretItemNotFound;
    // The item's secret bytes when status is secretSuccess.
    QByteArray data;
};

// Every member may be called from any thread; calls block until the keyring has answered.
class SecretStore {
public:
    SecretStore() = default;
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;
    virtual ~SecretStore();

    // The item's secret, or secretItemNotFound.
    virtual SecretReadResult read(const QString& service, const QString& account) = 0;
    // Replaces the secret of an existing item; secretItemNotFound when there is none.
    virtual SecretStatus update(const QString& service, const QString& account, const QByteArray& data) = 0;
    // Creates an item; secretDuplicateItem when one exists already.
    virtual SecretStatus add(const QString& service, const QString& account, const QByteArray& data) = 0;
    // Deletes the item. Removing an item that does not exist succeeds, or answers
    // secretItemNotFound where the keyring can tell.
    virtual SecretStatus remove(const QString& service, const QString& account) = 0;

    // The process's keyring: the desktop's Secret Service unless replaced.
    static std::shared_ptr<SecretStore> shared();
    // Replaces the process's keyring (tests install an in-memory one); nullptr restores the
    // fallback.
    static void setShared(std::shared_ptr<SecretStore> store);

    // What the process's keyring is when none was set: the Secret Service unless a program
    // says otherwise (the test programs keep keys in memory unless a test asks for the real
    // keyring, so no test waits on a keyring prompt by accident).
    using Fallback = std::function<std::shared_ptr<SecretStore>()>;
    static void setFallback(Fallback fallback);
};

} // namespace quorvane
