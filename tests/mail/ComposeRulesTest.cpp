// The pure rules of compose-window work: which window and editor to trust, addresses,
// selection proofs, write verification, key mapping, the reply subject and the records.
#include "mail/ComposeReplies.h"
#include "mail/ComposeRules.h"
#include "mail/ComposeServices.h"
#include "mail/Keystroke.h"

#include "foundation/Json.h"

#include <gtest/gtest.h>

using namespace quorvane;
using VeskCompose::SelectionStep;

namespace {

// Builds session metadata whose recipients are just numbered placeholders: to = 2 and cc = 1 give
// t0, t1 and c0. The counts are what the cases vary. An empty sender leaves fromAddress untouched,
// so "sender unknown" can be told apart from a sender that is an empty text.
ComposeSessionMetadata metadata(const QString& subject, const QString& from = {}, int to = 0, int cc = 0)
{
    ComposeSessionMetadata m;
    m.sessionID = QStringLiteral("S1");
    m.subject = subject;
    if (!from.isEmpty())
        m.fromAddress = from;
    for (int i = 0; i < to; ++i)
        m.toAddresses << QStringLiteral("t%1@x.example").arg(i);
    for (int i = 0; i < cc; ++i)
        m.ccAddresses << QStringLiteral("c%1@x.example").arg(i);
    return m;
}

// The two literal zeros are the same for all candidates, so cases differ only in subject, sender,
// recipient counts and the three flags. The flags are bare positional bools in the order focused,
// main, minimized; swapping two of them still compiles and quietly tests something else.
ComposeWindowCandidate candidate(const QString& subject, std::optional<QString> from, int to, int cc, bool focused,
                                 bool main, bool minimized = false)
{
    return ComposeWindowCandidate{0, subject, std::move(from), to, cc, 0, focused, main, minimized};
}

} // namespace

TEST(ComposeRules, WindowResolverMatchesTheSessionOnlyWhenFocusedOrMain)
{
    // Both texts look the same on screen, but one stores é as U+00E9 and the other as e followed
    // by U+0301. A plain code unit comparison calls them different, so a match proves that
    // subjects are normalised first.
    const QString cafe = QStringLiteral("Caf\u00e9 plans"), cafeDecomposed = QStringLiteral("Cafe\u0301 plans");
    struct Case {
        const char* name;
        ComposeSessionMetadata meta;
        ComposeWindowCandidate window;
        bool chosen;
    };
    // Subjects are compared after trimming and Unicode normalisation, yet case still counts. A
    // sender rules a window out only when both sides have one and they differ. The counts 2 and 1
    // against 1 and 2 have the same sum, which shows that To and Cc are compared separately. In
    // the last row the metadata has nothing to compare, so the main window is taken although its
    // subject and three recipients say nothing about the session.
    const Case cases[] = {
        {"same subject, focused", metadata(cafe), candidate(cafe, {}, 0, 0, true, false), true},
        {"subject in another normal form, padded", metadata(cafe), candidate(u' ' + cafeDecomposed + u'\n', {}, 0, 0, false, true), true},
        {"subject differing only in case", metadata(cafe), candidate(cafe.toUpper(), {}, 0, 0, true, true), false},
        {"neither focused nor main", metadata(cafe), candidate(cafe, {}, 0, 0, false, false), false},
        {"minimized", metadata(cafe), candidate(cafe, {}, 0, 0, true, true, true), false},
        {"sender in brackets, other case", metadata(cafe, QStringLiteral("Ana@X.example")),
         candidate(cafe, QStringLiteral("<ana@x.example>"), 0, 0, true, true), true},
        {"other sender", metadata(cafe, QStringLiteral("ana@x.example")),
         candidate(cafe, QStringLiteral("bo@x.example"), 0, 0, true, true), false},
        {"window without sender", metadata(cafe, QStringLiteral("ana@x.example")), candidate(cafe, {}, 0, 0, true, true), true},
        {"recipient counts equal", metadata(cafe, {}, 2, 1), candidate(cafe, {}, 2, 1, true, true), true},
        {"recipient counts differ", metadata(cafe, {}, 2, 1), candidate(cafe, {}, 1, 2, true, true), false},
        {"no subject nor recipients: main", metadata(QString()), candidate(QStringLiteral("x"), {}, 3, 0, false, true), true},
    };
    // Each window is offered alone, so the outcome shows whether it is acceptable at all, with no
    // influence from rivals.
    for (const Case& c : cases)
        EXPECT_EQ(ComposeWindowResolver::select({c.window}, c.meta).has_value(), c.chosen) << c.name;

    // Two matching windows are ambiguous, even when one is focused.
    EXPECT_FALSE(ComposeWindowResolver::select(
        {candidate(cafe, {}, 0, 0, true, true), candidate(cafe, {}, 0, 0, false, false)}, metadata(cafe)));
}

