// The identity read from the real mail host's sample mailbox on a private bus.
#include "drafting/IdentityResolver.h"

#include "DraftingTestSupport.h"
#include "mail/MailHostTest.h"
#include "platform/DefaultsStore.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;
using namespace Qt::StringLiterals;

namespace {

class IdentityFromMailHost : public MailHostTest {
protected:
    void SetUp() override
    {
        MailHostTest::SetUp();
        // The resolver holds its store and cache behind static functions, so both outlive a test.
        // The former store is kept for TearDown to put back.
        previousStore = IdentityResolver::setDefaultsStore(&defaults);
        IdentityResolver::clearCache();
    }
    void TearDown() override
    {
        // The fixture owns the store, so the resolver has to let go of it before the fixture is
        // destroyed.
        IdentityResolver::clearCache();
        IdentityResolver::setDefaultsStore(previousStore);
        MailHostTest::TearDown();
    }

    DefaultsStore defaults;
    DefaultsStore* previousStore = nullptr;
};

TEST_F(IdentityFromMailHost, SampleMailboxGivesBothAccountsAndTheName)
{
    host->start();
    const std::optional<UserIdentity> identity = QCoro::waitFor(IdentityResolver::currentAsync());
    const UserIdentity expected{u"ana.silva@northwind.example"_s,
                                {u"ana.silva@northwind.example"_s, u"ana.silva@example.org"_s, u"ana@example.org"_s},
                                u"Ana Silva"_s};
    EXPECT_EQ(identity, expected);
    // The waiting form has to agree with the lookup that has just ended.
    EXPECT_EQ(IdentityResolver::current(), expected);
    const auto stored = defaults.data(IdentityResolver::defaultsKey);
    ASSERT_TRUE(stored);
    // Reading the record back through fromJson shows that what was written can serve as a stored
    // identity later.
    EXPECT_EQ(UserIdentity::fromJson(*stored), expected);
}

} // namespace
