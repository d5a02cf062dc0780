// Where keyword expansion may write in a draft, how the new text is spaced, and the prompts.
#include "mail/ComposeServices.h"
#include "mail/ComposeTextModel.h"

#include "foundation/Localization.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::VeskCompose;

namespace {

// EXPECT_TRUE does not stop the test, so a missing file yields an empty text and the caller's own
// comparison fails too. The file is opened without QIODevice::Text and keeps its line endings as
// stored, which matters for exact comparisons.
QString fixture(const char* name)
{
    QFile file(QStringLiteral(QUORVANE_SOURCE_DIR "/tests/mail/fixtures/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

QString repeated(const QString& piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

TEST(ComposeTextModel, QuoteBoundaryLines)
{
    // English attributions need both the opening "On" and "wrote:", in any case, and may go on
    // after the colon. The German one must end in its colon, so a CR left on the line defeats it,
    // while the English one tolerates the CR. Leading whitespace before ">" is skipped, U+3000
    // included. A rule of underscores needs at least 20 after trimming. "From:" counts with an
    // address but not with a bare name, because people write that in ordinary text.
    const struct {
        QString line;
        bool boundary;
    } cases[] = {
        {"> Earlier text", true},
        {"  \t> indented quote", true},
        {"\u3000> after an ideographic space", true},
        {"On Mon, 4 Mar 2024, Ana <ana@example.org> wrote:", true},
        {"ON TUESDAY ANA WROTE:", true},
        {"on friday ana wrote: hello", true},
        {"On Monday we should talk:", false},
        {"Here is what I think about the plan:", false},
        {"Am 12.03.2024 um 10:15 schrieb Ana Weber:", true},
        {"Am 12.03.2024 um 10:15 schrieb Ana Weber", false},
        {"Am 12.03.2024 um 10:15 schrieb Ana Weber:\r", false}, // the CR stays on the line
        {"On Mon Ana wrote:\r", true},
        {"Le 3 mars 2024, Ana a écrit :", true},
        {"2024年3月3日 アナのメール：", true},
        {"في ٣ مارس كتب أحمد:", true},
        {"Meeting moved to 10:", false},
        {QString(20, u'_'), true},
        {QString(19, u'_'), false},
        {"  " + QString(25, u'_') + "\t", true},
        {"FROM: Ana <ana@example.org>", true},
        {"From: Ana Weber", false},
        {"Begin forwarded message:", true},
        {"-----Original Message-----", true},
        {"Sent: Monday, 4 March", true},
        {"Thanks, see you then", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // The line sits between two others, so both ends of the split are visible. The LF before a
        // boundary line belongs to neither part: "see you thu" comes back without it, and the
        // quoted part starts with the boundary itself.
        const QString text = "see you thu\n" + c.line + "\nmore";
        const QuoteSplit split = splitAtQuote(text);
        EXPECT_EQ(split.above, c.boundary ? QStringLiteral("see you thu") : text);
        EXPECT_EQ(split.quoted, c.boundary ? c.line + "\nmore" : QString());
    }
}

TEST(ComposeTextModel, SplitAtQuoteEnds)
{
    // A quote on the first line leaves nothing above it, which differs from the next case, where
    // no quote exists and the whole text counts as above.
    EXPECT_EQ(splitAtQuote("> first\nsecond"), (QuoteSplit{"", "> first\nsecond"}));
    EXPECT_EQ(splitAtQuote("a\nb"), (QuoteSplit{"a\nb", ""}));
    EXPECT_EQ(splitAtQuote(""), (QuoteSplit{"", ""}));
    // Lines are cut at LF alone. Of the last CR LF before the quote, the LF disappears and the CR
    // stays at the end of the upper part, while the quoted part keeps its own breaks.
    EXPECT_EQ(splitAtQuote("ok 👍\r\n\r\n> q\r\n"), (QuoteSplit{"ok 👍\r\n\r", "> q\r\n"}));
}

TEST(ComposeTextModel, ReplaceableSpan)
{
    const QString sig = "-- \nAna";
    const struct {
        const char* name;
        QString body;
        QString signature;
        // Unlike splitAtQuote, the span keeps the break before the quote, as in "yes thu\n". A
        // signature is set aside only at the very end of the body; one that stands above the quote
        // remains part of the text to replace.
        QString replaceable;
    } cases[] = {
        {"no quote, no signature", "thanks, see you", "", "thanks, see you"},
        {"no quote, signature given but absent", "thanks", sig, "thanks"},
        {"quote", "yes thu\n> When?", "", "yes thu\n"},
        {"signature only", "yes thu\n\n-- \nAna", sig, "yes thu\n\n"},
        {"quote then signature", "yes\nOn Mon Bo wrote:\n> When?\n-- \nAna", sig, "yes\n"},
        {"signature above the quote stays replaceable", "yes\n-- \nAna\n> When?", sig, "yes\n-- \nAna\n"},
        {"emoji and CR LF", "👍 ok\r\n> q", "", "👍 ok\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReplaceableSpan span = replaceableSpan(c.body, c.signature);
        EXPECT_EQ(span.replaceable, c.replaceable);
        // The two parts must join to the exact body. Positions in the draft are derived from the
        // span's length, so a dropped or converted character would shift the range to be
        // overwritten.
        EXPECT_EQ(span.replaceable + span.preserved, c.body);
    }
}

TEST(ComposeTextModel, WriteDecisionAndSpacing)
{
    const struct {
        const char* name;
        QString body;
        QString expansion;
        // The length counts UTF-16 units from the start of the draft and leaves out breaks at the
        // end of the span. "👍 ok" is 2 + 1 + 2 = 5. In "yes thu \n\t" the tab comes last, so there
        // are no final breaks to leave out and all 10 units are replaced.
        WriteDecision decision;
        // Enough LFs are added that an empty line separates new text and quote. One kept break
        // gets one more; two or three kept breaks get none, and a surplus is not reduced.
        QString replacement; // for a write
    } cases[] = {
        {"one LF kept, one added", "yes thu\n> When?", " Yes, Thursday works. \n", WriteDecision::replaceLeading(7),
         "Yes, Thursday works.\n"},
        {"an empty line kept", "yes thu\n\n> When?", "Fine.", WriteDecision::replaceLeading(7), "Fine."},
        {"two empty lines kept", "yes thu\n\n\n> When?", "Fine.", WriteDecision::replaceLeading(7), "Fine."},
        {"no quote", "yes thu", "Fine.", WriteDecision::replaceLeading(7), "Fine."},
        {"blank tail without a quote", "yes thu \n\t", "Fine.", WriteDecision::replaceLeading(10), "Fine."},
        {"surrogate pairs counted in UTF-16", "👍 ok\r\n> q", "Great.", WriteDecision::replaceLeading(5), "Great."},
        {"CR LF breaks kept", "ok\r\n\r\n> q", "Great.", WriteDecision::replaceLeading(2), "Great."},
        {"blank expansion, empty span", "> q", " \n\t", WriteDecision::refuse(ComposeActionFailureCode::expansionEmpty), ""},
        {"blank expansion", "yes\n> q", "\n", WriteDecision::refuse(ComposeActionFailureCode::expansionEmpty), ""},
        {"span of line breaks", "\n\r\n> q", "Fine.", WriteDecision::refuse(ComposeActionFailureCode::draftEmpty), ""},
        {"span of spaces", " \u00A0\n> q", "Fine.", WriteDecision::refuse(ComposeActionFailureCode::draftEmpty), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReplaceableSpan span = replaceableSpan(c.body, QString());
        // The expansion is checked before the draft: with "> q" both the span and the expansion
        // are blank, and the refusal names the expansion. Spaces, no-break spaces and breaks alone
        // do not count as a draft.
        const WriteDecision decision = writeDecision(span, c.expansion);
        EXPECT_EQ(decision, c.decision);
        // A refusal writes nothing, so there is no length or replacement to compare.
        if (decision.isRefusal())
            continue;
        // The breaks that are kept and the length to overwrite must add up to the whole span. For
        // "yes thu\n" that is 1 + 7 = 8, so the draft's own breaks stay in place right behind the
        // new text.
        const int kept = trailingNewlineUTF16Count(span.replaceable);
        EXPECT_EQ(decision.utf16Length() + kept, span.replaceable.size());
        EXPECT_EQ(rangedReplacementText(c.expansion, span.preserved, kept), c.replacement);
    }
    // Lone breaks at the start of the preserved part count towards the empty line.
    EXPECT_EQ(rangedReplacementText("A", "\n> q", 0), "A\n");
    // A CR LF at the start of the preserved part does not count as a lone break, so two LFs are
    // added, whereas "\n\r" in the next case counts as two and needs none.
    EXPECT_EQ(rangedReplacementText("A", "\r\n> q", 0), "A\n\n");
    EXPECT_EQ(rangedReplacementText("A", "\n\r> q", 0), "A");
    EXPECT_EQ(rangedReplacementText("A", "\n\n\n> q", 3), "A");
    EXPECT_EQ(rangedReplacementText(" A\n", " \n\t", 0), "A"); // nothing to space from
}

TEST(ComposeTextModel, TrailingNewlines)
{
    // Counts CR and LF units back from the end, so CR LF is worth two and "a\r\n\n" gives 3. A
    // space ends the run, and the line separator U+2028 is not counted.
    const struct {
        QString text;
        int count;
    } cases[] = {{"", 0}, {"a", 0}, {"a\n", 1}, {"a\r\n\n", 3}, {"\n\r", 2}, {"a\u2028", 0}, {"a\n \n", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(trailingNewlineUTF16Count(c.text), c.count) << c.text.toStdString();
}

TEST(ComposeTextModel, SignOffRegions)
{
    // The last line with text must consist of a closing phrase and nothing else once outer spaces,
    // dashes and punctuation are gone, regardless of case. That keeps "Thanks for the help" and
    // "Best regards, Ana" from being taken for one. U+2028 separates lines here, although the
    // count of trailing breaks ignores it. A region of punctuation alone trims to nothing and is
    // no sign-off.
    const struct {
        QString region;
        bool signOff;
    } cases[] = {
        {"Thanks,", true},
        {"See you Thursday.\n— Best regards.", true},
        {"See you\u2028Kind regards", true},
        {"See you\r\nCheers\r\n", true},
        {" - Thanks, - ", true}, // the second trim reaches the word
        {"mit freundlichen grüßen", true},
        {"с уважением", true},
        {"Best regards, Ana", false},
        {"Thanks for the help", false},
        {"Talk soon!", false},
        {",.-", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(regionLooksLikeItContainsASignOff(c.region), c.signOff) << c.region.toStdString();

    // Size, first entries and last entry pin the list and its order, and the set of the same size
    // shows that no phrase occurs twice. Adding a phrase means changing both numbers.
    const QStringList& closers = SignatureDetector::signOffClosers();
    EXPECT_EQ(closers.size(), 69);
    EXPECT_EQ(closers.first(), "best regards");
    EXPECT_EQ(closers.at(1), "best");
    EXPECT_EQ(closers.last(), "भवदीय");
    EXPECT_EQ(QSet<QString>(closers.cbegin(), closers.cend()).size(), 69);
}

TEST(ComposeTextModel, ResponseTokenBudget)
{
    // The values between the limits fit 80 + 30 per word: 2 words give 140 and 31 give 1010. The
    // result is held between 128 and 1024, so one word, at 110, is raised and 32 words, at 1040,
    // are cut.
    const struct {
        int words;
        int budget;
    } cases[] = {{0, 128}, {1, 128}, {2, 140}, {10, 380}, {31, 1010}, {32, 1024}, {200, 1024}};
    // Three whitespace characters follow each word, so splitting at single characters and counting
    // the empty pieces would give too many words.
    for (const auto& c : cases)
        EXPECT_EQ(responseTokenBudget(repeated("kw\u00A0\n ", c.words)), c.budget) << c.words;
}

TEST(ComposeTextModel, SystemPrompt)
{
    const QString fixed = fixture("expansion-system-prompt.txt");
    // Stops the test at once if the fixture is missing or its line count has changed, for instance
    // through a line break added at the end by an editor. The comparisons below would otherwise
    // fail with long and confusing texts.
    ASSERT_EQ(fixed.count(u'\n'), 17);
    EXPECT_EQ(systemPrompt(""), fixed);
    // A blank style profile must add no heading, or the model would be told to match a voice that
    // isn't given.
    EXPECT_EQ(systemPrompt(" \n\t"), fixed);
    // The profile is trimmed at both ends, but its inner line breaks stay.
    EXPECT_EQ(systemPrompt("\n Short and warm.\nSigns with initials. \n"),
              fixed
                  + "\n\nWRITING STYLE — match the user's own voice from this profile and these excerpts:\n"
                    "Short and warm.\nSigns with initials.");
}

TEST(ComposeTextModel, UserPrompt)
{
    ComposeSessionMetadata full;
    full.subject = "Re: Budget";
    full.originalSubject = "  Budget 2025 \n";
    full.originalFromAddress = " ana@example.org ";
    full.toAddresses = {"ana@example.org", "", " bo@example.org"};
    // Here each value is present but blank, which must give the same prompt as a missing one: no
    // label without content.
    ComposeSessionMetadata sparse;
    sparse.subject = "  ";
    sparse.originalFromAddress = " ";
    sparse.toAddresses = {""};

    const struct {
        const char* name;
        std::optional<ComposeSessionMetadata> metadata;
        QString quote;
        // Keywords go into the prompt exactly as typed, with outer spaces and the final break,
        // while the quote is trimmed.
        QString keywords;
        QString expected;
    } cases[] = {
        {"every line", full, "\n> Can you approve?\n", " yes  thu\n",
         "ORIGINAL MESSAGE\nSubject: Budget 2025\nFrom: ana@example.org\n"
         "Replying to: ana@example.org,  bo@example.org\n"
         "QUOTED ORIGINAL (context only — never repeat it):\n> Can you approve?\n"
         "USER KEYWORDS (binding instructions for the reply):\n yes  thu\n"},
        {"blank metadata and quote", sparse, " \n", "ok", "ORIGINAL MESSAGE\nUSER KEYWORDS (binding instructions for the reply):\nok"},
        {"no metadata", std::nullopt, "> q", "ok",
         "ORIGINAL MESSAGE\nQUOTED ORIGINAL (context only — never repeat it):\n> q\n"
         "USER KEYWORDS (binding instructions for the reply):\nok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(userPrompt(c.keywords, c.metadata, c.quote), c.expected);
    }

    // Without an original subject, the draft's own subject is used, trimmed but with its "Re:".
    ComposeSessionMetadata subjectOnly;
    subjectOnly.subject = " Re: Lunch ";
    EXPECT_EQ(userPrompt("ok", subjectOnly, ""),
              "ORIGINAL MESSAGE\nSubject: Re: Lunch\nUSER KEYWORDS (binding instructions for the reply):\nok");

    // The quote is cut by user-perceived characters: "e" + combining acute is one.
    const QString character = QStringLiteral("e\u0301");
    // The cut falls at 4000 characters, which are 8000 UTF-16 units here; counting units would
    // keep just 2000 of them. The leading break has to be trimmed before the cut, because
    // otherwise it would use up one of the 4000 places.
    const QString prompt = userPrompt("ok", std::nullopt, "\n" + repeated(character, 10000));
    EXPECT_TRUE(prompt.contains("\n" + repeated(character, 4000) + "\nUSER KEYWORDS"));
    EXPECT_FALSE(prompt.contains(repeated(character, 4001)));
}

TEST(ComposeTextModel, OriginalMessageAnchors)
{
    // Full stop and comma after an address, time or link belong to the sentence and must not stick
    // to the anchor, or the same link without the stop would look like a new one.
    const QString quote = "> Write to ana@example.org by 10:30, see https://x.org/plan.";
    EXPECT_EQ(originalMessageAnchors(std::nullopt, quote),
              (QStringList{"10:30", "ana@example.org", "https://x.org/plan"}));

    ComposeSessionMetadata m;
    m.subject = "Plan v2";
    m.originalFromAddress = "Bo@Example.org";
    m.toAddresses = {"ANA@example.org"};
    m.ccAddresses = {"cy@example.org"};
    m.bccAddresses = {""};
    EXPECT_EQ(originalMessageAnchors(m, quote), (QStringList{"10:30", "2", "ana@example.org", "bo@example.org",
                                                             "cy@example.org", "https://x.org/plan"}));
}

TEST(ComposeTextModel, RejectionNotes)
{
    installTranslations();
    // A default-constructed QLocale holds the current default, so it has to be taken before
    // setDefault. It is put back by a plain call near the end; an ASSERT in between could return
    // early and leave later tests with the English locale.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    using Reason = KeywordExpansionValidator::Reason;
    QSet<QString> notes;
    for (Reason r : {Reason::empty, Reason::signOff, Reason::inventedAnchor, Reason::excessiveLength}) {
        const QString note = localizedRejectionNote(r);
        EXPECT_FALSE(note.startsWith("veskcompose.")) << note.toStdString(); // a text, not its id
        EXPECT_EQ(KeywordExpansionRejected(r).errorDescription(), note);
        notes.insert(note);
    }
    // The set drops equal texts, so four entries prove that no two reasons share a note.
    EXPECT_EQ(notes.size(), 4);
    QLocale::setDefault(saved);
    // Two separate objects with the same reason are equal, which lets callers compare a rejection
    // by its cause.
    EXPECT_EQ(KeywordExpansionRejected(Reason::signOff), KeywordExpansionRejected(Reason::signOff));
    EXPECT_FALSE(KeywordExpansionRejected(Reason::signOff) == KeywordExpansionRejected(Reason::empty));
}
