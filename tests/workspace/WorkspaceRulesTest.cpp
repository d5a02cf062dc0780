// The workspace's pure rules: destinations and their parsing, where a new window goes, and the
// inbox-cleanup badge.
#include "foundation/Localization.h"
#include "shell/WindowNotifications.h"
#include "ui/Symbols.h"
#include "workspace/WorkspaceBadge.h"
#include "workspace/WorkspaceDestination.h"
#include "workspace/WorkspaceWindow.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using D = WorkspaceDestination;

TEST(WorkspaceDestinationTest, RawNamesLabelsAndSymbolsInSidebarOrder)
{
    // Written out rather than derived, as these names also form the translation IDs and the values
    // that focus requests carry. Renaming or moving one has to be a deliberate change here too.
    const QStringList raws = {"today", "voice", "waitingOn", "memory", "myActions", "inboxCleanup", "scratchpad", "activity"};
    // Fatal, because the loop uses one index for both lists. The casts bridge the unsigned size of
    // the array and Qt's signed one.
    ASSERT_EQ(qsizetype(allWorkspaceDestinations.size()), raws.size());
    for (size_t i = 0; i < allWorkspaceDestinations.size(); ++i) {
        const D destination = allWorkspaceDestinations[i];
        SCOPED_TRACE(raws[qsizetype(i)].toStdString());
        EXPECT_EQ(workspaceDestinationRaw(destination), raws[qsizetype(i)]);
        // Parsing must reverse the raw name, so a destination survives the trip through text.
        EXPECT_EQ(parseWorkspaceDestination(raws[qsizetype(i)]), destination);
        EXPECT_EQ(workspaceDestinationLabelId(destination), "workspace.nav." + raws[qsizetype(i)]);
        EXPECT_TRUE(symbolImage(workspaceDestinationSymbol(destination)).has_value())
            << "the shared symbol map draws " << workspaceDestinationSymbol(destination).toStdString();
    }
    EXPECT_EQ(defaultWorkspaceDestination, D::today);
    EXPECT_EQ(workspaceDestinationPageFile(D::waitingOn), QStringLiteral("WaitingOnPage.qml"));
    EXPECT_EQ(workspaceDestinationPageFile(D::today), QStringLiteral("TodayPage.qml"));
}

TEST(WorkspaceDestinationTest, FocusRequestsNameADestinationOnlyByTheExactRawString)
{
    const QString key = notifications::workspaceSectionKey;
    // Each case but the first two differs from a valid request in one way and must yield nothing.
    // The number and the list matter because QVariant converts freely: a list with a single string
    // turns into that string, so the value's type has to be checked before it is read as text.
    const struct {
        const char* name;
        QVariantMap userInfo;
        std::optional<D> expected;
    } cases[] = {
        {"exact", {{key, QStringLiteral("scratchpad")}}, D::scratchpad},
        {"exact, mixed case raw", {{key, QStringLiteral("inboxCleanup")}}, D::inboxCleanup},
        {"other letter case", {{key, QStringLiteral("Scratchpad")}}, std::nullopt},
        {"all lower", {{key, QStringLiteral("inboxcleanup")}}, std::nullopt},
        {"shortened", {{key, QStringLiteral("scratch")}}, std::nullopt},
        {"padded", {{key, QStringLiteral(" today")}}, std::nullopt},
        {"empty", {{key, QString()}}, std::nullopt},
        {"a number", {{key, 3}}, std::nullopt},
        {"a list holding the name", {{key, QStringList{QStringLiteral("today")}}}, std::nullopt},
        {"another key", {{QStringLiteral("object"), QStringLiteral("today")}}, std::nullopt},
        {"no user info", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workspaceDestinationFromUserInfo(c.userInfo), c.expected) << c.name;
}

TEST(WorkspaceWindowPlacementTest, ClampTable)
{
    const QSize content = WorkspaceWindow::contentSize;
    const QRect large(0, 0, 1920, 1080);
    // The placement keeps 12 pixels free on each side: 724 - 24 = 700 and 524 - 24 = 500, with the
    // corner at 100 + 12 = 112 and 50 + 12 = 62.
    const QRect small(100, 50, 724, 524); // 700 × 500 once inset
    const struct {
        const char* name;
        std::optional<QRect> own, primary, first;
        // On the large screen the 980 × 720 window is centred: (1920 - 980) / 2 = 470 and (1080 -
        // 720) / 2 = 180. On the narrow one only the width gives way, to 800 - 24 = 776, and the
        // minimum width follows it, since a minimum of 820 would force the window past the edge.
        // With no screen there is no geometry, just the usual minimum.
        WorkspaceWindowFrame expected;
    } cases[] = {
        {"no screen", {}, {}, {}, {{820, 620}, std::nullopt}},
        {"a large screen", large, {}, {}, {{820, 620}, QRect(470, 180, 980, 720)}},
        {"an area of 700 × 500", small, {}, {}, {{700, 500}, QRect(112, 62, 700, 500)}},
        {"the window's screen first", small, large, large, {{700, 500}, QRect(112, 62, 700, 500)}},
        {"else the primary screen", {}, large, small, {{820, 620}, QRect(470, 180, 980, 720)}},
        {"else the first screen", {}, {}, small, {{700, 500}, QRect(112, 62, 700, 500)}},
        {"only narrow", QRect(0, 0, 800, 1080), {}, {}, {{776, 620}, QRect(12, 180, 776, 720)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The screens are tried in this order: the window's own, the primary, then the first. The
        // cases give them different sizes, so taking the wrong one changes the result.
        const WorkspaceWindowFrame frame = clampToVisibleScreen(content, c.own, c.primary, c.first);
        EXPECT_EQ(frame.minimumSize, c.expected.minimumSize);
        EXPECT_EQ(frame.geometry, c.expected.geometry);
    }
}

TEST(WorkspaceBadgeTest, IndicatorTable)
{
    // Must come before the table, whose labels are translated while it is being built.
    installTranslations();
    using I = InboxResetRecoveryIndicator;
    const struct {
        I indicator;
        bool shown;
        QColor color;
        QString label;
    } cases[] = {
        {I::none, false, QColor(), QString()},
        {I::review, true, QColor(0xff, 0x95, 0x00), quorvane::tr("menu.inbox_reset_review_pending")},
        {I::verification, true, QColor(0xff, 0x3b, 0x30), quorvane::tr("menu.inbox_reset_verification_pending")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.indicator));
        const WorkspaceCleanupBadge badge = workspaceCleanupBadge(c.indicator);
        EXPECT_EQ(badge.shown, c.shown);
        EXPECT_EQ(badge.color, c.color);
        EXPECT_EQ(badge.accessibleName, c.label);
        if (c.shown) {
            // The comparison above cannot see a missing translation, as both sides would then hold
            // the same ID. This line catches it.
            EXPECT_FALSE(c.label.startsWith(QLatin1String("menu."))) << "a translated text, not its id";
        }
    }
}

} // namespace
} // namespace quorvane
