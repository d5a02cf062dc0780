// Finding the unsubscribe link in a plain-text body, and what may be opened.

#include "drafting/UnsubscribeHelper.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace quorvane {
namespace {

// Checks how UnsubscribeHelper picks a link out of plain text and which URLs it lets through for
// opening. A table pairs bodies with the link expected from each, a second one sorts URLs by
// scheme and host, and the last test puts a time limit on a body that is costly to search.
TEST(UnsubscribeHelperTest, FindsTheFirstKeywordLinkWithoutSentenceMarks)
{
    struct Case {
        const char* name;
        const char* body;
        const char* link; // nullptr: none
    };
    // The keyword has to be part of a web link itself: a mail address containing it does not
    // count, and a link without it is skipped in favour of a later one. Closing punctuation is
    // removed as a run, so "unsubscribe?!.;" loses four characters, while an apostrophe stays in
    // the link.
    const Case cases[] = {
        {"empty body", "", nullptr},
        {"no keyword", "Read https://example.com/news and https://example.com/a?b=c", nullptr},
        {"mail address only", "Write to unsubscribe@example.com to leave.", nullptr},
        {"upper case", "HTTPS://EXAMPLE.COM/UNSUBSCRIBE now", "HTTPS://EXAMPLE.COM/UNSUBSCRIBE"},
        {"trailing full stop", "Leave at https://example.com/unsubscribe.", "https://example.com/unsubscribe"},
        {"trailing comma", "Use https://example.com/optout, or reply", "https://example.com/optout"},
        {"closing parenthesis", "(https://example.com/opt-out/7)", "https://example.com/opt-out/7"},
        {"angle brackets", "<https://example.com/email-preferences>", "https://example.com/email-preferences"},
        {"first of two", "https://a.example.com/unsubscribe then https://b.example.com/unsubscribe",
         "https://a.example.com/unsubscribe"},
        {"keyword-less link first", "https://example.com/home https://example.com/email_settings",
         "https://example.com/email_settings"},
        {"keyword in the query", "https://example.com/l?action=unsubscribe&u=5", "https://example.com/l?action=unsubscribe&u=5"},
        {"several marks", "https://example.com/unsubscribe?!.;", "https://example.com/unsubscribe"},
        {"apostrophe kept", "https://example.com/unsubscribe'", "https://example.com/unsubscribe'"},
        {"plain http", "http://example.com/emailpreferences", "http://example.com/emailpreferences"},
        {"not a host", "https://%%%unsubscribe", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<UnsubscribeAction> found = UnsubscribeHelper::detectFromBody(QString::fromUtf8(c.body));
        if (!c.link) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->kind, UnsubscribeAction::Kind::http);
        // Comparing QUrl values ignores letter case in scheme and host but not in the path, so the
        // upper-case link still has to keep its path as written.
        EXPECT_EQ(found->url, QUrl(QString::fromUtf8(c.link), QUrl::StrictMode));
    }
}

TEST(UnsubscribeHelperTest, OnlyWebLinksMayBeOpened)
{
    struct Case {
        const char* url;
        bool safe;
    };
    for (const Case& c : {Case{"https://example.com/unsubscribe", true}, Case{"http://example.com/x", true},
                          Case{"HTTPS://EXAMPLE.COM/X", true}, Case{"file:///etc/passwd", false},
                          Case{"javascript:alert(1)", false}, Case{"mailto:unsubscribe@example.com", false},
                          Case{"smb://host/share", false}, Case{"/relative/unsubscribe", false},
                          Case{"https:///no-host", false}}) {
        EXPECT_EQ(UnsubscribeHelper::isSafeToOpen(QUrl(QString::fromUtf8(c.url))), c.safe) << c.url;
    }
}

TEST(UnsubscribeHelperTest, ACraftedBodyEndsWithinTheLimitAndShowsNothing)
{
    // A keyword up front, then links without one and without white space: every start
    // backtracks over the rest of the body.
    QString body = QStringLiteral("unsubscribe");
    // The loop adds 14,627 links of 7 characters to the 11 of the keyword, which makes exactly
    // 102,400 characters.
    while (body.size() < 100 * 1024)
        body += QStringLiteral("http://");
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(UnsubscribeHelper::detectFromBody(body).has_value());
    EXPECT_LT(timer.elapsed(), 2000);
}

} // namespace
} // namespace quorvane
