// Reading the selected message: sender splitting, the identity key, the metadata record
// (escaped fields, exact field count), the body fetch and its cache.
#include "mail/BodyCache.h"
#include "mail/ScriptRunner.h"
#include "mail/SelectedMessage.h"

#include "MailTestSupport.h"
#include "ScriptedMailTest.h"
#include "TempDir.h"
#include "foundation/Localization.h"
#include "platform/scripthost/FakeScriptHost.h"
#include "platform/workspace/FakeWorkspace.h"

#include <gtest/gtest.h>

#include <future>

using namespace quorvane;
using namespace quorvane::test;
using Behaviour = FakeScriptHost::Behaviour;

namespace {

// Feeds the selected-message code fixed answers and checks what it makes of them. The plain tests
// call the parsers and the cache directly, while the BridgeRig tests send scripts through a real
// runner to a scripted host. The two sides meet in the cache key: the key built from a captured
// MailMessageRef has to equal the one parsed from an identity answer, or a body stored under one
// would not be found under the other. The body cache is shared by the whole process, so the rig
// empties it around each test.
const QString F = MailBridge::separator;
// Starts an escape inside a field. Followed by the letter F it stands for the field separator, by
// R for the record separator and by E for itself.
const QString E = MailBridge::escapeMarker;
// Stands between the account, mailbox, library number and message id in the expected cache keys.
const QChar U(0x1F);

// The bridge over a scripted mail program, installed for one test.
class BridgeRig : public ScriptedMailTest {
protected:
    // The cache is emptied here as well as in TearDown, because a body left by other code in the
    // process would answer a fetch before the scripted host is asked.
    void SetUp() override
    {
        ScriptedMailTest::SetUp();
        BodyCache::shared().clear();
    }
    // The cache is emptied last, after the base class has put the previous runner back, so bodies
    // stored by this test do not reach the next one.
    void TearDown() override
    {
        ScriptedMailTest::TearDown();
        BodyCache::shared().clear();
    }
    // Synchronous operations block; run them off the main thread.
    template <typename Fn>
    static auto offMain(Fn fn)
    {
        // The async policy forces a separate thread; a deferred call would run fn inside get() on
        // the calling thread. get() blocks until fn is done and rethrows its exception here, so fn
        // must not depend on the caller's event loop.
        return std::async(std::launch::async, fn).get();
    }
};

// A message with all the parts of a cache key, which comes out as ACC-1, INBOX, 42 and the id.
// Tests change one field to get another case; a new libraryID, for example, gives a key with no
// cached body behind it.
MailMessageRef captured()
{
    MailMessageRef m;
    m.id = QStringLiteral("inv-4471@supplier.example");
    m.subject = QStringLiteral("Invoice 4471");
    m.sender = QStringLiteral("Northwind Accounts <accounts@supplier.example>");
    m.senderAddress = QStringLiteral("accounts@supplier.example");
    m.account = QStringLiteral("Northwind");
    m.accountID = QStringLiteral("ACC-1");
    m.mailboxName = QStringLiteral("INBOX");
    m.libraryID = 42;
    return m;
}

} // namespace

