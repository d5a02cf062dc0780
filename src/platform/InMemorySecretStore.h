#pragma once

#include "platform/SecretStore.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvane {

// A keyring in memory, for tests: items by (service, account) with the Secret Service's
// answers, and a switch that makes one kind of operation fail with a chosen status.
class InMemorySecretStore final : public SecretStore {
public:
    enum class Operation { read, update, add, remove };

    SecretReadResult read(const QString& service, const QString& account) override;
    SecretStatus update(const QString& service, const QString& account, const QByteArray& data) override;
    SecretStatus add(const QString& service, const QString& account, const QByteArray& data) override;
    SecretStatus remove(const QString& service, const QString& account) override;

    // Every later call of `operation` answers `status` and changes nothing, until cleared
    // with secretSuccess.
    void failWith(Operation operation, SecretStatus status);

    // Direct access to the items, bypassing failures (to set up and inspect a test).
    void put(const QString& service, const QString& account, const QByteArray& data);
    std::optional<QByteArray> item(const QString& service, const QString& account) const;

private:
    std::optional<SecretStatus> failure(Operation operation) const;

    mutable std::mutex m_lock;
    std::map<std::pair<QString, QString>, QByteArray> m_items;
    std::map<Operation, SecretStatus> m_failures;
};

} // namespace quorvane
