// A message read as a conversation: layers of quoted history, participants and their
// sides, and the briefing the reply prompts carry.
#include "drafting/ThreadContext.h"

#include "DraftingTestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

// Checks how ThreadContextBuilder::build turns a message and a user identity into layers,
// participants and a briefing text. Small factories build the input message and the expected
// values, and a table compares them field by field. Further tests fix one complete briefing, the
// wording for an external sender, the public mail domains that make no colleague, and the handling
// of lines that are costly to search. Most of them share this identity, whose two addresses lie in
// different domains.
const UserIdentity kAna{u"ana@northwind.example"_s, {u"ana@northwind.example"_s, u"ana.silva@example.org"_s},
                        u"Ana Silva"_s};

// Sets just the four fields these tests vary and leaves the rest of MailMessageRef at its
// defaults. The sender header and the bare address are separate inputs, so a case can give an
// address with no display name.
MailMessageRef message(QString sender, QString senderAddress, QStringList recipients, QString content)
{
    MailMessageRef m;
    m.sender = std::move(sender);
    m.senderAddress = std::move(senderAddress);
    m.recipients = std::move(recipients);
    m.content = std::move(content);
    return m;
}

// The attribution comes last here, unlike in ThreadLayer, so that it can default to nullopt: the
// layer at depth 0 is the message itself and has no "wrote:" line above it.
ThreadLayer layer(int depth, std::optional<QString> email, std::optional<QString> name, QString body,
                  std::optional<QString> attribution = std::nullopt)
{
    return ThreadLayer{depth, std::move(attribution), std::move(email), std::move(name), std::move(body)};
}

Participant participant(QString email, std::optional<QString> name, ParticipantRole role, int depth)
{
    return Participant{std::move(email), std::move(name), role, depth};
}

constexpr auto user = ParticipantRole::user;
constexpr auto colleague = ParticipantRole::colleague;
constexpr auto external = ParticipantRole::external;

// Layers and participants are compared as whole lists, so their order matters as well as their
// content. An empty sender also means that the briefing must have no sender section.
struct ContextCase {
    const char* name;
    MailMessageRef message;
    QList<ThreadLayer> layers;
    QList<Participant> participants;
    std::optional<QString> sender;
    QStringList directRecipients;
    QStringList briefingLines; // lines the briefing must hold
};