TEST(SelectedMessage, SplitsSenders)
{
    struct Case {
        QString sender;
        QString address;
        QString name;
    };
    // The address is the text from the first < to the last >, so "<a@b> <c@d>" gives "a@b> <c@d".
    // If the last > comes before the first <, the whole text is the address and the name is empty.
    // The name loses its outer spaces and quotes, but spaces inside the brackets stay. A sender
    // without brackets loses spaces and tabs at its ends, not a line feed.
    const Case cases[] = {
        {QStringLiteral("Ann Lee <ann@example.com>"), QStringLiteral("ann@example.com"), QStringLiteral("Ann Lee")},
        {QStringLiteral("\"Lee, Ann\" <ann@example.com>"), QStringLiteral("ann@example.com"), QStringLiteral("Lee, Ann")},
        {QStringLiteral(" \t ann@example.com  "), QStringLiteral("ann@example.com"), QString()},
        {QStringLiteral("x > y < z"), QStringLiteral("x > y < z"), QString()},
        {QStringLiteral("<a@b> <c@d>"), QStringLiteral("a@b> <c@d"), QString()},
        {QStringLiteral("Ann < spaced@x >"), QStringLiteral(" spaced@x "), QStringLiteral("Ann")},
        {QStringLiteral("ann@example.com\n"), QStringLiteral("ann@example.com\n"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender.toStdString());
        EXPECT_EQ(MailBridge::splitSender(c.sender), (MailBridge::SenderParts{c.address, c.name}));
    }
}

TEST(SelectedMessage, UnescapesFields)
{
    // A marker at the very end has no letter after it and stays as it is, so a field that was cut
    // short loses no text.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("a") + E + QStringLiteral("Fb"), QStringLiteral("a") + F + QStringLiteral("b")},
        {E + QStringLiteral("E") + E + QStringLiteral("R"), E + MailBridge::recordSep},
        {E + QStringLiteral("x"), E + QStringLiteral("x")}, // unknown letter: marker and letter stay
        {QStringLiteral("end") + E, QStringLiteral("end") + E},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(MailBridge::unescapeField(in), out) << in.toStdString();
}

TEST(SelectedMessage, IdentityKeysFromAnswers)
{
    // The five fields are id, account ID, account name, mailbox and library number. The key takes
    // the account ID, or the name when the ID is empty, and the number in plain form: 0042 becomes
    // 42 and +7 becomes 7. An empty mailbox or a number that is empty, has letters or overflows 64
    // bits falls back to "rfc:" and the id. With a field count other than five, the whole answer
    // follows "rfc:". A blank answer gives no key.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral(" \n"), std::nullopt},
        {QStringLiteral("m@x") + F + QStringLiteral("ACC") + F + QStringLiteral("Work") + F + QStringLiteral("INBOX") + F + QStringLiteral("0042\n"),
         QStringLiteral("ACC") + QString(U) + QStringLiteral("INBOX") + U + QStringLiteral("42") + U + QStringLiteral("m@x")},
        {QStringLiteral("m@x") + F + QStringLiteral("") + F + QStringLiteral("Work") + F + QStringLiteral("INBOX") + F + QStringLiteral("+7"), QStringLiteral("Work") + QString(U) + QStringLiteral("INBOX") + U + QStringLiteral("7") + U + QStringLiteral("m@x")},
        {QStringLiteral("m@x") + F + QStringLiteral("ACC") + F + QStringLiteral("Work") + F + QStringLiteral("") + F + QStringLiteral("7"), QStringLiteral("rfc:m@x")},
        {QStringLiteral("m@x") + F + QStringLiteral("ACC") + F + QStringLiteral("Work") + F + QStringLiteral("INBOX") + F + QStringLiteral(""), QStringLiteral("rfc:m@x")},
        {QStringLiteral("m@x") + F + QStringLiteral("ACC") + F + QStringLiteral("Work") + F + QStringLiteral("INBOX") + F + QStringLiteral("7a"), QStringLiteral("rfc:m@x")},
        {QStringLiteral("m@x") + F + QStringLiteral("ACC") + F + QStringLiteral("Work") + F + QStringLiteral("INBOX") + F + QStringLiteral("99999999999999999999"), QStringLiteral("rfc:m@x")},
        {QStringLiteral("") + F + QStringLiteral("") + F + QStringLiteral("") + F + QStringLiteral("") + F + QStringLiteral(""), QStringLiteral("rfc:")},
        {QStringLiteral("m@x") + F + QStringLiteral("ACC"), QStringLiteral("rfc:m@x") + F + QStringLiteral("ACC")},
        // An escaped marker inside a value keeps the fields where they are.
        {QStringLiteral("m") + E + QStringLiteral("F@x") + F + QStringLiteral("ACC") + F + QStringLiteral("Work") + F + QStringLiteral("IN") + E + QStringLiteral("FBOX") + F + QStringLiteral("3"),
         QStringLiteral("ACC") + QString(U) + QStringLiteral("IN") + F + QStringLiteral("BOX") + U + QStringLiteral("3") + U + QStringLiteral("m") + F + QStringLiteral("@x")},
        // An unescaped marker (six parts) is not read as a locator.
        {QStringLiteral("m") + F + QStringLiteral("@x") + F + QStringLiteral("ACC") + F + QStringLiteral("Work") + F + QStringLiteral("INBOX") + F + QStringLiteral("3"),
         QStringLiteral("rfc:m") + F + QStringLiteral("@x") + F + QStringLiteral("ACC") + F + QStringLiteral("Work") + F + QStringLiteral("INBOX") + F + QStringLiteral("3")},
    };
    for (const auto& [answer, key] : cases) {
        SCOPED_TRACE(answer.toStdString());
        EXPECT_EQ(MailBridge::parseSelectedMessageIdentity(answer), key);
    }
}

