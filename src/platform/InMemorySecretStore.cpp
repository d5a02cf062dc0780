/*
 * Keeps secrets in a map keyed by the (service, account) pair and answers with the keyring's
 * status codes. The four store operations take the lock, let an injected failure answer first, and
 * only then touch the items. put() and item() share the lock but skip the failure check.
 */
#include "platform/InMemorySecretStore.h"

namespace quorvane {

// Takes no lock itself: the caller must already hold m_lock, which is not recursive and so cannot
// be locked again here.
std::optional<SecretStatus> InMemorySecretStore::failure(Operation operation) const
{
    const auto it = m_failures.find(operation);
    if (it == m_failures.end())
        return std::nullopt;
    return it->second;
}

SecretReadResult InMemorySecretStore::read(const QString& service, const QString& account)
{
    std::lock_guard lock(m_lock);
    if (const auto status = failure(Operation::read))
        return {*status, {}};
    const auto it = m_items.find({service, account});
    if (it == m_items.end())
        return {secretItemNotFound, {}};
    return {secretSuccess, it->second};
}

SecretStatus InMemorySecretStore::update(const QString& service, const QString& account, const QByteArray& data)
{
    std::lock_guard lock(m_lock);
    if (const auto status = failure(Operation::update))
        return *status;
    const auto it = m_items.find({service, account});
    if (it == m_items.end())
        return secretItemNotFound;
    it->second = data;
    return secretSuccess;
}

SecretStatus InMemorySecretStore::add(const QString& service, const QString& account, const QByteArray& data)
{
    std::lock_guard lock(m_lock);
    if (const auto status = failure(Operation::add))
        return *status;
    // emplace leaves an existing item as it was and reports false, so a duplicate add keeps the
    // old secret.
    if (!m_items.emplace(std::make_pair(service, account), data).second)
        return secretDuplicateItem;
    return secretSuccess;
}

SecretStatus InMemorySecretStore::remove(const QString& service, const QString& account)
{
    std::lock_guard lock(m_lock);
    if (const auto status = failure(Operation::remove))
        return *status;
    return m_items.erase({service, account}) != 0 ? secretSuccess : secretItemNotFound;
}

void InMemorySecretStore::failWith(Operation operation, SecretStatus status)
{
    std::lock_guard lock(m_lock);
    // Success is erased, not stored: a stored secretSuccess would make read() answer success with
    // empty data and update() report success without writing.
    if (status == secretSuccess)
        m_failures.erase(operation);
    else
        m_failures[operation] = status;
}

void InMemorySecretStore::put(const QString& service, const QString& account, const QByteArray& data)
{
    std::lock_guard lock(m_lock);
    // Creates or overwrites, unlike add() and update().
    m_items[{service, account}] = data;
}

std::optional<QByteArray> InMemorySecretStore::item(const QString& service, const QString& account) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_items.find({service, account});
    if (it == m_items.end())
        return std::nullopt;
    return it->second;
}

} // namespace quorvane
