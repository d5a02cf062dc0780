/*
 * Keeps message bodies in memory under a count limit and a byte limit, dropping the least recently
 * used first. A list holds the order, newest in front, and an index maps keys to list positions;
 * both change together under one mutex.
 */
#include "mail/BodyCache.h"

namespace quorvane {

BodyCache::BodyCache(qsizetype countLimit, qint64 costLimit) : m_countLimit(countLimit), m_costLimit(costLimit) {}

std::optional<QString> BodyCache::value(const QString& key)
{
    std::lock_guard lock(m_mutex);
    auto it = m_index.find(key);
    if (it == m_index.end())
        return std::nullopt;
    // Splicing moves the node without invalidating its iterator, so the index stays right.
    m_order.splice(m_order.begin(), m_order, it->second);
    return it->second->body;
}

void BodyCache::insert(const QString& key, const QString& body)
{
    const qint64 cost = body.toUtf8().size();
    std::lock_guard lock(m_mutex);
    // The old entry goes first, even when the new body then proves too large to keep.
    if (auto it = m_index.find(key); it != m_index.end()) {
        m_cost -= it->second->cost;
        m_order.erase(it->second);
        m_index.erase(it);
    }
    // A body larger than the whole budget is not kept (nor does it push out the rest).
    if (cost > m_costLimit)
        return;
    m_order.push_front({key, body, cost});
    m_index[key] = m_order.begin();
    m_cost += cost;
    evict();
}

// Takes no lock itself; insert calls it with the mutex held.
void BodyCache::evict()
{
    while (!m_order.empty() && (qsizetype(m_order.size()) > m_countLimit || m_cost > m_costLimit)) {
        m_cost -= m_order.back().cost;
        m_index.erase(m_order.back().key);
        m_order.pop_back();
    }
}

void BodyCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_order.clear();
    m_index.clear();
    m_cost = 0;
}

qsizetype BodyCache::count() const
{
    std::lock_guard lock(m_mutex);
    return qsizetype(m_order.size());
}

qint64 BodyCache::totalCost() const
{
    std::lock_guard lock(m_mutex);
    return m_cost;
}

BodyCache& BodyCache::shared()
{
    static BodyCache cache;
    return cache;
}

} // namespace quorvane
