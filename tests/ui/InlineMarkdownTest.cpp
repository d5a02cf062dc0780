/*
 * Runs short texts through the inline Markdown converter and compares the rich text it returns
 * with the expected string. Further tests watch the converter's cache through its entry counter,
 * and pass links to openLink while a recording opener stands in. The cache and the opener are
 * reached through static calls and outlive a single test, so a test that depends on either sets it
 * up first, and the opener is emptied again afterwards.
 */
#include "ui/InlineMarkdown.h"
#include "ui/TovrelDesign.h"

#include "support/QmlHarness.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(InlineMarkdown, RendersInlineStylesAndKeepsBlockSyntaxLiteral)
{
    struct Case {
        const char* text;
        // The whole string is compared, so the exact spelling of tags and entities counts, down to
        // the slash in a line break.
        const char* rich;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"**Free** to start", "<b>Free</b> to start"},
        {"__bold__ and _it_ and *it*", "<b>bold</b> and <i>it</i> and <i>it</i>"},
        {"**bold *inner***", "<b>bold <i>inner</i></b>"},
        {"use `a<b>` here", "use <code>a&lt;b&gt;</code> here"},
        {"see [the page](https://example.com/a?b=1&c=2)", "see <a href=\"https://example.com/a?b=1&amp;c=2\">the page</a>"},
        {"[plain](http://example.com)", "<a href=\"http://example.com\">plain</a>"},
        // Links that may not open show their label only.
        {"[files](file:///etc/passwd)", "files"},
        {"[run](javascript:alert(1))", "run"},
        {"[mail](mailto:a@b.c)", "mail"},
        // Our texts may hold markup characters; they stay text.
        {"<b>not bold</b> & co", "&lt;b&gt;not bold&lt;/b&gt; &amp; co"},
        // Emphasis needs a word right inside its markers; snake_case and lone stars stay.
        {"2 * 3 * 4", "2 * 3 * 4"},
        {"snake_case_name", "snake_case_name"},
        {"a ** b", "a ** b"},
        {"\\*not italic\\*", "*not italic*"},
        // Block syntax stays as written; single line breaks are kept.
        {"# Title", "# Title"},
        {"> quoted", "&gt; quoted"},
        {"- one\n+ two\n* three", "- one<br/>+ two<br/>* three"},
        {"1. first\n2. **second**", "1. first<br/>2. <b>second</b>"},
        {"    code block", "&nbsp;&nbsp;&nbsp;&nbsp;code block"},
        {"line one\nline two", "line one<br/>line two"},
        {"*unclosed", "*unclosed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InlineMarkdown::toRichText(QString::fromUtf8(c.text), QStringLiteral("en_GB")), QString::fromUtf8(c.rich))
            << c.text;
}

TEST(InlineMarkdown, CachesPerTextAndLanguage)
{
    // The counts below are absolute, so entries left by conversions in an earlier test of the same
    // process would upset them.
    InlineMarkdown::clearCache();
    const QString text = QStringLiteral("**Free** keys");
    const QString first = InlineMarkdown::toRichText(text, QStringLiteral("en"));
    EXPECT_EQ(InlineMarkdown::cachedCount(), 1);
    EXPECT_EQ(InlineMarkdown::toRichText(text, QStringLiteral("en")), first);
    EXPECT_EQ(InlineMarkdown::cachedCount(), 1);
    // Text and language together form the key: the first text under "de" and another text under
    // "en" add two entries to the one already there, which gives 3.
    InlineMarkdown::toRichText(text, QStringLiteral("de"));
    InlineMarkdown::toRichText(QStringLiteral("other"), QStringLiteral("en"));
    EXPECT_EQ(InlineMarkdown::cachedCount(), 3);
}

TEST(InlineMarkdown, OpensOnlyWebLinks)
{
    QList<QUrl> opened;
    InlineMarkdown::setLinkOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://console.groq.com/keys", true}, {"HTTP://example.com", true},    {"file:///home", false},
        {"javascript:alert(1)", false},          {"mailto:a@b.c", false},         {"https://", false},
        {"ftp://example.com", false},            {"not a url at all", false},
    };
    for (const auto& c : cases) {
        opened.clear();
        // The opener answers true each time it runs, so a false here means the link was refused
        // before reaching it; the list size confirms that.
        EXPECT_EQ(InlineMarkdownQml::shared().openLink(QString::fromLatin1(c.url)), c.opens) << c.url;
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.url;
    }
    // The opener refers to the local list, so it must be gone before the test returns and the list
    // is destroyed.
    InlineMarkdown::setLinkOpener({});
}

TEST(InlineMarkdown, QmlCallsItThroughTheModule)
{
    registerDesignModule();
    test::QmlHarness harness;
    ASSERT_TRUE(harness.load(QStringLiteral(QUORVANE_TEST_DATA_DIR "/qml/MarkdownProbe.qml"), {240, 60}));
    EXPECT_EQ(harness.rootItem()->property("rich").toString(), QStringLiteral("<b>Free</b> tier"));
}

} // namespace
} // namespace quorvane
