/*
 * Builds the typed reads on value(), which each store supplies, and implements the store in
 * memory. A missing key and a value of another type both read as nothing. While the in-memory
 * store is unavailable its entries are kept but cannot be reached through these calls.
 */
#include "platform/sharedsuite/SharedSuite.h"

namespace quorvane {

namespace {
template <typename T>
std::optional<T> typed(const std::optional<SharedValue>& value)
{
    // get_if matches the exact type and converts nothing: a stored true read through number()
    // gives nothing.
    if (value)
        if (const T* held = std::get_if<T>(&*value))
            return *held;
    return std::nullopt;
}
} // namespace

std::optional<QByteArray> SharedSuite::data(const QString& key) { return typed<QByteArray>(value(key)); }
std::optional<QString> SharedSuite::string(const QString& key) { return typed<QString>(value(key)); }
std::optional<double> SharedSuite::number(const QString& key) { return typed<double>(value(key)); }
std::optional<bool> SharedSuite::boolean(const QString& key) { return typed<bool>(value(key)); }
std::optional<QStringList> SharedSuite::stringList(const QString& key) { return typed<QStringList>(value(key)); }

std::optional<SharedValue> InMemorySharedSuite::value(const QString& key)
{
    if (!m_available)
        return std::nullopt;
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

bool InMemorySharedSuite::setValue(const QString& key, const SharedValue& value)
{
    if (!m_available)
        return false;
    m_values[key] = value;
    return true;
}

bool InMemorySharedSuite::remove(const QString& key)
{
    if (!m_available)
        return false;
    // Absent keys are recorded too, but not removals refused while unavailable.
    m_removals.append(key);
    m_values.erase(key);
    return true;
}

QStringList InMemorySharedSuite::keys()
{
    QStringList all;
    if (!m_available)
        return all;
    for (const auto& [key, value] : m_values)
        all.append(key);
    return all;
}

} // namespace quorvane