TEST(ComposeRules, FrontmostAndEditorResolvers)
{
    // The result is the candidate's position in the list. With no metadata to match, this resolver
    // is stricter than the one above: focused and main are both required, while the session
    // resolver accepts either. Minimized rules a window out even with both flags set.
    EXPECT_EQ(FrontmostComposeWindowResolver::select({candidate(QString(), {}, 0, 0, true, true)}), 0);
    EXPECT_FALSE(FrontmostComposeWindowResolver::select({candidate(QString(), {}, 0, 0, true, false)}));
    EXPECT_FALSE(FrontmostComposeWindowResolver::select({candidate(QString(), {}, 0, 0, true, true, true)}));

    const QSet<QString> replace{QStringLiteral("AXReplaceRangeWithText")};
    // The web area carries no replace attribute and the text area does, while the group and the
    // text field carry it without being wanted. That separates a choice by role from a choice by
    // supported attributes.
    const ComposeEditorElementFacts web{QStringLiteral("AXWebArea"), true, true, {}};
    const ComposeEditorElementFacts area{QStringLiteral("AXTextArea"), false, true, replace};
    const ComposeEditorElementFacts group{QStringLiteral("AXGroup"), false, false, replace};
    const ComposeEditorElementFacts field{QStringLiteral("AXTextField"), true, true, replace};
    // A web area is preferred even when a text area stands before it, hence position 1 rather than
    // 0.
    EXPECT_EQ(ComposeEditorElementResolver::select({area, web}), 1);
    // Two web areas are ambiguous, and the text area between them is not used as a way out.
    // Falling back to it could mean writing into a different element than the message body.
    EXPECT_FALSE(ComposeEditorElementResolver::select({web, area, web}));
    // The group and the single-line field are passed over despite their replace attribute, which
    // leaves the text area at position 2. Without a web area, one text area is enough, but two are
    // again ambiguous.
    EXPECT_EQ(ComposeEditorElementResolver::select({group, field, area}), 2);
    EXPECT_FALSE(ComposeEditorElementResolver::select({area, area}));
    EXPECT_FALSE(ComposeEditorElementResolver::select({group, field}));
}

