/*
 * Answers a script request with one flat text of the user's addresses and names, built from the
 * store's accounts on each run; an account without addresses adds nothing.
 */
#include "mailhost/core/IdentityFamilies.h"

#include "mailhost/core/MailStore.h"

namespace quorvane::mailhost {

namespace {

class AccountIdentitiesFamily : public ScriptFamily {
public:
    QString name() const override { return QStringLiteral("accountIdentities"); }
    QString run(const nlohmann::json&, ScriptContext& context) override
    {
        QString out;
        // Two addresses of one account give two records with the same full name.
        for (const Account& account : context.store()->accounts())
            for (const QString& address : account.addresses)
                out += address + QStringLiteral("<<F>>") + account.fullName + QStringLiteral("<<R>>");
        return out;
    }
};

} // namespace

void addIdentityFamilies(ScriptEndpoint& endpoint)
{
    endpoint.addFamily(std::make_unique<AccountIdentitiesFamily>());
}

} // namespace quorvane::mailhost
