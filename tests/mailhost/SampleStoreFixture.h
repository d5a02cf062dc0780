#pragma once

// The sample mailbox, indexed, behind a script endpoint: what the family tests run on.

#include "mailhost/core/MailStore.h"
#include "mailhost/core/SampleMailbox.h"
#include "mailhost/core/ScriptEndpoint.h"
#include "mailhost/core/SelectionModel.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvane::mailhost::test {

// The sample message with this Message-ID, in whichever account and mailbox it is; a
// missing one fails the test.
inline MessageRecord sampleMessage(const MailStore& store, const HostConfig& config, const QString& messageId)
{
    for (const Account& a : config.accounts)
        for (const MailboxInfo& box : store.mailboxes(a.id))
            for (const MessageRecord& m : store.messages(a.id, box.name))
                if (m.messageId == messageId)
                    return m;
    ADD_FAILURE() << "no sample message " << messageId.toStdString();
    return {};
}

class SampleStoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writeSampleMailbox(dir.path() + QStringLiteral("/mail"), &config, nullptr));
        store = std::make_unique<MailStore>(config, dir.path() + QStringLiteral("/data"));
        store->startIndexing();
        store->waitForIndexing();
        endpoint = std::make_unique<ScriptEndpoint>(store.get(), &selection);
    }

    // The family's answer; anything but an answer fails the test.
    QString run(const QString& family, const nlohmann::json& params = nlohmann::json::object())
    {
        const nlohmann::json request{{"family", family.toStdString()}, {"params", params}};
        std::optional<ScriptResult> result;
        endpoint->run(QString::fromStdString(request.dump()), 10, [&](const ScriptResult& r) { result = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        EXPECT_EQ(result ? result->kind : ScriptResult::Kind::Timeout, ScriptResult::Kind::Answer)
            << (result ? result->text.toStdString() : "");
        return result ? result->text : QString();
    }

    QTemporaryDir dir;
    HostConfig config;
    std::unique_ptr<MailStore> store;
    SelectionModel selection;
    std::unique_ptr<ScriptEndpoint> endpoint;
};

} // namespace quorvane::mailhost::test
