// The mail program's version as the user agent asks it: at once, with what is known so far,
// while the version is read in the background from a mail host that is slow to answer.
#include "mail/MailVersion.h"

#include "platform/workspace/LinuxWorkspace.h"
#include "support/SlowMailHost.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

using namespace quorvane;
using namespace quorvane::test;
using namespace std::chrono_literals;

namespace {

TEST(MailVersionRead, AskingNeverWaitsForTheMailProgramAndLaterGivesWhatItSaid)
{
    SlowMailHost slow(1000ms);
    slow.answer(QStringLiteral("Version"), {QStringLiteral("9.8.7")});
    LinuxWorkspace::Options options;
    options.bus = slow.client();
    MailVersion::setWorkspace(std::make_shared<LinuxWorkspace>(options));

    QElapsedTimer asking;
    asking.start();
    EXPECT_EQ(MailVersion::cached(), std::nullopt); // unknown so far
    EXPECT_EQ(MailVersion::cached(), std::nullopt);
    EXPECT_LT(asking.elapsed(), 200);
    EXPECT_TRUE(slow.calls().isEmpty()); // the read runs from the event loop, not in the asker

    ASSERT_TRUE(QTest::qWaitFor([] { return MailVersion::cached().has_value(); }, 10000));
    EXPECT_EQ(MailVersion::cached(), QStringLiteral("9.8.7"));
    EXPECT_EQ(slow.calls(), QStringList{QStringLiteral("Version")}); // read once per run
    MailVersion::setWorkspace(nullptr);
}

} // namespace