TEST(ComposeRules, AddressNormalisation)
{
    // The part in angle brackets wins over the display name, surrounding quotes, brackets,
    // semicolons and dashes are stripped, and the rest is lowercased. A name without an address is
    // kept in lower case, so it can still be compared. If nothing remains, as with " <> ", the
    // result is no value instead of an empty text, which would otherwise equal any other empty
    // sender.
    const std::pair<std::optional<QString>, std::optional<QString>> normalized[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("Ana Silva <Ana.Silva@North.example>"), QStringLiteral("ana.silva@north.example")},
        {QStringLiteral("\"[ana@x.example];\""), QStringLiteral("ana@x.example")},
        {QStringLiteral("\u2014 ana@x.example \u2013"), QStringLiteral("ana@x.example")},
        {QStringLiteral("Just A Name"), QStringLiteral("just a name")},
        {QStringLiteral(" <> "), std::nullopt},
    };
    for (const auto& [in, out] : normalized)
        EXPECT_EQ(ComposeWindowResolver::normalizedAddress(in), out) << in.value_or(QStringLiteral("<none>")).toStdString();

    // Stricter than normalizedAddress: a bare name gives no value here, whereas the function above
    // returns it in lower case. Use this one where a real address is needed.
    EXPECT_EQ(ComposeEditorBridge::emailAddress(QStringLiteral("Ana Silva <Ana@X.example>")), QStringLiteral("ana@x.example"));
    EXPECT_FALSE(ComposeEditorBridge::emailAddress(QStringLiteral("Ana Silva")));
    EXPECT_FALSE(ComposeEditorBridge::emailAddress(QStringLiteral("<>")));
}

TEST(ComposeRules, ReplySubjects)
{
    // A prefix counts only with its colon, in either case and with or without a space after it,
    // and is then kept as typed. "Reply needed" begins with the same two letters but still gets a
    // prefix. An empty subject becomes "Re: " with the trailing space.
    const std::pair<const char*, const char*> expected[] = {
        {"Lunch", "Re: Lunch"}, {"RE: Lunch", "RE: Lunch"}, {"re:lunch", "re:lunch"}, {"Reply needed", "Re: Reply needed"},
        {"", "Re: "}};
    for (const auto& [subject, reply] : expected)
        EXPECT_EQ(MailBridge::expectedReplySubject(QString::fromUtf8(subject)), QString::fromUtf8(reply)) << subject;

    // Surrounding whitespace and case are ignored here, unlike in the window resolver, where case
    // matters. Any other difference, even one question mark, is a mismatch.
    EXPECT_TRUE(ComposeEditorBridge::replySubjectMatches(QStringLiteral("Re: Lunch"), QStringLiteral(" re: LUNCH\n")));
    EXPECT_FALSE(ComposeEditorBridge::replySubjectMatches(QStringLiteral("Re: Lunch"), QStringLiteral("Re: Lunch?")));
    EXPECT_FALSE(ComposeEditorBridge::replySubjectMatches(QStringLiteral("Re: Lunch"), std::nullopt));
    // Two blank subjects are equal once trimmed, but that equality identifies no window, so it is
    // refused just like a subject that could not be read.
    EXPECT_FALSE(ComposeEditorBridge::replySubjectMatches(QStringLiteral(" "), QStringLiteral(" ")));
}