TEST(SelectedMessage, CaptureKeyEqualsSelectionKey)
{
    // Both keys start with ACC-1. The name Northwind appears in the answer and in the message but
    // in neither key, because an account ID is present.
    const MailMessageRef m = captured();
    EXPECT_EQ(m.stableCacheIdentity(),
              MailBridge::parseSelectedMessageIdentity(m.id + F + QStringLiteral("ACC-1") + F + QStringLiteral("Northwind") + F + QStringLiteral("INBOX") + F + QStringLiteral("42")));

    struct Case {
        std::optional<qint64> library;
        std::optional<QString> accountID;
        std::optional<QString> account;
        std::optional<QString> mailbox;
        QString id;
        std::optional<QString> key;
    };
    // Unlike the parser, the message has no "rfc:" fallback: without a library number, an account
    // or a mailbox there is no key. An empty account ID counts as missing, so the name N takes its
    // place. A negative number and an empty id are accepted, and the last key therefore ends in
    // the bare delimiter.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("A"), QStringLiteral("N"), QStringLiteral("INBOX"), QStringLiteral("m"), std::nullopt},
        {5, QString(), QStringLiteral("N"), QStringLiteral("INBOX"), QStringLiteral("m"), QStringLiteral("N") + QString(U) + QStringLiteral("INBOX") + U + QStringLiteral("5") + U + QStringLiteral("m")},
        {5, std::nullopt, std::nullopt, QStringLiteral("INBOX"), QStringLiteral("m"), std::nullopt},
        {5, QStringLiteral("A"), std::nullopt, QString(), QStringLiteral("m"), std::nullopt},
        {-3, QStringLiteral("A"), std::nullopt, QStringLiteral("B"), QString(), QStringLiteral("A") + QString(U) + QStringLiteral("B") + U + QStringLiteral("-3") + U},
    };
    for (const Case& c : cases) {
        MailMessageRef r;
        r.libraryID = c.library;
        r.accountID = c.accountID;
        r.account = c.account;
        r.mailboxName = c.mailbox;
        r.id = c.id;
        EXPECT_EQ(r.stableCacheIdentity(), c.key);
    }
}