TEST(ThreadContext, BuildsLayersParticipantsAndSides)
{
    // The differing last character shows that the 200th character itself is still in the excerpt
    // and that the ellipsis is added after it.
    const QString twoHundred = QString(199, u'x') + u'y';
    // A layer's depth is the number of quote marks before its attribution plus one: an unquoted
    // "On Monday, ... wrote:" opens depth 1, and ">> On Tue, ... wrote:" opens depth 3. Later
    // lines stay in that layer whatever their own marks, so "> > shallow" joins the depth 3 body.
    // Addresses are expected in lower case. A participant keeps the smallest depth at which it was
    // seen, so a recipient who is also quoted stays at 0, and an address found only in body text
    // gets 99.
    const QList<ContextCase> cases = {
        {"no attribution: one layer with quote marks stripped",
         message(u"Bob Roe <bob@ext.com>"_s, u"bob@ext.com"_s, {u"ana@northwind.example"_s},
                 u"Hi Ana\n> earlier words\n>> older\nBye\n"_s),
         {layer(0, u"bob@ext.com"_s, u"Bob Roe"_s, u"Hi Ana\nearlier words\nolder\nBye"_s)},
         {participant(u"ana@northwind.example"_s, {}, user, 0), participant(u"bob@ext.com"_s, u"Bob Roe"_s, external, 0)},
         u"bob@ext.com"_s,
         {u"ana@northwind.example"_s},
         {u"SENDER of the email you are replying to: Bob Roe <bob@ext.com>"_s,
          u"  1. [0] from bob@ext.com (external): \"Hi Ana earlier words older Bye\""_s,
          u"INTERNAL COLLEAGUES on this thread: (none — every other party is external)"_s}},
        {"attribution first: layer 0 empty",
         message(u"Carl <carl@northwind.example>"_s, u"carl@northwind.example"_s, {}, 
                 u"On Monday, Dee Lo <dee@ext.com> wrote:\n> Price is 10.\n"_s),
         {layer(0, u"carl@northwind.example"_s, u"Carl"_s, u""_s),
          layer(1, u"dee@ext.com"_s, u"Dee Lo"_s, u"Price is 10."_s, u"On Monday, Dee Lo <dee@ext.com> wrote:"_s)},
         {participant(u"carl@northwind.example"_s, u"Carl"_s, colleague, 0),
          participant(u"dee@ext.com"_s, u"Dee Lo"_s, external, 1)},
         u"carl@northwind.example"_s,
         {},
         {u"→ The sender is YOUR COLLEAGUE. Treat this as an internal conversation. The reply should normally go to "
          u"this colleague only, in an internal/professional tone, and should address whatever question or matter "
          u"they raised — do NOT respond as if you were addressing the external counter-parties, even if their "
          u"messages appear quoted below in the thread."_s,
          u"  2. [1] from dee@ext.com (external): \"Price is 10.\""_s}},
        {"attribution quoted twice opens depth 3; quoted lines stay with the earlier layer",
         message(u""_s, u"bob@ext.com"_s, {}, u"Top\n>> On Tue, Eve <EVE@ext.com> wrote:\n>>> deep\n> > shallow"_s),
         {layer(0, u"bob@ext.com"_s, {}, u"Top"_s),
          layer(3, u"eve@ext.com"_s, u"Eve"_s, u"deep\nshallow"_s, u"On Tue, Eve <EVE@ext.com> wrote:"_s)},
         {participant(u"bob@ext.com"_s, {}, external, 0), participant(u"eve@ext.com"_s, u"Eve"_s, external, 3)},
         u"bob@ext.com"_s,
         {},
         {}},
        {"attribution without address: name only, unknown sender in the briefing",
         message(u"bob@ext.com"_s, u"bob@ext.com"_s, {}, u"Sure\nOn Monday, Carl Diaz wrote:\nold"_s),
         {layer(0, u"bob@ext.com"_s, {}, u"Sure"_s),
          layer(1, {}, u"Carl Diaz"_s, u"old"_s, u"On Monday, Carl Diaz wrote:"_s)},
         {participant(u"bob@ext.com"_s, {}, external, 0)},
         u"bob@ext.com"_s,
         {},
         {u"  2. [1] from (unknown) (?): \"old\""_s}},
        {"To recipient quoted later keeps depth 0; body-only address gets 99",
         message(u"Bob <bob@ext.com>"_s, u"bob@ext.com"_s, {u"fay@ext.com"_s, u"nobody@"_s},
                 u"Ask zed@other.org.\nOn Mon, Fay <fay@ext.com> wrote:\n> hi"_s),
         {layer(0, u"bob@ext.com"_s, u"Bob"_s, u"Ask zed@other.org."_s),
          layer(1, u"fay@ext.com"_s, u"Fay"_s, u"hi"_s, u"On Mon, Fay <fay@ext.com> wrote:"_s)},
         {participant(u"bob@ext.com"_s, u"Bob"_s, external, 0), participant(u"fay@ext.com"_s, u"Fay"_s, external, 0),
          participant(u"zed@other.org"_s, {}, external, 99)},
         u"bob@ext.com"_s,
         {u"fay@ext.com"_s},
         {u"  - Fay <fay@ext.com>"_s}},
        {"colleagues after the user, ascending, before externals; upper-case sender matches",
         message(u"Zoe <ZOE@Northwind.example>"_s, u"ZOE@Northwind.example"_s,
                 {u"x@ext.com"_s, u"ana.silva@example.org"_s, u"amy@northwind.example"_s}, u"Thoughts?"_s),
         {layer(0, u"zoe@northwind.example"_s, u"Zoe"_s, u"Thoughts?"_s)},
         {participant(u"ana.silva@example.org"_s, {}, user, 0), participant(u"amy@northwind.example"_s, {}, colleague, 0),
          participant(u"zoe@northwind.example"_s, u"Zoe"_s, colleague, 0), participant(u"x@ext.com"_s, {}, external, 0)},
         u"zoe@northwind.example"_s,
         {u"x@ext.com"_s, u"ana.silva@example.org"_s, u"amy@northwind.example"_s},
         {u"INTERNAL COLLEAGUES on this thread (same domain as you):\n  - amy@northwind.example\n  - Zoe "
          u"<zoe@northwind.example>\nEXTERNAL COUNTER-PARTIES on this thread:\n  - x@ext.com"_s}},
        {"sender failing the address test: no sender section, layer 0 labelled ?",
         message(u"Mailer"_s, u"mailer-daemon"_s, {}, u"Undeliverable"_s),
         {layer(0, u"mailer-daemon"_s, {}, u"Undeliverable"_s)},
         {},
         {},
         {},
         {u"  1. [0] from mailer-daemon (?): \"Undeliverable\""_s, u"EXTERNAL COUNTER-PARTIES: (none)"_s}},
        {"excerpt of exactly 200 characters gets the ellipsis",
         message(u""_s, u"bob@ext.com"_s, {}, twoHundred),
         {layer(0, u"bob@ext.com"_s, {}, twoHundred)},
         {participant(u"bob@ext.com"_s, {}, external, 0)},
         u"bob@ext.com"_s,
         {},
         {u"  1. [0] from bob@ext.com (external): \""_s + twoHundred + QChar(0x2026) + u'"'}},
        {"excerpt of 199 characters has none",
         message(u""_s, u"bob@ext.com"_s, {}, twoHundred.left(199)),
         {layer(0, u"bob@ext.com"_s, {}, twoHundred.left(199))},
         {participant(u"bob@ext.com"_s, {}, external, 0)},
         u"bob@ext.com"_s,
         {},
         {u"  1. [0] from bob@ext.com (external): \""_s + twoHundred.left(199) + u'"'}},
    };
    // The whole table runs even after a failure, because the checks below are EXPECT and the trace
    // names the case.
    for (const ContextCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Sides follow from kAna: either of her addresses counts as the user, and
        // northwind.example, the domain of the first one, makes a colleague.
        const ThreadContext context = ThreadContextBuilder::build(c.message, kAna);
        EXPECT_EQ(context.layers, c.layers);
        // The expected order is the user, then colleagues, then externals. In the colleague case
        // amy comes before zoe although zoe is the sender, so being the sender gives no
        // precedence.
        EXPECT_EQ(context.participants, c.participants);
        // A sender that is not a usable address, such as mailer-daemon, gives no participant at
        // all, so the optional has to be tested before its email is read.
        EXPECT_EQ(context.senderOfCurrentMessage ? std::optional(context.senderOfCurrentMessage->email) : std::nullopt,
                  c.sender);
        // Direct recipients keep the order of the message's recipient list, unlike the
        // participants, and a malformed entry such as "nobody@" is left out.
        QStringList direct;
        for (const Participant& p : context.directRecipients)
            direct << p.email;
        EXPECT_EQ(direct, c.directRecipients);
        const QString briefing = context.briefing();
        // The leading line break ties the match to the start of a line, so the same words inside
        // an excerpt or a guideline would not count as the section.
        EXPECT_EQ(briefing.contains(u"\nSENDER of the email"_s), c.sender.has_value());
        // Each entry need only occur somewhere in the briefing. An entry may itself span several
        // lines, which also fixes the order of the lines inside it.
        for (const QString& line : c.briefingLines)
            EXPECT_TRUE(briefing.contains(line)) << line.toStdString() << "\nnot in\n" << briefing.toStdString();
    }
}

