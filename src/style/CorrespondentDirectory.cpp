/*
 * Holds one replaceable query under a mutex and runs a copy of it outside the lock, so a slow
 * query holds up no install(), then cuts the answer: seven addresses for a limit of 5 become five.
 */
#include "style/CorrespondentDirectory.h"

#include <mutex>

namespace quorvane::CorrespondentDirectory {

namespace {
std::mutex queryMutex;
Query& installedQuery()
{
    static Query query;
    return query;
}
} // namespace

QStringList topCorrespondentAddresses(int limit)
{
    Query query;
    {
        std::lock_guard lock(queryMutex);
        query = installedQuery();
    }
    if (!query || limit <= 0)
        return {};
    QStringList addresses = query(limit);
    if (addresses.size() > limit)
        addresses.resize(limit);
    return addresses;
}

void install(Query query)
{
    std::lock_guard lock(queryMutex);
    installedQuery() = std::move(query);
}

} // namespace quorvane::CorrespondentDirectory
