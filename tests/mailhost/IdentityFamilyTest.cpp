// The identity family: every address of every account, in order, with the account's name.
#include "mailhost/core/IdentityFamilies.h"

#include "SampleStoreFixture.h"

using namespace quorvane::mailhost;

namespace {

// Each case edits a copy of the fixture's config, rebuilds store and endpoint from it, asks for
// accountIdentities and compares the whole answer string, so order and separators count too.
class IdentityFamily : public quorvane::mailhost::test::SampleStoreFixture {
protected:
    // The family over the sample's accounts as `change` leaves them.
    QString answerFor(const std::function<void(HostConfig&)>& change)
    {
        HostConfig changed = config;
        change(changed);
        // The endpoint holds a bare pointer to the store, so it goes first; the assignment below
        // destroys the old store.
        endpoint.reset();
        store = std::make_unique<MailStore>(changed, dir.path() + QStringLiteral("/changed"));
        endpoint = std::make_unique<ScriptEndpoint>(store.get(), &selection);
        addIdentityFamilies(*endpoint);
        return run(QStringLiteral("accountIdentities"));
    }
};

TEST_F(IdentityFamily, AnswersEachAddressWithItsAccountsFullName)
{
    const QString ana = QStringLiteral("<<F>>Ana Silva<<R>>");
    struct Case {
        const char* name;
        std::function<void(HostConfig&)> change;
        QString expected;
    };
    const QList<Case> cases = {
        {"the sample", [](HostConfig&) {},
         QStringLiteral("ana.silva@northwind.example") + ana + QStringLiteral("ana.silva@example.org") + ana
             + QStringLiteral("ana@example.org") + ana},
        {"an account without a name or without addresses",
         [](HostConfig& c) {
             // The nameless account keeps its row with an empty last field, while the account
             // without addresses gives no row at all, so three rows shrink to one.
             c.accounts[0].fullName.clear();
             c.accounts[1].addresses.clear();
         },
         QStringLiteral("ana.silva@northwind.example<<F>><<R>>")},
        {"no accounts", [](HostConfig& c) { c.accounts.clear(); }, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answerFor(c.change), c.expected) << c.name;
}

} // namespace
