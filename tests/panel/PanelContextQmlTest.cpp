// The context rows on screen: every form of the chip, the sender details, the teaser, the
// empty state, the error row with each button and the graduation offer, pictured; the
// error texts stay plain and selectable.

#include "Artifacts.h"
#include "PanelFixture.h"
#include "QmlHarness.h"
#include "panel/PanelContext.h"
#include "ui/TovrelDesign.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace quorvane::test {
namespace {

// Puts a real PanelView into a QML scene. The members are destroyed in reverse order, so the
// harness goes before the view it was given by raw pointer, and the view goes before the model it
// was built on.
struct ContextScene : PanelFixture {
    std::unique_ptr<PanelViewModel> model;
    std::unique_ptr<PanelView> view;
    QmlHarness harness;
    InboxResetRecoveryIndicator indicator = InboxResetRecoveryIndicator::none;

    ContextScene()
    {
        registerDesignModule();
        // The reader is shared by the whole class and captures this scene. It goes in before the
        // view is built, and the destructor replaces it before any member is gone.
        PanelView::installRecoveryIndicatorReader([this] { return indicator; });
        settings->setPanelSimpleMode(false);
        model = makeModel(world);
        recordRefreshes(*model);
        PanelViewEnvironment env = viewEnvironment();
        // The profile fills in the count, both dates, the topics and the average length, so the
        // details alert has something to print for each of its five lines.
        env.context.senderInsight = [](QString address) -> QCoro::Task<SenderInsight> {
            SenderProfile profile{address};
            profile.totalSent = 4;
            profile.firstSeen = QDateTime(QDate(2025, 6, 2), QTime(9, 0), QTimeZone::utc());
            profile.lastSeen = QDateTime(QDate(2026, 2, 20), QTime(9, 0), QTimeZone::utc());
            profile.topics = {QStringLiteral("roadmap"), QStringLiteral("budget")};
            profile.avgUserReplyLength = 62.5;
            SenderInsight insight{profile, QStringLiteral("4 messages · neutral, medium")};
            co_return insight;
        };
        // Readiness is reported as good for whatever provider is asked about, so the error row's
        // button has to come from the recovery the test sets.
        env.context.readiness = [](AIProviderKind) { return ProviderReadinessState::ready(); };
        view = std::make_unique<PanelView>(*model, env);
        // Set before loading, because the bindings in the probe look up panelView while the scene
        // is being created.
        harness.setContextProperty(QStringLiteral("panelView"), view.get());
        // EXPECT rather than ASSERT, since a fatal assertion returns from the function and a
        // constructor cannot contain that return.
        EXPECT_TRUE(harness.load(QStringLiteral(QUORVANE_TEST_DATA_DIR "/qml/ContextProbe.qml"), {620, 330}));
    }
    ~ContextScene() { PanelView::installRecoveryIndicatorReader({}); }