TEST(ThreadContext, BriefingOfAThread)
{
    const MailMessageRef m = message(
        u"\"Carl Diaz\" <carl@northwind.example>"_s, u"carl@northwind.example"_s,
        {u"ana@northwind.example"_s},
        u"Ana, can we accept their terms?\n\nOn Mon, Mar 2, 2026, Dee Lo <dee@acme.test> wrote:\n> Our final offer "
        u"is 40 units.\n> Copy to legal@acme.test\n>\n> > On Sun, Ana Silva <ana@northwind.example> wrote:\n> > We "
        u"need 50.\n"_s);
    // In the thread list the first number counts layers and the bracket gives the depth, so the
    // third entry is [3] with no entry at depth 2. An excerpt joins the body's lines with spaces.
    // The name "Mar 2, 2026, Dee Lo" is everything between "On Mon, " and the address, date
    // included. Ana appears in the thread list but not among the colleagues.
    const QString expected =
        u"=== CONTEXT BRIEFING ===\n"
        u"YOU are drafting on behalf of: ana@northwind.example (Ana Silva)\n"
        u"YOU represent the organization: northwind.example\n"
        u"YOUR other addresses: ana.silva@example.org\n"
        u"\n"
        u"INTERNAL COLLEAGUES on this thread (same domain as you):\n"
        u"  - Carl Diaz <carl@northwind.example>\n"
        u"EXTERNAL COUNTER-PARTIES on this thread:\n"
        u"  - Mar 2, 2026, Dee Lo <dee@acme.test>\n"
        u"  - legal@acme.test\n"
        u"\n"
        u"SENDER of the email you are replying to: Carl Diaz <carl@northwind.example>\n"
        u"→ The sender is YOUR COLLEAGUE. Treat this as an internal conversation. The reply should normally go to "
        u"this colleague only, in an internal/professional tone, and should address whatever question or matter "
        u"they raised — do NOT respond as if you were addressing the external counter-parties, even if their "
        u"messages appear quoted below in the thread.\n"
        u"\n"
        u"THREAD STRUCTURE (newest first; quoted depth in [brackets]):\n"
        u"  1. [0] from carl@northwind.example (colleague): \"Ana, can we accept their terms?\"\n"
        u"  2. [1] from dee@acme.test (external): \"Our final offer is 40 units. Copy to legal@acme.test\"\n"
        u"  3. [3] from ana@northwind.example (user): \"We need 50.\"\n"
        u"\n"
        u"REPLY GUIDELINES:\n"
        u"- Reply on behalf of YOU (ana@northwind.example).\n"
        u"- Mirror the sender's register (formal vs. casual) and language.\n"
        u"- If a colleague is asking your view, give your view directly — don't echo external positions back at "
        u"them.\n"
        u"- Don't invent facts. If you don't know something, say so or ask.\n"
        u"- Distinguish what the EXTERNAL party said from what your COLLEAGUE wrote about it; the colleague's "
        u"framing of the issue matters more than the externals' raw words when answering them.\n"
        u"- If the thread shows the same question coming back repeatedly, address why it's recurring rather than "
        u"restating prior answers.\n"
        u"=== END CONTEXT BRIEFING ==="_s;
    // The comparison is exact, so a change to any wording, blank line or section order in the
    // briefing has to be made here too.
    EXPECT_EQ(ThreadContextBuilder::build(m, kAna).briefing(), expected);
}

