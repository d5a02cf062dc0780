#pragma once

#include <QString>

#include <list>
#include <mutex>
#include <optional>
#include <QHashFunctions>
#include <unordered_map>

namespace quorvane {

// Message bodies by cache key, kept in memory for the life of the process. Bounded by
// entry count and by total cost (UTF-8 bytes); the least recently used go first.
// Thread-safe.
class BodyCache {
public:
    static constexpr qsizetype kCountLimit = 64;
    static constexpr qint64 kCostLimit = 25'165'824; // 24 MiB

    BodyCache(qsizetype countLimit = kCountLimit, qint64 costLimit = kCostLimit);

    std::optional<QString> value(const QString& key);
    void insert(const QString& key, const QString& body);
    void clear();
    qsizetype count() const;
    qint64 totalCost() const;

    // The process-wide cache.
    static BodyCache& shared();

private:
    struct Entry {
        QString key;
        QString body;
        qint64 cost;
    };
    void evict();

    mutable std::mutex m_mutex;
    qsizetype m_countLimit;
    qint64 m_costLimit;
    qint64 m_cost = 0;
    std::list<Entry> m_order; // most recently used first
    // Qt's own hash: not every standard library sees a std::hash for QString.
    struct KeyHash {
        size_t operator()(const QString& key) const noexcept { return qHash(key); }
    };
    std::unordered_map<QString, std::list<Entry>::iterator, KeyHash> m_index;
};

} // namespace quorvane
