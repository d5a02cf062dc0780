// The usage group: its figures' texts, following the tracker, and the reset.

#include "AsyncSupport.h"
#include "support/TempDir.h"

#include "foundation/Localization.h"
#include "platform/DefaultsStore.h"
#include "records/CostCaps.h"
#include "records/CostTracker.h"
#include "records/RequestLog.h"
#include "records/UsageRecord.h"
#include "settingsui/privacy/UsagePaneModel.h"

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Builds the map a block is expected to equal. Whole maps are compared, so a missing or an extra
// key fails as well as a wrong text.
QVariantMap texts(const char* input, const char* output, const char* cost)
{
    return {{QStringLiteral("input"), QString::fromLatin1(input)},
            {QStringLiteral("output"), QString::fromLatin1(output)},
            {QStringLiteral("cost"), QString::fromUtf8(cost)}};
}

TEST(UsagePaneTest, FiguresArePlainDecimalsAndThreeDecimalDollarsInAnyLocale)
{
    // Holds the default locale of this moment. The default is process-wide, so it is put back at
    // the end; the loop uses EXPECT, which does not return early and skip that.
    const QLocale previous;
    struct Case {
        UsageTotals totals;
        // German would write 12.345 and 1,500 where these texts want 12345 and $1.500. A cost of
        // 0.0004 is rounded away to $0.000.
        QVariantMap expected;
    } cases[] = {{{0, 0, 0}, texts("0", "0", "$0.000")},
                 {{12345, 6789012, 1.5}, texts("12345", "6789012", "$1.500")},
                 {{1, 2, 0.0004}, texts("1", "2", "$0.000")}};
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        for (const Case& c : cases)
            EXPECT_EQ(UsagePaneModel::block(c.totals), c.expected) << locale.name().toStdString();
    }
    QLocale::setDefault(previous);
}

TEST(UsagePaneTest, FollowsTheTrackerAndResetLeavesTheLogAlone)
{
    installTranslations();
    TempDir dir;
    nlohmann::json records = nlohmann::json::array();
    records.push_back(UsageRecord{QDateTime::currentDateTimeUtc(), QStringLiteral("claude"), QStringLiteral("m"), 100, 50, 2.0});
    dir.write(QStringLiteral("usage.json"), QByteArray::fromStdString(records.dump()));
    CostTracker tracker{dir.file(QStringLiteral("usage.json")), dir.file(QStringLiteral("old.json"))};
    RequestLog log{dir.file(QStringLiteral("log.json")), dir.file(QStringLiteral("oldlog.json"))};
    log.append(QStringLiteral("claude"), QStringLiteral("reply"), QStringLiteral("p"), QStringLiteral("r"));
    DefaultsStore defaults;
    CostCaps caps{defaults, tracker};
    caps.setDailySoftCapUSD(1);
    // The $2 spent is over the cap of 1. This has to hold first, or the last check would prove
    // nothing about the reset.
    ASSERT_TRUE(caps.isOverDaily());
    UsagePaneModel model(&tracker, [] { return QDateTime::currentDateTime(); });
    EXPECT_EQ(model.today(), texts("100", "50", "$2.000"));
    // Today lies inside this month, so on the month's first day both blocks agree.
    EXPECT_EQ(model.month(), model.today());

    QSignalSpy changed(&model, &UsagePaneModel::changed);
    // Tokens are counted from the text's length: 400 characters add 100 input tokens to the 100 on
    // file, which makes 200.
    tracker.record(QStringLiteral("claude"), QStringLiteral("m"), QString(400, QLatin1Char('a')), QString(40, QLatin1Char('b')));
    // The signal may arrive after record() has returned, so the test waits for it before reading
    // the new figures.
    ASSERT_TRUE(quorvane::testing::spinUntil([&] { return !changed.isEmpty(); }));
    EXPECT_EQ(model.today().value(QStringLiteral("input")).toString(), QStringLiteral("200"));

    // The reset is asynchronous; the figures are compared after it has finished.
    ASSERT_TRUE(quorvane::testing::await(model.runReset()).finished);
    EXPECT_EQ(model.today(), texts("0", "0", "$0.000"));
    EXPECT_EQ(model.month(), texts("0", "0", "$0.000"));
    EXPECT_EQ(log.entries().size(), 1);
    // The cap of 1 is still set; it is the spend that went back to zero.
    EXPECT_FALSE(caps.isOverDaily());
}

} // namespace