TEST(SelectedMessage, ReadsMetadataRecords)
{
    const QString subjectWithMarker = QStringLiteral("Re: a") + F + QStringLiteral("b");
    // The nine fields are id, subject, sender, recipients, date, account name, account ID, mailbox
    // and library number. The name comes before the ID here, while the identity answer has the ID
    // first; swapping them would give a different cache key.
    const QString answer = QStringLiteral("id@x") + F + QStringLiteral("Re: a") + E + QStringLiteral("Fb") + F + QStringLiteral("\"Ann\" <ann@x>") + F + QStringLiteral("b@x,c@y,") + F
        + QStringLiteral("Monday") + F + QStringLiteral("Work") + F + QStringLiteral("ACC") + F + QStringLiteral("INBOX") + F + QStringLiteral("12");
    const MailMessageRef m = MailBridge::parseSelectedMessageMetadata(answer);
    EXPECT_EQ(m.id, QStringLiteral("id@x"));
    EXPECT_EQ(m.subject, subjectWithMarker);
    EXPECT_EQ(m.sender, QStringLiteral("\"Ann\" <ann@x>"));
    EXPECT_EQ(m.senderAddress, QStringLiteral("ann@x"));
    // The list ends in a comma, and the empty piece after it is not a recipient.
    EXPECT_EQ(m.recipients, (QStringList{QStringLiteral("b@x"), QStringLiteral("c@y")}));
    EXPECT_EQ(m.dateSent, QStringLiteral("Monday"));
    EXPECT_EQ(m.account, QStringLiteral("Work"));
    EXPECT_EQ(m.accountID, QStringLiteral("ACC"));
    EXPECT_EQ(m.mailboxName, QStringLiteral("INBOX"));
    EXPECT_EQ(m.libraryID, 12);
    // The metadata answer holds no body, so the message must not pass for loaded; hydratedMessage
    // would then return it without fetching.
    EXPECT_FALSE(m.hasLoadedContent);

    // Still nine fields, with the last four empty, so the record is accepted.
    const MailMessageRef bare =
        MailBridge::parseSelectedMessageMetadata(QStringLiteral("id@x") + F + QStringLiteral("s") + F + QStringLiteral("a@x") + F + QStringLiteral("") + F + QStringLiteral("d") + F + F + F + F);
    EXPECT_TRUE(bare.recipients.isEmpty());
    // Empty fields must become absent values. An optional holding an empty string would count as
    // true here and fail the check.
    EXPECT_FALSE(bare.account || bare.accountID || bare.mailboxName || bare.libraryID);
    EXPECT_FALSE(bare.stableCacheIdentity());

    // This test has no fixture to install the translations, and the expected error text is looked
    // up on the next line.
    installTranslations();
    const QString invalid = qtTrId("error.mail_record_invalid");
    // An unescaped marker in the subject shifts the fields: refused, never misread.
    const QString shifted = QStringLiteral("id@x") + F + QStringLiteral("Re: a") + F + QStringLiteral("b") + F + QStringLiteral("ann@x") + F + F + QStringLiteral("d") + F + QStringLiteral("Work") + F + QStringLiteral("ACC")
        + F + QStringLiteral("INBOX") + F + QStringLiteral("12");
    // The two records have ten and two fields. Nine are required, so neither a surplus nor a
    // shortage is accepted.
    for (const QString& bad : {shifted, QStringLiteral("id@x") + F + QStringLiteral("s")}) {
        try {
            MailBridge::parseSelectedMessageMetadata(bad);
            ADD_FAILURE() << "accepted " << bad.toStdString();
        } catch (const MailBridgeError& e) {
            EXPECT_EQ(e, MailBridgeError::scriptError(invalid));
        }
    }
    // Only the error type is checked for an empty answer here; the test through the runner pins it
    // to noSelection.
    EXPECT_THROW(MailBridge::parseSelectedMessageMetadata(QString()), MailBridgeError);
}

