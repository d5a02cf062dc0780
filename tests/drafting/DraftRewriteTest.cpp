// Which part of a draft a rewrite may touch, and which rewrites may replace the user's text.
#include "drafting/DraftRewrite.h"

#include "DraftingTestSupport.h"
#include "composebridge/ComposeErrors.h"
#include "providers/AIError.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

// A text of exactly `length` characters made of the seed's words, without digits.
QString sized(const QString& seed, qsizetype length)
{
    QString text;
    // Whole seeds are appended until the text is long enough, so it may overshoot by almost a
    // seed; the cut below brings it back to the exact length.
    while (text.size() < length)
        text += seed + u' ';
    text.truncate(length);
    // The validators trim what they get, so a space at the end would make the text one character
    // shorter than the case claims. With the planning seed and length 9 the cut leaves "planning "
    // and the last character becomes x, giving "planningx", still 9 long.
    if (text.endsWith(u' '))
        text[length - 1] = u'x';
    return text;
}

// The two seeds have no word in common, so a text made from one shares no vocabulary with a text
// made from the other. Neither holds a digit, a link or a line break, which leaves length and
// wording as the things such a case can fail on.
const QString kPlanning = u"planning offsite agenda venue travel dinner workshop schedule"_s;
const QString kOther = u"weather garden holiday river bicycle music painting kitchen"_s;

// Picks the function a case runs through: draft is the strict check for proofreading, styled the
// looser one for restyling.
enum class Validator { draft, styled };

struct RewriteCase {
    const char* name;
    Validator validator;
    QString original;
    QString revised;
    // "accepted", "unsafe" or "decode".
    const char* outcome;
};

std::string outcomeOf(const RewriteCase& c)
{
    // Turns the three ways a validator can end into one word, so that a single table covers them.
    // An exception of another type is not caught here and fails the test by itself.
    try {
        const QString result = c.validator == Validator::draft ? Actions::validatedDraftRewrite(c.original, c.revised)
                                                                : Actions::validatedStyledRewrite(c.original, c.revised);
        // An accepted rewrite comes back whole, only trimmed.
        EXPECT_EQ(result, c.revised.trimmed()) << c.name;
        return "accepted";
    } catch (const DraftRewriteSafetyError&) {
        // The rewrite was readable but may not replace the user's text.
        return "unsafe";
    } catch (const AIError& e) {
        // Only the decode kind is expected from a validator. Another kind gives a word that no
        // case lists, so that case fails and the message shows why.
        return e.kind() == AIError::Kind::decode ? "decode" : "other AIError";
    }
}

