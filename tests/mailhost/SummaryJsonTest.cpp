// Message summaries written as text must read back as the records say, and keep the
// exact form (sorted keys, compact) that listings had when they were built as trees.
#include "mailhost/core/SummaryJson.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace quorvane::mailhost;
using nlohmann::json;

namespace {

std::string u8(const QString& s) { return s.toStdString(); }

TEST(SummaryJson, TextsReadBackAsWrittenWhateverTheyHold)
{
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("x"); // a lone surrogate
    const QList<QString> texts = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("quote \" backslash \\ slash /"),
        QStringLiteral("tab\tline\nreturn\rback\bfeed\f"),
        QString::fromUtf16(u"nul \u0000 bell \u0007 unit \u001f del \u007f"),
        QStringLiteral("Zoë — 月次報告 😀"),
        lone,
    };
    for (const QString& t : texts) {
        SCOPED_TRACE(u8(t));
        MessageRecord r;
        r.id = 9007199254740993; // beyond a double's exact integers
        r.accountId = QStringLiteral("work");
        r.mailbox = QStringLiteral("Lists/dev");
        r.subject = t;
        r.from = t;
        r.to = t;
        r.references = {t, QStringLiteral("b@x")};
        r.flags = QStringLiteral("DFRST");
        r.keywords = {QStringLiteral("$Junk")};
        r.hasDate = true;
        r.dateSecs = 1747000000;
        r.dateOffset = -5 * 3600;
        const std::string text = summariesJson({r, MessageRecord{}}).toStdString();
        const json parsed = json::parse(text);
        // The old form, byte for byte: the same document dumped.
        EXPECT_EQ(parsed.dump(), text);
        ASSERT_EQ(parsed.size(), 2u);
        const json& one = parsed[0];
        EXPECT_EQ(one["id"].get<qint64>(), r.id);
        EXPECT_EQ(one["subject"].get<std::string>(), u8(t));
        EXPECT_EQ(one["to"].get<std::string>(), u8(t));
        EXPECT_EQ(one["references"], json::array({u8(t), "b@x"}));
        EXPECT_EQ(one["date"].get<std::string>(), "2025-05-11T16:46:40-05:00");
        for (const char* flag : {"read", "flagged", "junk", "deleted", "draft", "replied"})
            EXPECT_TRUE(one[flag].get<bool>()) << flag;
        EXPECT_FALSE(one["malformed"].get<bool>());
        EXPECT_TRUE(parsed[1]["date"].is_null());
        EXPECT_EQ(parsed[1]["references"], json::array());
        EXPECT_FALSE(parsed[1]["read"].get<bool>());
    }
    EXPECT_EQ(summariesJson({}), QStringLiteral("[]"));
}

} // namespace
