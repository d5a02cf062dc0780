// The request-log section: how many rows it shows, its button, and the detail sheet's copy.

#include "support/TempDir.h"

#include "foundation/Localization.h"
#include "records/RequestLog.h"
#include "settingsui/privacy/RequestLogSection.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Entries come newest first: entry i lies i minutes before 09:30 and carries i in its texts, so
// entry 2 is from 09:28 and has "prompt 2". A check can thus tell from a text which entry it got.
QList<RequestLogEntry> entries(int count)
{
    QList<RequestLogEntry> list;
    for (int i = 0; i < count; ++i)
        list.append({QUuid::createUuid(), QDateTime(QDate(2025, 3, 1), QTime(9, 30)).addSecs(-60 * i), QStringLiteral("openai"),
                     QStringLiteral("reply %1").arg(i), QStringLiteral("prompt %1").arg(i),
                     QStringLiteral("answer %1").arg(i), 120, 40});
    return list;
}

// The log's paths come from dir, so dir must be declared first; it is also removed after the log
// is gone.
struct LogScene {
    LogScene() { installTranslations(); }
    TempDir dir;
    RequestLog log{dir.file(QStringLiteral("log.json")), dir.file(QStringLiteral("old.json"))};
};

TEST(RequestLogSectionTest, RowsAndToggleFollowTheCount)
{
    // The limits are 5 rows collapsed and 50 expanded. Counts 5 and 6 sit on either side of the
    // toggle's threshold. With 120 entries the button offers the last 50, while the count text
    // still names all 120.
    struct Case {
        int count;
        int collapsed, expanded;
        bool toggle;
        qint64 showLast;
    } cases[] = {{0, 0, 0, false, 0}, {5, 5, 5, false, 5}, {6, 5, 6, true, 6}, {120, 5, 50, true, 50}};
    for (const Case& c : cases) {
        // A new scene for each case, since the expanded state would otherwise carry over.
        LogScene s;
        s.log.setEntries(entries(c.count));
        RequestLogSection section(&s.log);
        EXPECT_EQ(section.empty(), c.count == 0);
        EXPECT_EQ(section.countText(), trFormat("privacy.requests_count", qint64(c.count)));
        EXPECT_EQ(section.rows().size(), c.collapsed) << c.count;
        EXPECT_EQ(section.showToggle(), c.toggle) << c.count;
        EXPECT_EQ(section.toggleText(), trFormat("privacy.show_last_n", c.showLast));
        // Expanding works without a visible toggle too: with 0 or 5 entries the rows stay as they
        // are, but the button's text still switches.
        section.toggleExpanded();
        EXPECT_EQ(section.rows().size(), c.expanded) << c.count;
        EXPECT_EQ(section.toggleText(), tr("privacy.show_fewer"));
        EXPECT_EQ(section.countText(), trFormat("privacy.requests_count", qint64(c.count)));
    }
}

TEST(RequestLogSectionTest, RowsAreNewestFirstWithTheirTexts)
{
    LogScene s;
    s.log.setEntries(entries(2));
    RequestLogSection section(&s.log);
    const QVariantMap first = section.rows().at(0).toMap();
    EXPECT_EQ(first.value(QStringLiteral("action")).toString(), QStringLiteral("reply 0"));
    // Rows use the short form of the token counts; the detail sheet spells them out, as the last
    // test shows.
    EXPECT_EQ(first.value(QStringLiteral("tokens")).toString(), QStringLiteral("120→40 tok"));
    EXPECT_EQ(first.value(QStringLiteral("kind")).toString(), QStringLiteral("openai"));
}

TEST(RequestLogSectionTest, UnknownProviderGetsClaudesLogo)
{
    // A known name maps to itself; an unknown or a null one falls back to claude, so a row has a
    // logo in either case.
    const std::pair<QString, QString> cases[] = {{QStringLiteral("gemini"), QStringLiteral("gemini")},
                                                 {QStringLiteral("mystery"), QStringLiteral("claude")},
                                                 {QString(), QStringLiteral("claude")},
                                                 {QStringLiteral("Claude"), QStringLiteral("claude")}};
    for (const auto& [provider, kind] : cases)
        EXPECT_EQ(RequestLogSection::logoKind(provider), kind) << provider.toStdString();
}

TEST(RequestLogSectionTest, DetailKeepsItsCopyThroughAWipeAndClosingClearsIt)
{
    LogScene s;
    QList<RequestLogEntry> list = entries(3);
    // 240 characters and an ellipsis, the shape of a preview already cut short: the detail must
    // hand it on unchanged.
    list[1].promptPreview = QString(240, QLatin1Char('p')) + QStringLiteral("…");
    s.log.setEntries(list);
    RequestLogSection section(&s.log);
    // There are three entries, so index 7 is out of range and must leave nothing selected.
    section.select(7);
    EXPECT_FALSE(section.hasSelection());
    section.select(1);
    ASSERT_TRUE(section.hasSelection());
    // After the wipe no entry is left to look up. The detail still has its texts because selecting
    // copied the entry; a kept index would point into an empty list.
    s.log.setEntries({});
    EXPECT_TRUE(section.rows().isEmpty());
    const QVariantMap selected = section.selected();
    EXPECT_EQ(selected.value(QStringLiteral("prompt")).toString(), list[1].promptPreview);
    EXPECT_EQ(selected.value(QStringLiteral("answer")).toString(), QStringLiteral("answer 1"));
    EXPECT_EQ(selected.value(QStringLiteral("tokens")).toString(), QStringLiteral("120 → 40 tokens"));
    section.clearSelection();
    EXPECT_FALSE(section.hasSelection());
}

} // namespace
