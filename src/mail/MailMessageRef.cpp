/*
 * Builds a message's cache key; an empty account id falls back to the account name, and an empty
 * Message-ID still gives a key.
 */
#include "mail/MailMessageRef.h"

namespace quorvane {

std::optional<QString> MailMessageRef::stableCacheIdentity() const
{
    if (!libraryID)
        return std::nullopt;
    const QString accountPart = accountID && !accountID->isEmpty() ? *accountID : account.value_or(QString());
    if (accountPart.isEmpty() || !mailboxName || mailboxName->isEmpty())
        return std::nullopt;
    const QChar unit(0x1F);
    return accountPart + unit + *mailboxName + unit + QString::number(*libraryID) + unit + id;
}

} // namespace quorvane