TEST(DraftRewrite, ValidatorsAcceptOnlySafeRewrites)
{
    // Short names keep the table readable: P rows are proofread, S rows restyled. Several
    // situations appear under both, because the two validators differ in what they let through.
    const Validator P = Validator::draft;
    const Validator S = Validator::styled;
    // Exactly 40 characters and seven words. The length rows step over each bound by one
    // character: 72 passes and 73 fails, 20 passes and 19 fails. The "three more words" row has
    // ten words and stays well inside 72 characters, so its refusal cannot come from the length.
    const QString o40 = u"Please send the final slides before noon"_s;
    // Long enough that proofreading no longer compares the words: 320 characters of the other seed
    // are accepted, and one character more is refused. At the low end 99 characters, one less than
    // half, are too few.
    const QString o200 = sized(kPlanning, 200);
    // For a long text the upper bound of restyling is two and a half times the original, 1,000
    // characters for 400. The rows use the same seed on both sides, so the vocabulary check has
    // nothing to object to and the length alone decides.
    const QString o400 = sized(kPlanning, 400);
    // Exactly 10 characters. A short text may grow far more in proportion when restyled: 170
    // characters of unrelated words are accepted and 171 are not. The wording does not count here,
    // because two words give too few stems to compare.
    const QString o10 = u"Lunch soon"_s;
    // 121 characters with one line break. Four added lines bring it to 151 characters and are
    // accepted; the fifth, "travel", adds only 7 more and is refused, so it is the number of new
    // lines that matters. The short original in the row before may not gain even one line.
    const QString longTwoLines = sized(kPlanning, 60) + u'\n' + sized(kPlanning, 60);
    // One original for two rows, so that only the wording of the answer differs. It has enough
    // stems for the vocabulary check to apply, unlike the lunch question in the last row, where
    // any words will do.
    const QString quarterly = u"Thanks for sending the quarterly planning document over yesterday afternoon, "
                              u"everything looks reasonable"_s;
    // One unbroken run of letters, long enough to exhaust the time allowed for a scan. The rows
    // pass it as original and as rewrite, so nothing has changed, and the refusal can come only
    // from the scan that did not finish: facts that could not be compared count as not kept.
    const QString hostileToken(20000, u'a');

    // Each row changes one thing, and accepted rows sit beside refused ones to mark where the rule
    // stops. A blank original or answer is a decode failure and not an unsafe rewrite. For
    // closings, subject lines and brackets the question is whether the original had them too, or,
    // when restyling, whether the signing name is the user's own. Facts are compared as written,
    // so 1,500 and 1500 differ although the amount is the same; letter case in a mail address is
    // the exception.
    const QList<RewriteCase> cases = {
        {"empty original", P, u"  \n"_s, u"Hello"_s, "decode"},
        {"empty answer", S, u"Hello there"_s, u"\n\t"_s, "decode"},

        // Closings and signature blocks.
        {"proofreading adds a closing", P, u"Can we meet on Friday at the office?"_s,
         u"Can we meet on Friday at the office?\nBest regards,\nAnn"_s, "unsafe"},
        {"proofreading keeps the original's closing", P, u"Can we meet Friday?\nThanks,\nAnn"_s,
         u"Could we meet on Friday?\nThanks,\nAnn"_s, "accepted"},
        {"restyle closes with the user's own name", S, u"Hi Sam,\nthe contract looks fine to me.\nAnn Lee"_s,
         u"Hi Sam,\nthe contract looks good to me.\nBest regards,\nAnn Lee"_s, "accepted"},
        {"restyle signs with the user's name on the closing line", S,
         u"Hi Sam, the venue is booked for Thursday.\nAnn"_s, u"Hi Sam, the venue is booked for Thursday.\nThanks, Ann"_s,
         "accepted"},
        {"restyle signs with an invented name on the closing line", S, u"The venue is booked for Thursday."_s,
         u"The venue is booked for Thursday.\nThanks, John"_s, "unsafe"},
        // A closing word and a comma count only before a name.
        {"a closing word opening a sentence is no closing", P, u"We have two options.\nI think option B is right."_s,
         u"We have two options.\nBest, I think option B is right."_s, "accepted"},
        {"restyle invents a name and a title", S, u"Hi Sam,\nthe contract looks fine to me."_s,
         u"Hi Sam,\nthe contract looks good to me.\nBest regards,\nJohn Smith\nCEO, Northwind"_s, "unsafe"},

        // Subject lines, also behind Markdown and quote marks, in any case.
        {"invented subject line", P, u"Hi Tom, the report is ready."_s,
         u"Subject: Report\nHi Tom, the report is ready."_s, "unsafe"},
        {"subject behind bold markers", S, u"Hi Tom, the report is ready."_s,
         u"**SUBJECT :** Report\n\nHi Tom, the report is ready."_s, "unsafe"},
        {"German subject behind a quote mark", S, u"Hallo Tom, der Bericht ist fertig."_s,
         u"> Betreff: Bericht\nHallo Tom, der Bericht ist fertig."_s, "unsafe"},
        {"original has the subject line too", P, u"Subject: Plan\nWe meet at noon."_s,
         u"Subject: Plan\nWe will meet at noon."_s, "accepted"},

        // Placeholders.
        {"proofreading adds a name marker", P, u"Thanks for the update, I will review it."_s,
         u"Thanks for the update, [Name], I will review it."_s, "unsafe"},
        {"proofreading invents a bracketed title", P, u"Please review the attached contract today"_s,
         u"Please review the attached contract today, [Your Title]"_s, "unsafe"},
        {"proofreading keeps the original's brackets", P, u"Please sign as [Team Lead] on the form."_s,
         u"Please sign the form as [Team Lead]."_s, "accepted"},
        {"restyle invents a bracketed title", S, u"Could you confirm the venue for Thursday?"_s,
         u"Could you confirm the venue for Thursday? [Your Title]"_s, "unsafe"},
        {"restyle keeps the original's brackets", S, u"Please sign as [Team Lead] on the form."_s,
         u"Please sign the form as [Team Lead]."_s, "accepted"},
        {"restyle invents a double-braced slot", S, u"We look forward to working with you."_s,
         u"We at {{company}} look forward to working with you."_s, "unsafe"},
        {"restyle invents an angle-bracket slot", S, u"We can meet next week."_s,
         u"We can meet next week on <insert date>."_s, "unsafe"},

        // Facts: numbers, times, amounts, links, addresses.
        {"number form changed", P, u"The invoice is 1,500 USD."_s, u"The invoice is 1500 USD."_s, "unsafe"},
        {"time form changed", S, u"Let's meet at 3 pm tomorrow."_s, u"Let's meet at 15:00 tomorrow."_s, "unsafe"},
        {"currency code added", S, u"The invoice is 1500."_s, u"The invoice is 1500 EUR."_s, "unsafe"},
        {"link added", P, u"See the notes."_s, u"See the notes at https://example.com/notes."_s, "unsafe"},
        {"address dropped", S, u"Write to ann@example.com about the venue."_s, u"Write to Ann about the venue."_s,
         "unsafe"},
        {"address case only", P, u"Write to Ann.Lee@Example.com today please."_s,
         u"Please write to ann.lee@example.com today."_s, "accepted"},
        {"address case only, restyled", S, u"Write to Ann.Lee@Example.com today please."_s,
         u"Please write to ann.lee@example.com today."_s, "accepted"},
        {"a scan that times out proves nothing", P, hostileToken, hostileToken, "unsafe"},
        {"a scan that times out proves nothing, restyled", S, hostileToken, hostileToken, "unsafe"},

        // Proofreading length bounds: N = 40 allows 20 to 72 characters.
        {"N=40, 65 characters", P, o40, u"Please kindly send the finalised presentation slides before noon."_s, "accepted"},
        {"N=40, 72 characters", P, o40, u"Please kindly send the finalised presentation slideshows before noontime"_s,
         "accepted"},
        {"N=40, 73 characters", P, o40, u"Please kindly send the finalised presentation slideshows before noontime."_s,
         "unsafe"},
        {"N=40, 19 characters", P, o40, u"Send slides by noon"_s, "unsafe"},
        {"N=40, 20 characters", P, o40, u"Send slides by noon."_s, "accepted"},
        // N = 200 allows up to 320, and other words entirely.
        {"N=200, 320 other characters", P, o200, sized(kOther, 320), "accepted"},
        {"N=200, 321 characters", P, o200, sized(kOther, 321), "unsafe"},
        {"N=200, 99 characters", P, o200, sized(kPlanning, 99), "unsafe"},

        // Proofreading lines and words.
        {"short original gains a line", P, u"Thanks, that works for Monday."_s, u"Thanks,\nthat works for Monday."_s,
         "unsafe"},
        {"long original gains four lines", P, longTwoLines,
         longTwoLines + u"\nplanning\noffsite\nagenda\nvenue"_s, "accepted"},
        {"long original gains five lines", P, longTwoLines,
         longTwoLines + u"\nplanning\noffsite\nagenda\nvenue\ntravel"_s, "unsafe"},
        {"three more words", P, o40, u"Please do send us the final slides well before noon"_s, "unsafe"},
        {"short text keeps its words", P, u"see you tmrw"_s, u"See you tomorrow."_s, "accepted"},
        {"short text with spelling fixed", P, u"recieve teh pakage"_s, u"receive the package"_s, "accepted"},
        {"short text replaced", P, u"see you soon"_s, u"Lunch is cancelled"_s, "unsafe"},

        // Restyling length bounds: N = 10 allows 4 to 170, N = 400 up to 1,000.
        {"N=10, 170 characters", S, o10, sized(kOther, 170), "accepted"},
        {"N=10, 171 characters", S, o10, sized(kOther, 171), "unsafe"},
        {"N=10, 3 characters", S, o10, u"Eat"_s, "unsafe"},
        {"N=400, 1000 characters", S, o400, sized(kPlanning, 1000), "accepted"},
        {"N=400, 1001 characters", S, o400, sized(kPlanning, 1001), "unsafe"},
        {"N=400, 139 characters", S, o400, sized(kPlanning, 139), "unsafe"},

        // Restyling vocabulary: kept stems, or few changed letters.
        {"reworded with the same stems", S, quarterly,
         u"Thank you for sending over the quarterly planning document yesterday afternoon; it all looks "
         u"reasonable to me."_s,
         "accepted"},
        {"other words entirely", S, quarterly,
         u"Our team will cancel the offsite because budgets were frozen by finance leadership this week."_s, "unsafe"},
        {"few stems, any words", S, u"Lunch at the usual place?"_s, u"Shall we grab lunch somewhere?"_s, "accepted"},
    };
    // The function returns a std::string, so the comparison is by text and not by the address of
    // the literal.
    for (const RewriteCase& c : cases)
        EXPECT_EQ(outcomeOf(c), c.outcome) << c.name;
}

