#include "mail/FollowUpIdentity.h"

#include "mail/ComposeRules.h"

namespace quorvane::FollowUpIdentity {

namespace {

bool isAngleOrSpace(QChar c)
{
    return c == u'<' || c == u'>' || c.isSpace();
}

} // namespace

QStringList normalizedAddresses(const QStringList& addresses)
{
    QStringList result;
    for (const QString& address : addresses) {
        const std::optional<QString> normal = ComposeWindowResolver::normalizedAddress(address);
        if (normal && !normal->isEmpty() && !result.contains(*normal))
            result.append(*normal);
    }
    return result;
}

QStringList normalizedMessageIDs(const QStringList& messageIDs)
{
    QStringList result;
    for (const QString& id : messageIDs) {
        qsizetype start = 0;
        qsizetype end = id.size();
        while (start < end && isAngleOrSpace(id.at(start)))
            ++start;
        while (end > start && isAngleOrSpace(id.at(end - 1)))
            --end;
        const QString normal = id.mid(start, end - start).toLower();
        if (!normal.isEmpty() && !result.contains(normal))
            result.append(normal);
    }
    return result;
}

} // namespace quorvane::FollowUpIdentity
