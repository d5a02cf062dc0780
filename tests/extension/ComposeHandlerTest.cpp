/*
 * Follows a mail window from load to close and checks what reaches the shared store on the way. A
 * fake session plays the mail host's side; the extension turns it into a handler, and the handler
 * publishes metadata, creates the sidebar and clears up when the session ends. The assertions read
 * the in-memory suite and its write log from the fixture, so both the final content and the order
 * of writes are covered. One press is carried through to the fake workspace, where it ends as a
 * background launch.
 */
#include "ExtensionFixture.h"

#include "extension/ComposeExtension.h"
#include "extension/ComposeHostLauncher.h"
#include "extension/ComposeSidebarView.h"
#include "extension/SessionMetadata.h"
#include "platform/announcer/Announcer.h"
#include "platform/workspace/FakeWorkspace.h"

#include <QRegularExpression>
#include <QWidget>

using namespace quorvane;
using namespace quorvane::test;
using P = ComposeActionPhase;

namespace {

// The getters read public fields at the moment of the call, so a test can change the window
// between two calls and see whether the code under test reads it again. The defaults describe a
// reply with one recipient and an original message.
class FakeSession final : public mailhost::ComposeSession {
public:
    QString sessionID() const override { return id; }
    QString contextID() const override { return context; }
    QString kind() const override { return kindName; }
    QString subject() const override { return subjectText; }
    QString fromAddress() const override { return from; }
    QStringList toAddresses() const override { return to; }
    QStringList ccAddresses() const override { return cc; }
    QStringList bccAddresses() const override { return bcc; }
    std::optional<OriginalMessage> originalMessage() const override { return original; }

