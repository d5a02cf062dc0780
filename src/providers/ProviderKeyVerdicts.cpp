/*
 * Remembers, under one mutex, a SHA-256 digest per provider kind for the key that last passed.
 * passed() overwrites the kind's entry, failed() removes it, and hasPassed() compares digests, so
 * a changed key gives false without any explicit reset.
 */
#include "providers/ProviderKeyVerdicts.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMap>

#include <mutex>

namespace quorvane {

namespace {

std::mutex verdictsLock;

QMap<AIProviderKind, QByteArray>& verdicts()
{
    static QMap<AIProviderKind, QByteArray> map;
    return map;
}

// Trims first, so a key with stray spaces around it matches the same key without them.
QByteArray digest(const QString& key)
{
    return QCryptographicHash::hash(key.trimmed().toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

void ProviderKeyVerdicts::passed(AIProviderKind kind, const QString& key)
{
    if (key.trimmed().isEmpty())
        return;
    std::lock_guard lock(verdictsLock);
    verdicts().insert(kind, digest(key));
}

void ProviderKeyVerdicts::failed(AIProviderKind kind)
{
    std::lock_guard lock(verdictsLock);
    verdicts().remove(kind);
}

bool ProviderKeyVerdicts::hasPassed(AIProviderKind kind, const QString& key)
{
    if (key.trimmed().isEmpty())
        return false;
    std::lock_guard lock(verdictsLock);
    const auto found = verdicts().constFind(kind);
    return found != verdicts().constEnd() && *found == digest(key);
}

void ProviderKeyVerdicts::reset()
{
    std::lock_guard lock(verdictsLock);
    verdicts().clear();
}

} // namespace quorvane