TEST(ComposeRules, VerificationFormAndVerifiedWrites)
{
    // Runs of whitespace shrink to one space and the ends are trimmed. The no-break spaces U+00A0,
    // U+2007 and U+202F and the paragraph separator U+2029 count as whitespace too, so an editor
    // that swaps such characters does not make a good write look failed. The emoji row checks that
    // surrogate pairs survive.
    const std::pair<QString, QString> forms[] = {
        {QStringLiteral("  Hello\u00a0\u2007world\u202f!\u2029"), QStringLiteral("Hello world !")},
        {QStringLiteral("a\r\n\r\n\tb"), QStringLiteral("a b")},
        {QStringLiteral("\U0001F600  ok"), QStringLiteral("\U0001F600 ok")},
        {QStringLiteral(" \n "), QString()},
    };
    for (const auto& [in, out] : forms)
        EXPECT_EQ(ComposeRangedWrite::verificationForm(in), out);

    struct Case {
        QString written, expansion, tail;
        bool verified;
    };
    // What was read back must equal expansion plus tail in verification form. In the first row
    // both sides become "Thanks, see you > quoted". Extra words after the tail or between the two
    // parts fail, so a partial replacement is not taken for success. The last row is blank on both
    // sides and still fails: an empty editor would otherwise confirm a write that never happened.
    const Case cases[] = {
        {QStringLiteral("Thanks, see you\n\n> quoted"), QStringLiteral("Thanks,  see you"), QStringLiteral("\n\n> quoted\n"), true},
        {QStringLiteral("Thanks\n> quoted changed"), QStringLiteral("Thanks"), QStringLiteral("> quoted"), false},
        {QStringLiteral("Thanks more\n> quoted"), QStringLiteral("Thanks"), QStringLiteral("> quoted"), false},
        {QStringLiteral("Whole body"), QStringLiteral("Whole\u00a0body\n"), QString(), true},
        {QStringLiteral(""), QStringLiteral(" \n"), QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComposeRangedWrite::isVerified(c.written, c.expansion, c.tail), c.verified) << c.written.toStdString();
}

TEST(ComposeRules, SelectionProofsPlansAndCorrections)
{
    // CR LF, a lone CR and LF count as the same break, and breaks at the end are ignored, so the
    // two accepted selections below both reduce to "Hi Ana,", break, "thanks".
    const QString target = QStringLiteral("Hi Ana,\r\nthanks\r\n");
    EXPECT_TRUE(VeskCompose::selectionIsProven(QStringLiteral("Hi Ana,\nthanks"), target));
    EXPECT_TRUE(VeskCompose::selectionIsProven(QStringLiteral("Hi Ana,\rthanks\n\n"), target));
    EXPECT_FALSE(VeskCompose::selectionIsProven(QStringLiteral("Hi Ana,\nthanks!"), target));
    EXPECT_FALSE(VeskCompose::selectionIsProven(std::nullopt, target));
    // Both sides are empty once their final breaks are dropped, but an empty selection proves
    // nothing and is rejected.
    EXPECT_FALSE(VeskCompose::selectionIsProven(QStringLiteral(""), QStringLiteral("\n\n")));

    // The number is how many lines to move down, and the flag says whether the span ends inside a
    // line and needs a further step to the line's end. CR LF is one break, so "one\r\ntwo" gives 1
    // and true. "one\rtwo\n" ends right at a line start, so two moves down cover it and the flag
    // is false.
    const std::pair<QString, VeskCompose::LineSelectionPlan> plans[] = {
        {QString(), {0, false}},
        {QStringLiteral("one line"), {0, true}},
        {QStringLiteral("one\r\ntwo"), {1, true}},
        {QStringLiteral("one\rtwo\n"), {2, false}},
    };
    for (const auto& [span, plan] : plans)
        EXPECT_EQ(VeskCompose::lineSelectionPlan(span), plan) << span.toStdString();

    struct Correction {
        QString selected, target;
        std::optional<SelectionStep> step;
    };
    // A step is offered only while the selection is a true beginning of the target. "Hi Ana" stops
    // inside a line and is extended to its end; "Hi Ana," stops just before a break and needs one
    // more character to cross it. A missing final break needs nothing, as the proof ignores it. A
    // selection that is too long or starts differently gets no step.
    const Correction corrections[] = {
        {QStringLiteral("Hi Ana"), QStringLiteral("Hi Ana,\nthanks"), SelectionStep::extendToLineEnd},
        {QStringLiteral("Hi Ana,"), QStringLiteral("Hi Ana,\r\nthanks"), SelectionStep::extendByCharacter},
        {QStringLiteral("Hi Ana,\nthanks"), QStringLiteral("Hi Ana,\nthanks\n"), std::nullopt},
        {QStringLiteral("Hi Ana,\nthanks and more"), QStringLiteral("Hi Ana,\nthanks"), std::nullopt},
        {QStringLiteral("Hello"), QStringLiteral("Hi Ana"), std::nullopt},
    };
    for (const Correction& c : corrections)
        EXPECT_EQ(VeskCompose::selectionCorrection(c.selected, c.target), c.step) << c.selected.toStdString();
}

TEST(ComposeRules, KeysMapToTheHostsKeys)
{
    using namespace Keystroke;
    // Command becomes Control for letters, but the arrows change key as well: Command+Up turns
    // into Control+Home, and Shift+Command+Right into Shift+End without Control, since
    // Control+Shift+Right would select by words. Arrows without Command keep their key. An unknown
    // code yields no key, so the caller can't send a wrong one.
    const std::tuple<quint16, quint64, std::optional<HostKey>> keys[] = {
        {keyA, command, HostKey{Qt::Key_A, Qt::ControlModifier}},
        {keyC, command, HostKey{Qt::Key_C, Qt::ControlModifier}},
        {keyV, command, HostKey{Qt::Key_V, Qt::ControlModifier}},
        {upArrow, command, HostKey{Qt::Key_Home, Qt::ControlModifier}},
        {rightArrow, shiftCommand, HostKey{Qt::Key_End, Qt::ShiftModifier}},
        {rightArrow, shift, HostKey{Qt::Key_Right, Qt::ShiftModifier}},
        {downArrow, shift, HostKey{Qt::Key_Down, Qt::ShiftModifier}},
        {rightArrow, noModifiers, HostKey{Qt::Key_Right, 0}},
        {quint16(65535), command, std::nullopt},
    };
    for (const auto& [code, flags, key] : keys)
        EXPECT_EQ(hostKey(code, flags), key) << code << " " << flags;
}

TEST(ComposeRules, SessionMetadataJson)
{
    ComposeSessionMetadata m = metadata(QStringLiteral("Plans"), QStringLiteral("ana@x.example"), 2, 1);
    m.contextID = QStringLiteral("C1");
    m.action = QStringLiteral("reply");
    // Times are stored as seconds since referenceDate(), so this moment has to appear as 100.0 in
    // the JSON.
    m.capturedAt = referenceDate().addSecs(100);
    const nlohmann::json j = m;
    EXPECT_EQ(j["capturedAt"], 100.0);
    EXPECT_FALSE(j.contains("originalSubject")); // absent optionals are left out
    EXPECT_EQ(j.get<ComposeSessionMetadata>(), m);

    // Absence is tolerated for optional fields such as originalSubject but not for the recipient
    // lists, so a damaged record fails instead of loading with no Cc recipients.
    nlohmann::json missing = j;
    missing.erase("ccAddresses");
    EXPECT_THROW(decodeValue<ComposeSessionMetadata>(missing), JsonDecodeError);
    // The text "2" is not converted to a number, even though it looks like one.
    nlohmann::json wrongType = j;
    wrongType["version"] = "2";
    EXPECT_THROW(decodeValue<ComposeSessionMetadata>(wrongType), JsonDecodeError);
    // Unknown keys are ignored, so a record with additional fields can still be read.
    nlohmann::json extra = j;
    extra["unknown"] = true;
    EXPECT_EQ(decodeValue<ComposeSessionMetadata>(extra), m);
}

TEST(ComposeRules, BuiltInSignatureSplit)
{
    using SignatureDetector::Split;
    // The blank line before the delimiter and the final break belong to neither part, so joining
    // body and signature does not give back the original text.
    EXPECT_EQ(SignatureDetector::split(QStringLiteral("Hi,\nsee you\n\n-- \nAna\nNorthwind\n")),
              (Split{QStringLiteral("Hi,\nsee you"), QStringLiteral("-- \nAna\nNorthwind")}));
    // Dashes inside a line, or three of them, are no delimiter. Without a signature the body comes
    // back untouched, final break included.
    EXPECT_EQ(SignatureDetector::split(QStringLiteral("a -- b\n---\n")), (Split{QStringLiteral("a -- b\n---\n"), QString()}));
    // The space after the two dashes is optional, and CR LF becomes LF in the signature.
    EXPECT_EQ(SignatureDetector::split(QStringLiteral("x\r\n--\r\nBo")), (Split{QStringLiteral("x"), QStringLiteral("--\nBo")}));
}
