/*
 * Checks how addresses, Message-IDs, header blocks and subjects are reduced to the forms in which
 * they can be compared. A table pairs each input with its expected result, and one loop runs them
 * all; single strings are wrapped in a list so that they fit the same table as the list functions.
 * A separate test covers sort order and Unicode equivalence, which plain ASCII rows can't show.
 */
#include "mail/FollowUpIdentity.h"

#include <gtest/gtest.h>

using namespace quorvane;
namespace Id = quorvane::FollowUpIdentity;

namespace {

// A row whose expected value is {""} wants one empty string, while {} wants an empty list. The
// first fits the single-value functions, the second the header rows that find no ID.
struct Row {
    const char* name;
    // Held as a callable, so the function under test runs inside the loop, next to the check that
    // prints the row's name.
    std::function<QStringList()> actual;
    QStringList expected;
};

QStringList one(const QString& s)
{
    return {s};
}

} // namespace

// The header rows fix some less obvious rules. Loose words count as IDs only when the field has no
// bracketed one: "abc.1, def.2" gives both, but "loose.9 <abc.1> trailing" gives just abc.1. A
// blank line does not end the block, so late.1 is still found. Subject prefixes are taken off one
// after another from the front until something else stands there, so "Sv:vs:re:Plan" becomes
// "plan" while "[External] Re: Plan" keeps its "re:".
TEST(FollowUpIdentity, NormalFormsOfEveryKind)
{
    const Row rows[] = {
        // Addresses.
        {"display name", [] { return one(Id::normalizedAddress(QStringLiteral(" Ada Lovelace <ADA@Example.ORG> "))); },
         {"ada@example.org"}},
        {"quoted name with a comma",
         [] { return one(Id::normalizedAddress(QStringLiteral("\"Lovelace, Ada\" <ada@example.org>"))); },
         {"ada@example.org"}},
        {"last bracket pair", [] { return one(Id::normalizedAddress(QStringLiteral("<old@x.org> Ada <new@x.org>"))); },
         {"new@x.org"}},
        {"lone opening bracket", [] { return one(Id::normalizedAddress(QStringLiteral("<ada@x.org"))); },
         {"ada@x.org"}},
        {"lone closing bracket", [] { return one(Id::normalizedAddress(QStringLiteral("ada@x.org>"))); },
         {"ada@x.org"}},
        {"empty brackets", [] { return one(Id::normalizedAddress(QStringLiteral("<>"))); }, {""}},
        {"mailto kept", [] { return one(Id::normalizedAddress(QStringLiteral("MAILTO:Ada@x.org"))); },
         {"mailto:ada@x.org"}},
        {"comment kept", [] { return one(Id::normalizedAddress(QStringLiteral("ada@x.org (Ada)"))); },
         {"ada@x.org (ada)"}},
        {"quotes and apostrophes stripped", [] { return one(Id::normalizedAddress(QStringLiteral("'\"ada@x.org\"'"))); },
         {"ada@x.org"}},
        {"address list",
         [] {
             // Four entries become two: both spellings of zed fold into one, the null string is
             // dropped, and sorting puts amy first although it was passed last.
             return Id::normalizedAddresses({QStringLiteral(" Zed@X.org "), QStringLiteral("zed@x.org"), QString(),
                                             QStringLiteral("amy@x.org")});
         },
         {"amy@x.org", "zed@x.org"}},
        // Message-IDs.
        {"spaced and bracketed id", [] { return one(Id::normalizedMessageID(QStringLiteral(" <ABC.1> "))); },
         {"abc.1"}},
        {"double brackets", [] { return one(Id::normalizedMessageID(QStringLiteral("<<abc.1>>"))); }, {"abc.1"}},
        {"inner brackets kept", [] { return one(Id::normalizedMessageID(QStringLiteral("a<B>c"))); }, {"a<b>c"}},
        {"id list",
         [] {
             // "<b.2>" and "B.2" are one ID after normalizing, "<>" leaves nothing and is dropped,
             // and a.1 moves to the front.
             return Id::normalizedMessageIDs(
                 {QStringLiteral("<b.2>"), QStringLiteral("B.2"), QStringLiteral("<>"), QStringLiteral("a.1")});
         },
         {"a.1", "b.2"}},
        // Header blocks.
        {"CR LF like LF",
         [] { return Id::threadMessageIDs(QStringLiteral("Subject: x\r\nIn-Reply-To: <A.1>\r\nReferences: <b.2>\r\n")); },
         {"a.1", "b.2"}},
        {"lone CR ends a line",
         [] { return Id::threadMessageIDs(QStringLiteral("Subject: x\rReferences: <c.3>\r")); }, {"c.3"}},
        {"folded over three lines",
         [] {
             // A line that starts with a space or a tab continues the field above it, so all three
             // IDs belong to References; the Subject line then ends the field.
             return Id::threadMessageIDs(
                 QStringLiteral("References: <a.1>\n <b.2>\n\t<c.3>\nSubject: folded\n"));
         },
         {"a.1", "b.2", "c.3"}},
        {"space before the colon is another field",
         [] { return Id::threadMessageIDs(QStringLiteral("References : <a.1>\n")); }, {}},
        {"in-reply-to and references merged",
         [] { return Id::threadMessageIDs(QStringLiteral("In-Reply-To: <A.1>\nReferences: <b.2> <a.1>\n")); },
         {"a.1", "b.2"}},
        {"loose ids", [] { return Id::threadMessageIDs(QStringLiteral("References: abc.1, def.2\n")); },
         {"abc.1", "def.2"}},
        {"bracketed id and loose text",
         [] { return Id::threadMessageIDs(QStringLiteral("References: loose.9 <abc.1> trailing\n")); }, {"abc.1"}},
        {"only a Message-ID field", [] { return Id::threadMessageIDs(QStringLiteral("Message-ID: <own.1>\n")); }, {}},
        {"every line a header line",
         [] { return Id::threadMessageIDs(QStringLiteral("Subject: x\n\nReferences: <late.1>\n")); }, {"late.1"}},
        {"names lower-cased",
         [] { return Id::parsedHeaderFields(QStringLiteral("REFERENCES:  <a.1>  \nReferences:<b.2>"))
                  .value(QStringLiteral("references")); },
         {"<a.1>", "<b.2>"}},
        // Subjects.
        {"mixed prefixes", [] { return one(Id::normalizedSubject(QStringLiteral("RE: Fwd:  Budget"))); }, {"budget"}},
        {"diacritics folded", [] { return one(Id::normalizedSubject(QStringLiteral("AW: Résumé"))); }, {"resume"}},
        {"prefixes without spaces", [] { return one(Id::normalizedSubject(QStringLiteral("Sv:vs:re:Plan"))); },
         {"plan"}},
        {"other colon kept", [] { return one(Id::normalizedSubject(QStringLiteral("Meeting: agenda"))); },
         {"meeting: agenda"}},
        {"counted prefix stops", [] { return one(Id::normalizedSubject(QStringLiteral("Re[2]: Plan"))); },
         {"re[2]: plan"}},
        {"prefix alone", [] { return one(Id::normalizedSubject(QStringLiteral("Re:"))); }, {""}},
        {"double space kept", [] { return one(Id::normalizedSubject(QStringLiteral("Re: Q3  plan"))); },
         {"q3  plan"}},
        {"bracketed tag kept", [] { return one(Id::normalizedSubject(QStringLiteral("[External] Re: Plan"))); },
         {"[external] re: plan"}},
    };
    // A failed row does not stop the loop, so one run reports every row that is wrong.
    for (const Row& row : rows)
        EXPECT_EQ(row.actual(), row.expected) << row.name;
}

// In UTF-16 the emoji begins with the unit D83D, which is below FF41, so comparing units would put
// it before the fullwidth letter. Of the two equivalent spellings of "é" the expected list holds
// the decomposed one, which was passed first; QString equality compares code units, so returning
// the composed form would fail.
TEST(FollowUpIdentity, SortsByScalarValue)
{
    // U+FF41 (fullwidth a) sorts before U+1F600 by scalar value, though not by UTF-16 unit;
    // a decomposed "é" is the same entry as the composed one.
    EXPECT_EQ(Id::normalizedMessageIDs({QStringLiteral("\U0001F600@x"), QStringLiteral("\uFF41@x"),
                                        QStringLiteral("e\u0301@x"), QStringLiteral("\u00E9@x")}),
              (QStringList{QStringLiteral("e\u0301@x"), QStringLiteral("\uFF41@x"), QStringLiteral("\U0001F600@x")}));
}
