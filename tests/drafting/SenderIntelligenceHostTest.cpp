// A correspondent learned from the real mail host's sent mail: the host's own date texts
// give the first and the last date.

#include "drafting/SenderIntelligence.h"
#include "mail/MailHostTest.h"
#include "mail/SentMailHarvest.h"
#include "foundation/PoolTask.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <QHash>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class SenderIntelligenceFromMailHost : public MailHostTest {};

TEST_F(SenderIntelligenceFromMailHost, SentMailGivesACorrespondentWithFirstAndLastDates)
{
    host->start();
    // The harvest blocks on the host's answers: off this thread.
    const QList<MailMessageRef> sent =
        QCoro::waitFor(runInPool([] { return MailBridge::sentMessages(50, std::nullopt); }));
    ASSERT_FALSE(sent.isEmpty());

    // The samples the style learner would keep per recipient: newest five.
    QHash<QString, QList<SenderIntelligence::Sample>> byRecipient;
    for (const MailMessageRef& message : sent)
        for (const QString& recipient : message.recipients)
            byRecipient[SenderIntelligence::sampleKey(recipient)].append({message.content, message.dateSent});
    QString busiest;
    for (auto it = byRecipient.cbegin(); it != byRecipient.cend(); ++it)
        if (busiest.isEmpty() || it.value().size() > byRecipient.value(busiest).size())
            busiest = it.key();
    ASSERT_FALSE(busiest.isEmpty());

    const SenderIntelligence::SampleSource source = [&](const QString& key) {
        return byRecipient.value(key).mid(0, 5);
    };
    const SenderProfile profile = *SenderIntelligence::profile(busiest.toUpper() + QStringLiteral(" "), source);
    EXPECT_EQ(profile.totalSent, std::min<qsizetype>(5, byRecipient.value(busiest).size()));
    ASSERT_TRUE(profile.firstSeen) << byRecipient.value(busiest).first().date.toStdString();
    ASSERT_TRUE(profile.lastSeen);
    EXPECT_LE(*profile.firstSeen, *profile.lastSeen);
    EXPECT_GT(profile.avgUserReplyLength, 0);
}

} // namespace