    void picture(const QString& name)
    {
        // The message chip fades in.
        QQuickItem* chip = harness.findItem(QStringLiteral("contextChipMessage"));
        // Scenes without the message chip pass at once on the visibility test. Otherwise the grab
        // waits for full opacity, so that no picture catches the chip half faded.
        EXPECT_TRUE(testing::spinUntil([&] { return !chip->isVisible() || qFuzzyCompare(chip->opacity(), 1.0); }));
        EXPECT_TRUE(harness.grabToPng(testing::artifactPath(name)));
    }
};

// The sender text varies but the address stays the same. Without recipients the message offers no
// reply scope.
MailMessageRef shown(const QString& id, const QString& sender, QStringList recipients = {})
{
    MailMessageRef m = sampleMessage(id, QStringLiteral("Quarterly plan: numbers for the board"));
    m.sender = sender;
    m.senderAddress = QStringLiteral("ann@example.org");
    m.recipients = std::move(recipients);
    return m;
}

// One scene walks through the forms in sequence, so each step starts from the state the previous
// one left.
TEST(PanelContextQmlTest, EveryFormIsPicturedWithoutAWarning)
{
    ContextScene s;
    // Two recipients bring up the reply scope, and the stubbed count of 4 sent messages brings up
    // the history badge.
    s.model->setLiveMessage(shown(QStringLiteral("m1"), QStringLiteral("\"Ann Lee\" <ann@example.org>"),
                                  {QStringLiteral("me@example.org"), QStringLiteral("bo@example.org")}));
    ASSERT_TRUE(s.harness.findItem(QStringLiteral("replyScope"))->isVisible());
    ASSERT_TRUE(s.harness.findItem(QStringLiteral("historyBadge"))->isVisible());
    s.picture(QStringLiteral("ctx-chip-message.png"));

    // Pinning m1 and then making m2 live produces the difference that the drift warning reports.
    s.model->togglePin();
    s.model->setLiveMessage(shown(QStringLiteral("m2"), QStringLiteral("Bo <bo@example.org>")));
    ASSERT_TRUE(s.harness.findItem(QStringLiteral("driftWarning"))->isVisible());
    s.picture(QStringLiteral("ctx-chip-pinned-drift.png"));

    // Unpinned first, because a pinned message stays in context after the live one is cleared and
    // would keep the error row away.
    s.model->togglePin();
    s.model->setLiveMessage(std::nullopt);
    // The tags are there to tell plain text from rich text: a rich text item would swallow them
    // and show bold words.
    const QString raw = QStringLiteral("Mail refused the request: <b>not authorised</b> (-1743).");
    s.model->setContextError(raw);
    QQuickItem* error = s.harness.findItem(QStringLiteral("contextErrorText"));
    ASSERT_TRUE(error && error->isVisible());
    EXPECT_EQ(error->property("text").toString(), raw);
    EXPECT_EQ(error->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_TRUE(error->property("selectByMouse").toBool());
    s.picture(QStringLiteral("ctx-chip-error.png"));

    s.model->setContextError(std::nullopt);
    // Changing the variable alone shows nothing. The notification makes the view read the
    // indicator again, and the answer may come later, hence the wait.
    s.indicator = InboxResetRecoveryIndicator::review;
    s.center.post(inboxCleanupRecoveryDidChange);
    ASSERT_TRUE(testing::spinUntil([&] { return s.harness.findItem(QStringLiteral("cleanupEntry"))->isVisible(); }));
    s.picture(QStringLiteral("ctx-chip-no-email-recovery.png"));

    s.model->setCurrentAction(PanelAction::improveDraft);
    ASSERT_TRUE(s.harness.findItem(QStringLiteral("contextChipDraft"))->isVisible());
    s.picture(QStringLiteral("ctx-chip-draft.png"));
    // Warnings are collected across the whole walk, so this one check covers the forms shown
    // above.
    EXPECT_TRUE(s.harness.takeWarnings().isEmpty());
}

// Walks one scene through the remaining rows. Each part clears what the one before it set.
TEST(PanelContextQmlTest, SenderDetailsTeaserEmptyStateErrorRowAndOfferArePictured)
{
    ContextScene s;
    s.model->setLiveMessage(shown(QStringLiteral("m1"), QStringLiteral("\"Ann Lee\" <ann@example.org>")));
    s.view->context().showSenderInfo();
    ASSERT_EQ(s.alerts->shown.size(), 1);
    {
        // As the application's presenter shows it.
        const AlertSpec& alert = s.alerts->shown[0];
        QMessageBox box(QMessageBox::Information, QStringLiteral("Quorvane"), alert.messageText.value_or(QString()));
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(alert.informativeText);
        box.addButton(alert.buttons.value(0), QMessageBox::AcceptRole);
        box.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(box.grab().save(testing::artifactPath(QStringLiteral("ctx-sender-details.png"))));
        // Five lines joined by newlines contain four of them: count, first date, latest date,
        // topics and average length.
        EXPECT_EQ(alert.informativeText.count(u'\n'), 4);
    }
    ASSERT_TRUE(s.harness.findItem(QStringLiteral("inboxCleanupTeaser"))->isVisible());
    s.picture(QStringLiteral("ctx-teaser.png"));

    s.model->setLiveMessage(std::nullopt);
    ASSERT_TRUE(s.harness.findItem(QStringLiteral("inboxResetEmptyState"))->isVisible());
    s.picture(QStringLiteral("ctx-empty-state.png"));

    struct Case {
        const char* file;
        std::optional<PanelErrorRecovery> recovery;
        const char* error;
    };
    const Case cases[] = {
        {"ctx-error-row-copy.png", PanelErrorRecovery::copyResult, "Couldn't put the reply into Mail."},
        {"ctx-error-row-settings.png", PanelErrorRecovery::openProviderSettings, "The provider refused the key."},
        {"ctx-error-row-teach.png", PanelErrorRecovery::teachVoice, "Your voice isn't learned yet."},
    };
    for (const Case& c : cases) {
        // The recovery is set before the error, so the row already knows its button when the error
        // text makes it appear.
        s.model->setLastErrorRecovery(c.recovery);
        s.model->setLastError(QString::fromUtf8(c.error));
        QQuickItem* button = s.harness.findItem(QStringLiteral("errorRecovery"));
        ASSERT_TRUE(button && button->isVisible()) << c.file;
        EXPECT_EQ(s.harness.findItem(QStringLiteral("errorText"))->property("textFormat").toInt(), int(Qt::PlainText));
        s.picture(QString::fromLatin1(c.file));
    }

    // The error is cleared so that its row is not in the offer's picture. The offer also needs the
    // simple layout, and 5 is the lowest count that brings it.
    s.model->setLastError(std::nullopt);
    s.settings->setPanelSimpleMode(true);
    s.view->context().offerGraduationIfDue(5);
    QQuickItem* offer = s.harness.findItem(QStringLiteral("graduationOfferRow"));
    ASSERT_TRUE(offer->isVisible());
    // The offer fades in as well, and picture() waits just for the message chip, so its opacity is
    // awaited here.
    ASSERT_TRUE(testing::spinUntil([&] { return qFuzzyCompare(offer->opacity(), 1.0); }));
    s.picture(QStringLiteral("ctx-graduation.png"));
    EXPECT_TRUE(s.harness.takeWarnings().isEmpty());
}

} // namespace
} // namespace quorvane::test