TEST(ThreadContext, ExternalSenderAndSingleAddressBriefing)
{
    // With one address and no name, the identity has nothing for the optional parts of the
    // briefing: the line of other addresses is dropped, and the first line ends right after the
    // address instead of adding a name in parentheses.
    const UserIdentity solo{u"me@solo.example"_s, {u"me@solo.example"_s}, std::nullopt};
    const QString briefing =
        ThreadContextBuilder::build(message(u"x@ext.com"_s, u"x@ext.com"_s, {u"me@solo.example"_s}, u"Hello"_s), solo)
            .briefing();
    EXPECT_FALSE(briefing.contains(u"YOUR other addresses: "_s));
    EXPECT_TRUE(briefing.contains(u"YOU are drafting on behalf of: me@solo.example\n"_s));
    // The organization named in this paragraph is the domain of the user's address, here
    // solo.example.
    EXPECT_TRUE(briefing.contains(
        u"→ The sender is an EXTERNAL counter-party. You are negotiating, coordinating, or corresponding with them on "
        u"behalf of solo.example. Do not reveal internal deliberations, internal colleague comments, or anything "
        u"from the quoted thread that wasn't visibly addressed to them."_s));
    // The user is never listed as a colleague or an external.
    EXPECT_TRUE(briefing.contains(u"INTERNAL COLLEAGUES on this thread: (none — every other party is external)"_s));
    EXPECT_FALSE(briefing.contains(u"  - me@solo.example"_s));
}

// A shared domain makes a colleague only when it is not a public mail service: a stranger at
// the user's free mail provider, or its country variant, is an outsider.
TEST(ThreadContext, SharedPublicMailDomainMakesNoColleague)
{
    // The role is what the sender must get when the user's address is the only one in the
    // identity.
    struct Case {
        const char* name;
        QString userAddress;
        QString senderAddress;
        ParticipantRole role;
    };
    const Case cases[] = {
        {"big free provider", u"ana.silva@gmail.com"_s, u"stranger@gmail.com"_s, external},
        {"other name of the same provider", u"ana@googlemail.com"_s, u"bob@googlemail.com"_s, external},
        {"country variant", u"ana@yahoo.co.uk"_s, u"bob@yahoo.co.uk"_s, external},
        {"another country variant", u"ana@hotmail.fr"_s, u"bob@HOTMAIL.FR"_s, external},
        {"German free mail", u"ana@web.de"_s, u"bob@web.de"_s, external},
        {"Internet provider's mail", u"ana@comcast.net"_s, u"bob@comcast.net"_s, external},
        {"provider's mail in France", u"ana@orange.fr"_s, u"bob@orange.fr"_s, external},
        {"private-mail provider", u"ana@proton.me"_s, u"bob@proton.me"_s, external},
        {"company domain", u"ana@northwind.example"_s, u"carl@northwind.example"_s, colleague},
        {"company on a sub-domain of a provider's name", u"ana@gmail.com.northwind.example"_s,
         u"carl@gmail.com.northwind.example"_s, colleague},
        {"the user's own address", u"ana@gmail.com"_s, u"Ana@Gmail.com"_s, user},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same address serves as the main address and as the only entry of the address list,
        // so no second address can influence the role.
        const UserIdentity identity{c.userAddress, {c.userAddress}, std::nullopt};
        const ThreadContext context = ThreadContextBuilder::build(
            message(u"Someone <"_s + c.senderAddress + u">"_s, c.senderAddress, {c.userAddress}, u"Hi"_s), identity);
        // The next line dereferences the optional, so the test must stop here if no sender was
        // recognized.
        ASSERT_TRUE(context.senderOfCurrentMessage);
        EXPECT_EQ(context.senderOfCurrentMessage->role, c.role);
        // The colleague paragraph is checked for the other two roles only; a message sent by the
        // user makes no claim about it here.
        if (c.role != user)
            EXPECT_EQ(context.briefing().contains(u"→ The sender is YOUR COLLEAGUE."_s), c.role == colleague);
    }
}