TEST(SelectedMessage, BodyCacheKeepsWithinItsLimits)
{
    // Room for three entries and 10 bytes of text. Values are counted in UTF-8 and keys are not
    // counted: 4 + 4 + 2 makes exactly 10, which still fits. Adding d makes four entries and 11
    // bytes, so the entry unused for longest goes. That is b, because a was read in between.
    BodyCache cache(3, 10);
    cache.insert(QStringLiteral("a"), QStringLiteral("1234"));
    cache.insert(QStringLiteral("b"), QStringLiteral("1234"));
    ASSERT_TRUE(cache.value(QStringLiteral("a"))); // a is now the most recent
    cache.insert(QStringLiteral("c"), QStringLiteral("é")); // 2 bytes: 10 in all
    EXPECT_EQ(cache.totalCost(), 10);
    cache.insert(QStringLiteral("d"), QStringLiteral("x")); // over both limits: b goes
    EXPECT_FALSE(cache.value(QStringLiteral("b")));
    EXPECT_TRUE(cache.value(QStringLiteral("a")));
    // Inserting under an existing key replaces the value, so a later read must not return 1234.
    cache.insert(QStringLiteral("a"), QStringLiteral("new"));
    EXPECT_EQ(cache.value(QStringLiteral("a")), QStringLiteral("new"));
    // 11 bytes are more than the whole cache may hold, so the value is refused. The check on c,
    // which is the next entry to go, shows that no room was made for it first.
    cache.insert(QStringLiteral("huge"), QString(11, u'x'));
    EXPECT_FALSE(cache.value(QStringLiteral("huge")));
    EXPECT_TRUE(cache.value(QStringLiteral("c")));
}

TEST_F(BridgeRig, MetadataAndIdentityThroughTheRunner)
{
    // An empty answer means that nothing is selected. For the metadata this is an error; for the
    // identity further down it is just the absence of a key.
    host->setBehaviour(QStringLiteral("selectedMessageMetadata"), Behaviour::answer(QString()));
    const RunResult none = offMain([] {
        return runCatching([]() -> QString { return MailBridge::selectedMessageMetadata().id; });
    });
    ASSERT_TRUE(none.error);
    EXPECT_EQ(*none.error, MailBridgeError::noSelection());

    host->setBehaviour(QStringLiteral("selectedMessageIdentity"), Behaviour::answer(QString()));
    EXPECT_FALSE(offMain([] { return MailBridge::selectedMessageIdentity(); }));

    // Both the definition and a call are checked, since a call without its handler would fail only
    // when the script runs. The word "my" sends the call to the script's own handler even inside a
    // tell block.
    const QString script = MailBridge::selectedMessageMetadataScript().source;
    EXPECT_TRUE(script.contains(QStringLiteral("on quorvaneEscapeField(sourceText)")));
    EXPECT_TRUE(script.contains(QStringLiteral("my quorvaneEscapeField(sub)")));
}