    // Lower case, while kSession is upper case: expectations against kSession hold only if the
    // identifier is converted before it is compared or becomes part of a key.
    QString id = kSession.toLower();
    QString context = QStringLiteral("c0ffee00-0000-4000-8000-000000000001");
    QString kindName = QStringLiteral("reply");
    QString subjectText = QStringLiteral("Re: Lunch");
    QString from = QStringLiteral("me@example.org");
    QStringList to{QStringLiteral("ann@example.org")};
    QStringList cc;
    QStringList bcc;
    // Optional because a message that answers nothing has no original; the metadata test resets it
    // for that case.
    std::optional<OriginalMessage> original = OriginalMessage{QStringLiteral("Lunch"), QStringLiteral("ann@example.org")};
};

class ComposeHandlerTest : public ::testing::Test, public ExtensionFixture {
protected:
    // Bundles what the extension needs around the fixture's own store client and workspace. Both
    // are shared pointers, so what the extension does is visible to the test through the same
    // objects.
    std::shared_ptr<ExtensionServices> services()
    {
        auto s = std::make_shared<ExtensionServices>();
        s->defaults = defaults;
        // Both lookups answer the same path, so a running assistant would count as belonging to
        // this installation. Whether a press launches it then depends on the process the fake
        // workspace reports, and these tests set none.
        s->launcher = std::make_shared<ComposeHostLauncher>(ComposeHostLauncher::Environment{
            defaults, workspace, [] { return std::optional<QString>(QStringLiteral("/opt/quorvane/bin/quorvane")); },
            [](qint64) { return std::optional<QString>(QStringLiteral("/opt/quorvane/bin/quorvane")); }});
        s->makeAnnouncer = [](QWidget*) { return std::make_unique<RecordingAnnouncer>(); };
        return s;
    }
    // Reads the suite directly instead of through the store client, so the check adds nothing to
    // the log. An absent key gives an empty optional, which is how a test sees that a window's
    // metadata was removed.
    std::optional<ComposeSessionMetadata> published(const QString& session = kSession)
    {
        const auto data = suite.data(ComposeBridgeKeys::sessionMetadata(session));
        if (!data)
            return std::nullopt;
        return decodeJson<ComposeSessionMetadata>(*data);
    }

    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
};

TEST_F(ComposeHandlerTest, MetadataIsReadFromTheLiveSession)
{
    FakeSession session;
    // Empty entries are dropped instead of being published: three recipients with an empty one in
    // the middle become two, and the bcc list with a single empty string becomes an empty list.
    session.to = {QStringLiteral("ann@example.org"), QString(), QStringLiteral("bob@example.org")};
    session.bcc = {QString()};
    ComposeSessionMetadata m = composeSessionMetadata(session, clock.now());
    EXPECT_EQ(m.version, 2);
    EXPECT_EQ(m.sessionID, kSession);
    EXPECT_EQ(m.contextID, session.context.toUpper());
    EXPECT_EQ(m.action, QStringLiteral("reply"));
    EXPECT_EQ(m.toAddresses, (QStringList{QStringLiteral("ann@example.org"), QStringLiteral("bob@example.org")}));
    EXPECT_TRUE(m.ccAddresses.isEmpty());
    EXPECT_TRUE(m.bccAddresses.isEmpty());
    EXPECT_EQ(m.originalSubject, QStringLiteral("Lunch"));
    EXPECT_EQ(m.capturedAt, clock.now());

    // A new message has no original; a sender without an address has none either.
    session.kindName = QStringLiteral("new");
    session.original.reset();
    session.from.clear();
    m = composeSessionMetadata(session, clock.now());
    EXPECT_EQ(m.action, QStringLiteral("new"));
    EXPECT_FALSE(m.originalSubject);
    EXPECT_FALSE(m.originalFromAddress);
    EXPECT_FALSE(m.fromAddress);

    // Accepted kinds pass through unchanged, like "reply" and "new" above.
    for (const char* kind : {"forward", "replyAll"}) {
        session.kindName = QString::fromLatin1(kind);
        EXPECT_EQ(composeSessionMetadata(session, clock.now()).action, session.kindName);
    }
    // The match is exact and respects case, so "Reply" is as unknown as an empty kind. An
    // unrecognised kind still yields metadata, with "unknown" as its action.
    for (const char* kind : {"redirect", "", "Reply"}) {
        session.kindName = QString::fromLatin1(kind);
        EXPECT_EQ(composeSessionMetadata(session, clock.now()).action, QStringLiteral("unknown")) << kind;
    }
    // Here the original exists but its sender is empty. The address must come out absent, not as
    // an empty string, so a reader has one way to test for it.
    session.original = mailhost::ComposeSession::OriginalMessage{QStringLiteral("Hi"), QString()};
    EXPECT_FALSE(composeSessionMetadata(session, clock.now()).originalFromAddress);
}

TEST_F(ComposeHandlerTest, PresenceIsNotedAtLoadAndForEveryHandler)
{
    ComposeExtension extension(services());
    EXPECT_EQ(suite.number(QStringLiteral("extensionLastSeen")), clock.now().toSecsSinceEpoch());
    // Moving the clock makes the second check meaningful: the number can match the new time only
    // if creating a handler wrote it again after the extension's constructor did.
    clock.advance(std::chrono::seconds(30));
    FakeSession session;
    const auto handler = extension.handlerForSession(session);
    EXPECT_EQ(handler->sessionID(), kSession);
    EXPECT_EQ(suite.number(QStringLiteral("extensionLastSeen")), clock.now().toSecsSinceEpoch());
    // Handlers are not cached per session. The first one is still held here, so its address cannot
    // be reused and the comparison really tells two objects apart.
    EXPECT_NE(extension.handlerForSession(session).get(), handler.get());
}

TEST_F(ComposeHandlerTest, TwoWindowsKeepTheirOwnKeysAndClosingOneRemovesItsDataOnly)
{
    ComposeExtension extension(services());
    FakeSession first;
    FakeSession second;
    second.id = kOtherSession;
    auto a = extension.handlerForSession(first);
    auto b = extension.handlerForSession(second);
    a->sessionDidBegin(first);
    b->sessionDidBegin(second);
    ASSERT_TRUE(published(kSession));
    ASSERT_TRUE(published(kOtherSession));

    // Filing stores a request and a queued status. The status is then replaced by working while
    // the request stays, so closing the window has both kinds of data to remove.
    const auto working = defaults->requestComposeAction(QStringLiteral("improve"), kSession);
    storeStatus(status(P::working, working.requestID));
    const auto theirs = defaults->requestComposeAction(QStringLiteral("style"), kOtherSession);

    // The handler's own identifier counts, whatever session the host passes.
    a->sessionDidEnd(second);
    EXPECT_FALSE(published(kSession));
    // Idle is what a read gives when neither an envelope nor a plain phase is stored, so this
    // shows that both keys of the closed window are gone.
    EXPECT_EQ(defaults->composeActionStatus(kSession).phase, P::idle);
    EXPECT_EQ(requestKeys(), QStringList{QStringLiteral("composeRequest.") + theirs.requestID});
    EXPECT_TRUE(published(kOtherSession));
    EXPECT_EQ(defaults->composeActionStatus(kOtherSession).phase, P::queued);
}

TEST_F(ComposeHandlerTest, APressRepublishesTheWindowBeforeFiling)
{
    ComposeExtension extension(services());
    FakeSession session;
    auto handler = extension.handlerForSession(session);
    // Created without a parent, so the unique_ptr owns the widget. It is declared after the
    // session and the handler and is therefore destroyed before them, while they are still valid.
    std::unique_ptr<QWidget> sidebar(handler->createSidebar(session, nullptr));
    auto* view = qobject_cast<ComposeSidebarView*>(sidebar.get());
    ASSERT_TRUE(view);
    ASSERT_TRUE(published());

    // The recipient is added after the sidebar's metadata was published. Two recipients and the
    // later capture time below can therefore come only from the press reading the live session
    // again.
    session.to << QStringLiteral("carol@example.org");
    clock.advance(std::chrono::seconds(5));
    // Drops the writes made while the sidebar opened, so that index 0 is the first write of the
    // press.
    log.clear();
    view->model()->press(QStringLiteral("improve"));
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[0], QStringLiteral("set ") + ComposeBridgeKeys::sessionMetadata(kSession));
    // The request itself follows (after its status, which the claim must not precede).
    const qsizetype filed = log.indexOf(QRegularExpression(QStringLiteral("^set composeRequest\\..*")));
    // indexOf gives -1 when no request was written and 0 would put the request ahead of the
    // metadata, so a position above 0 rules out both.
    EXPECT_GT(filed, 0) << log.join(u',').toStdString();
    EXPECT_EQ(published()->toAddresses.size(), 2);
    EXPECT_EQ(published()->capturedAt, clock.now());
    // Nothing ran from this installation, so the assistant is being opened in the background.
    EXPECT_EQ(view->model()->status().phase, P::openingHost);
    ASSERT_EQ(workspace->opened().size(), 1);
    EXPECT_EQ(workspace->opened()[0].arguments, QStringList{QStringLiteral("--background")});
}

} // namespace