TEST(ThreadContext, HostileLinesEndWithinTheSearchLimits)
{
    // A tab followed by 40 pairs of quote mark and space can be divided between "white space" and
    // "quote mark" in very many ways, which is what makes a backtracking search slow on a line
    // that fails in the end.
    QString quotePairs = u"\t"_s;
    for (int i = 0; i < 40; ++i)
        quotePairs += u"> "_s;
    // 10,000 groups of four give one unbroken run of 40,000 characters with no @ in it, which an
    // address search could scan again from each position.
    QString base64;
    for (int i = 0; i < 40000 / 4; ++i)
        base64 += u"QmFz"_s;
    // One address stands before the costly lines and one after them, so finding both shows that
    // the search went on to the end of the body instead of giving up halfway.
    const QString body = u"Hello from early@ext.com\n"_s + quotePairs + u"x\n"_s + base64 + u"\nlate@ext.com"_s;

    QElapsedTimer timer;
    timer.start();
    const ThreadContext context =
        ThreadContextBuilder::build(message(u"bob@ext.com"_s, u"bob@ext.com"_s, {}, body), kAna);
    // The bound is far above normal running time, so that a slow machine passes while exponential
    // or quadratic searching does not.
    EXPECT_LT(timer.elapsed(), 2000) << "hostile lines must not hang";

    // The layer is indexed below, so the count has to be certain first. A single layer also means
    // that the run of quote marks was not taken for an attribution.
    ASSERT_EQ(context.layers.size(), 1);
    EXPECT_EQ(context.layers[0].depth, 0);
    // The quote marks survive here, unlike in the table above, because the line starts with a tab
    // and not with a quote mark.
    EXPECT_TRUE(context.layers[0].bodyText.startsWith(u"Hello from early@ext.com\n\t> > "_s));
    EXPECT_TRUE(context.layers[0].bodyText.endsWith(u"QmFz\nlate@ext.com"_s));
    // The two body addresses carry depth 99 and follow the sender at depth 0.
    EXPECT_EQ(context.participants,
              (QList<Participant>{participant(u"bob@ext.com"_s, {}, external, 0),
                                  participant(u"early@ext.com"_s, {}, external, 99),
                                  participant(u"late@ext.com"_s, {}, external, 99)}));
}


TEST(ThreadContext, AttributionAfterHostileQuoteLinesIsStillFound)
{
    // Each line fails the attribution search; none may use up the search's time, or the
    // search would stop trusting the rest of the body.
    QString hostile = u"\t"_s;
    // Four such lines come before the real attribution, each with 30 pairs and no closing
    // "wrote:", so the cost of failing is paid four times before the line that matters.
    for (int i = 0; i < 30; ++i)
        hostile += u"> "_s;
    const QString body = u"Top\n"_s + hostile + u"\n"_s + hostile + u"\n"_s + hostile + u"\n"_s + hostile
        + u"\nOn Mon, Dee <dee@ext.com> wrote:\n> old"_s;
    const ThreadContext context =
        ThreadContextBuilder::build(message(u"bob@ext.com"_s, u"bob@ext.com"_s, {}, body), kAna);
    // Two layers mean that the attribution was recognized. If the search had given up earlier,
    // "old" would have stayed in layer 0 and the reads of index 1 would be out of range.
    ASSERT_EQ(context.layers.size(), 2);
    EXPECT_EQ(context.layers[1].senderEmail, u"dee@ext.com"_s);
    EXPECT_EQ(context.layers[1].bodyText, u"old"_s);
}

} // namespace