TEST(DraftRewrite, ScopeIsTheUsersOwnNewText)
{
    struct ScopeCase {
        const char* name;
        QString content;
        // The text handed to the model: the user's own words, trimmed, without signature and
        // quote.
        QString rewritable;
        // Set only when the draft holds a quote. The first string may be replaced and the second
        // has to stay; joined they give back the whole content, line breaks included. Without a
        // quote there is no span, even if a signature was found.
        std::optional<VeskCompose::ReplaceableSpan> span;
    };
    // The signature and the quote are looked for separately. When both exist, the kept part begins
    // at whichever comes first: in "Sounds good." the signature stands above the quote, so it
    // moves into the second string and the first ends after the two line breaks.
    const QList<ScopeCase> cases = {
        {"signature, no quote", u"Hi Ann,\n\nThe slides are attached.\n\n-- \nBen\nNorthwind"_s,
         u"Hi Ann,\n\nThe slides are attached."_s, std::nullopt},
        {"neither", u"  Just text.\n"_s, u"Just text."_s, std::nullopt},
        {"quote, no signature", u"Yes, Thursday works.\n\nOn Tue, Ben wrote:\n> Thursday?"_s,
         u"Yes, Thursday works."_s,
         VeskCompose::ReplaceableSpan{u"Yes, Thursday works.\n\n"_s, u"On Tue, Ben wrote:\n> Thursday?"_s}},
        {"signature above the quote", u"Sounds good.\n\n-- \nBen\n\nOn Mon, Ann wrote:\n> Lunch?"_s, u"Sounds good."_s,
         VeskCompose::ReplaceableSpan{u"Sounds good.\n\n"_s, u"-- \nBen\n\nOn Mon, Ann wrote:\n> Lunch?"_s}},
        // The quoted forward's own "-- " line is the last one; the account's block above
        // the quote is still kept out of the rewrite.
        {"signature in the quote too", u"Sounds good.\n\n-- \nBen\n\n-----Original Message-----\nFrom: Ann\n\nLunch?\n-- \nAnn"_s,
         u"Sounds good."_s,
         VeskCompose::ReplaceableSpan{u"Sounds good.\n\n"_s,
                                      u"-- \nBen\n\n-----Original Message-----\nFrom: Ann\n\nLunch?\n-- \nAnn"_s}},
    };
    for (const ScopeCase& c : cases)
        EXPECT_EQ(Actions::rewriteScope(c.content), (Actions::DraftRewriteScope{c.rewritable, c.span})) << c.name;
}

