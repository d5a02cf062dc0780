// Feeds arbitrary text to the identity parsers: the accounts answer of the mail program and
// the stored record. Whatever they accept is well formed: at least one address, each
// holding "@", without duplicates, the first one primary, a name only when it has text;
// and a stored identity reads back as itself.
#include "drafting/IdentityResolver.h"
#include "drafting/UserIdentity.h"
#include "platform/text/TextAnalysis.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto identity = IdentityResolver::parseAnswer(QString::fromUtf8(bytes))) {
        if (identity->allEmails.isEmpty() || identity->primaryEmail != identity->allEmails.first())
            std::abort();
        if (QSet<QString>(identity->allEmails.begin(), identity->allEmails.end()).size() != identity->allEmails.size())
            std::abort();
        for (const QString& address : identity->allEmails)
            if (!address.contains(u'@'))
                std::abort();
        if (identity->displayName && TextAnalysis::trimmed(*identity->displayName).isEmpty())
            std::abort();
        if (UserIdentity::fromJson(identity->toJson()) != identity)
            std::abort();
        identity->allDomains();
    }
    if (const auto stored = UserIdentity::fromJson(bytes)) {
        if (UserIdentity::fromJson(stored->toJson()) != stored)
            std::abort();
        stored->primaryDomain();
    }
    return 0;
}
