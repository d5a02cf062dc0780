// The message text a request carries: within the provider kind's budget, quoted history
// trimmed first (oldest first), then the oldest text, with the cut marked.
#include "drafting/ThreadBudget.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

// Checks how ThreadBudget::fit shortens message text, using bodies of numbered lines so that the
// kept range can be read straight from the result. One test spells out exact outputs for cuts in
// the quoted history and in the newest text. Another looks for split UTF-16 pairs at very small
// budgets, and the last puts one long body through the budget of each provider kind.
QString lines(const QString& prefix, int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << prefix + QString::number(i);
    return out.join(u'\n');
}

// QString holds UTF-16, so U+1F600 takes two units, D83D then DE00. A high unit needs a low one
// right after it and a low unit needs a high one right before it; testing both directions catches
// a cut at either end of the text.
bool hasLoneSurrogate(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()))
            return true;
        if (c.isLowSurrogate() && (i == 0 || !text.at(i - 1).isHighSurrogate()))
            return true;
    }
    return false;
}

TEST(ThreadBudget, TrimsQuotedHistoryFirstThenTheOldestText)
{
    const QString& marker = ThreadBudget::marker;
    const QString newest = u"Hi Ana,\nCan we move the review to Friday?\nBen"_s;
    const QString history = u"On Mon, 2 Mar 2026, Ana <ana@x.org> wrote:\n"_s + lines(u"> quoted line "_s, 40);
    const QString thread = newest + u"\n\n"_s + history;
    struct Case {
        const char* name;
        QString content;
        qsizetype budget;
        QString expected;
    };
    // Quoted history loses its end, so the marker closes the text; the newest text loses its
    // front, so the marker opens it. With budget 200, 45 (newest) + 2 + 43 (attribution) + 79
    // (five quoted lines) + 1 = 170 characters stand before the marker, and a sixth line would add
    // 16.
    const Case cases[] = {
        {"short message unchanged", newest, 1000, newest},
        {"exactly the budget unchanged", newest, newest.size(), newest},
        {"history trimmed from its oldest end", thread, 200,
         newest + u"\n\n"_s + u"On Mon, 2 Mar 2026, Ana <ana@x.org> wrote:\n"_s + lines(u"> quoted line "_s, 5) + u"\n"_s
             + marker},
        {"history dropped whole before the newest text is touched", thread, newest.size() + 3 + marker.size(),
         newest + u"\n\n"_s + marker},
        {"newest text over the budget keeps its latest lines", lines(u"line "_s, 100) + u"\n> old"_s, 100,
         marker + u"\n"_s + QStringList{u"line 93"_s, u"line 94"_s, u"line 95"_s, u"line 96"_s, u"line 97"_s,
                                         u"line 98"_s, u"line 99"_s, u"line 100"_s}
                                .join(u'\n')
             + u"\n"_s},
        {"one long line is cut where it must", QString(500, u'a'), 100, marker + u"\n"_s + QString(100 - marker.size() - 1, u'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ThreadBudget::Fitted fitted = ThreadBudget::fit(c.content, c.budget);
        EXPECT_EQ(fitted.text, c.expected);
        EXPECT_EQ(fitted.shortened, c.expected != c.content);
        EXPECT_LE(fitted.text.size(), c.budget);
    }
}

TEST(ThreadBudget, NeverSplitsACharacterAndStaysWithinTinyBudgets)
{
    const QString emoji = u"\U0001F600"_s;
    QString wide;
    for (int i = 0; i < 300; ++i)
        wide += emoji;
    // Budgets 40 and 41 differ by one unit, and the content with a leading x shifts each pair by
    // one, so a cut that merely counted units would land inside a pair in some of these runs.
    for (const qsizetype budget : {qsizetype(0), qsizetype(1), qsizetype(40), qsizetype(41), qsizetype(101)}) {
        SCOPED_TRACE(budget);
        for (const QString& content : {wide, u"x"_s + wide, wide + u"\n> "_s + wide}) {
            const ThreadBudget::Fitted fitted = ThreadBudget::fit(content, budget);
            EXPECT_TRUE(fitted.shortened);
            EXPECT_FALSE(hasLoneSurrogate(fitted.text));
            // The marker is kept even when the budget cannot hold it, so budgets 0 and 1 are
            // measured against the marker's length plus two instead.
            EXPECT_LE(fitted.text.size(), std::max(budget, ThreadBudget::marker.size() + 2));
            EXPECT_TRUE(fitted.text.contains(ThreadBudget::marker));
        }
    }
}

TEST(ThreadBudget, ALongMessageFitsEveryProviderKind)
{
    // The reply that once sent a 207 KB request: a 200 KB message.
    const QString body = lines(u"A long line of a long message, number "_s, 5000);
    // 5,000 prefixes of 38 characters, 18,893 digits and 4,999 line breaks make 213,892
    // characters. A provider budget at or above that would leave the body whole and fail the
    // shortened check below.
    ASSERT_GT(body.size(), 200'000);
    for (const AIProviderKind kind : allAIProviderKinds) {
        SCOPED_TRACE(rawValue(kind).toStdString());
        const qsizetype budget = ThreadBudget::forProvider(kind);
        const ThreadBudget::Fitted fitted = ThreadBudget::fit(body, budget);
        EXPECT_TRUE(fitted.shortened);
        EXPECT_LE(fitted.text.size(), budget);
        EXPECT_GT(fitted.text.size(), budget - 500); // the budget is used, not wasted
        EXPECT_TRUE(fitted.text.endsWith(u"number 5000"_s));
        if (kind != AIProviderKind::apple)
            EXPECT_LT(ThreadBudget::forProvider(AIProviderKind::apple), budget); // the on-device model's is smallest
    }
}

} // namespace