TEST(DraftRewrite, EditRatioCountsLettersAndDigitsAsPerceived)
{
    struct RatioCase {
        const char* name;
        QString a;
        QString b;
        double ratio;
    };
    // The ratio is the number of edits divided by the length of the longer text, after everything
    // but letters and digits is dropped. "abc" to "abxc" is one insertion over 4, so 0.25;
    // dividing by the shorter text would give a third. With the combining accent the last letter
    // counts as one substitution in four, while counting the accent by itself would give one in
    // five. Two texts that reduce to nothing give 0 instead of a division by zero.
    const QList<RatioCase> cases = {
        {"nothing to compare", u"!!"_s, u"--"_s, 0},
        {"punctuation and case ignored", u"Hello, World"_s, u"hello world!"_s, 0},
        {"one substitution in four", u"abcd"_s, u"abed"_s, 0.25},
        {"one insertion", u"abc"_s, u"abxc"_s, 0.25},
        // "é" as e + combining accent is one character, and differs from "e".
        {"combining mark is part of its letter", u"cafe"_s, u"cafe\u0301"_s, 0.25},
        {"all different", u"abc"_s, u"xyz"_s, 1},
    };
    // Tolerates only the last few bits of rounding, which is enough because the expected values
    // are exact in binary.
    for (const RatioCase& c : cases)
        EXPECT_DOUBLE_EQ(Actions::RewriteChecks::normalizedEditRatio(c.a, c.b), c.ratio) << c.name;
}

} // namespace