TEST_F(BridgeRig, FetchesBodiesOnceAndFailsClosed)
{
    const MailMessageRef m = captured();
    // The body contains the field separator and ends in a line feed, and both have to survive. So
    // the answer is cut at its first separator and the rest is taken untrimmed.
    const QString body = QStringLiteral("Dear team,\nsee ") + F + QStringLiteral(" here\n");
    host->setBehaviour(QStringLiteral("hydrateMessage"), Behaviour::answer(m.id + F + body));
    const MailMessageRef first = offMain([m] { return MailBridge::hydratedMessage(m); });
    const MailMessageRef second = offMain([m] { return MailBridge::hydratedMessage(m); });
    EXPECT_EQ(first.content, body);
    EXPECT_TRUE(first.hasLoadedContent);
    EXPECT_EQ(second, first);
    // One script for two calls: the second message got its body from the cache.
    EXPECT_EQ(host->executedFamilies(), QStringList{QStringLiteral("hydrateMessage")});

    // The request carries every captured value as a parameter.
    const auto params = host->executed().first().params;
    EXPECT_EQ(params.at("libraryId"), 42);
    EXPECT_EQ(params.at("mailbox"), "INBOX");
    EXPECT_EQ(params.at("sender"), m.sender.toStdString());

    // Already loaded: nothing runs, the body is cached.
    MailMessageRef loaded = captured();
    // Gives this message a key of its own; under 42 the body fetched above would already be
    // cached.
    loaded.libraryID = 43;
    loaded.content = QStringLiteral("known");
    loaded.hasLoadedContent = true;
    EXPECT_EQ(offMain([loaded] { return MailBridge::hydratedMessage(loaded); }), loaded);
    EXPECT_EQ(BodyCache::shared().value(*loaded.stableCacheIdentity()), QStringLiteral("known"));
    EXPECT_EQ(host->executed().size(), 1);

    const QString lost = qtTrId("panel.error.lost_context");
    // None of these answers shows that a body belongs to the requested message: two status words,
    // nothing, an id without a body and a body under another id. They end in the same error.
    for (const QString& answer : {QStringLiteral("not_found"), QStringLiteral("identity_mismatch"), QString(),
                                  m.id, QStringLiteral("other@x") + F + QStringLiteral("body")}) {
        SCOPED_TRACE(answer.toStdString());
        host->setBehaviour(QStringLiteral("hydrateMessage"), Behaviour::answer(answer));
        MailMessageRef fresh = captured();
        // No body is cached under 99, so the fetch gets as far as the host. With 42 the cached
        // body would be returned and the answer never read. Failures are not cached, so the same
        // number serves all five rounds.
        fresh.libraryID = 99;
        const RunResult r = offMain([fresh] {
            return runCatching([fresh] { return MailBridge::hydratedMessage(fresh).content; });
        });
        ASSERT_TRUE(r.error);
        EXPECT_EQ(*r.error, MailBridgeError::scriptError(lost));
        EXPECT_FALSE(BodyCache::shared().value(*fresh.stableCacheIdentity()));
    }

    MailMessageRef anonymous = captured();
    // An answer is matched against the id, so a message without one cannot be verified. It fails
    // with noSelection, not with the lost-context error used above.
    anonymous.id.clear();
    const RunResult noId = offMain([anonymous] {
        return runCatching([anonymous] { return MailBridge::hydratedMessage(anonymous).content; });
    });
    ASSERT_TRUE(noId.error);
    EXPECT_EQ(*noId.error, MailBridgeError::noSelection());
}

TEST_F(BridgeRig, BodyWithoutLibraryIdIsBoundToMetadataAndNotCached)
{
    MailMessageRef m = captured();
    // Without the library number stableCacheIdentity has no key to give, which is what keeps the
    // body out of the cache.
    m.libraryID.reset();
    // Shows how a captured value is spliced into the source: quotes are escaped, and the line feed
    // stays raw inside the literal.
    m.subject = QStringLiteral("two\nlines \"quoted\"");
    const MailScript script = MailBridge::hydrationScript(m);
    // -1 stands for the absent library number, both in the source and in the parameters.
    EXPECT_TRUE(script.source.contains(QStringLiteral("set L to -1")));
    EXPECT_TRUE(script.source.contains(QStringLiteral("set SUBJ to \"two\nlines \\\"quoted\\\"\"")));
    EXPECT_EQ(script.params.at("libraryId"), -1);

    host->setBehaviour(QStringLiteral("hydrateMessage"), Behaviour::answer(m.id + F + QStringLiteral("body")));
    // waitFor keeps the event loop running until the task ends, so the asynchronous variant needs
    // no second thread. The message is a by-value parameter because parameters are copied into the
    // coroutine and outlive its suspensions; captures would stay in the lambda object.
    const RunResult r = QCoro::waitFor([](MailMessageRef ref) -> QCoro::Task<RunResult> {
        RunResult result;
        try {
            MailMessageRef h = co_await MailBridge::hydratedMessageAsync(ref);
            result.answer = h.content;
        } catch (const MailBridgeError& e) {
            result.error = e;
        }
        co_return result;
    }(m));
    EXPECT_EQ(r.answer, QStringLiteral("body"));
    // SetUp emptied the cache, so zero means that the delivered body was not stored under some
    // substitute key.
    EXPECT_EQ(BodyCache::shared().count(), 0);
}
