// Writing accepted rewrites and expansions back into the open draft, against a bridge that
// records what it is asked to write.
#include "drafting/DraftWriteBack.h"

#include "DraftingTestSupport.h"
#include "mail/ComposeRichBody.h"
#include "mail/ComposeServices.h"
#include "providers/AIError.h"

#include <QCoro/QCoroTask>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

// One call as the bridge received it. Both kinds of write share this record, and leadingLength
// tells them apart.
struct Write {
    // The whole new body, or for a ranged write only the text that takes the place of the leading
    // span.
    QString body;
    std::optional<QString> rich;
    // The leading span's length of a ranged write; none for a whole body.
    std::optional<qsizetype> leadingLength;
};

struct RecordingBridge {
    QList<Write> writes;
    // When set, both writers throw it, after noting the call.
    std::optional<MailBridgeError> failure;

    // The writers point back to this bridge, so it has to outlive them. The tests pass the target
    // as a temporary, which lives until the awaiting expression ends and so covers the whole run
    // of the coroutine.
    Actions::DraftWriteTarget target()
    {
        return {
            [this](QString body, std::optional<QString> rich, MailDraftRef) -> QCoro::Task<void> {
                // Noted before the failure is thrown, so a failed attempt still counts as a write.
                writes.append({body, rich, std::nullopt});
                if (failure)
                    throw *failure;
                // This makes the lambda a coroutine, so the error above is kept in the task and
                // reaches whoever awaits it, instead of leaving at the call.
                co_return;
            },
            [this](qsizetype length, QString replacement, std::optional<QString> rich,
                   MailDraftRef) -> QCoro::Task<void> {
                // The length comes first in the call but last in the record.
                writes.append({replacement, rich, length});
                if (failure)
                    throw *failure;
                co_return;
            },
        };
    }
};

// Without a rich text the draft counts as plain, and what is written back has to be plain too.
MailDraftRef draftWith(const QString& content, std::optional<QString> rich = std::nullopt)
{
    MailDraftRef d;
    d.subject = u"Re: Venue"_s;
    d.content = content;
    d.richContent = std::move(rich);
    return d;
}

// "Old words" as a link in Georgia, then the signature: the name in Courier, the company a
// link of its own.
QString richDraftHtml()
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat body;
    body.setFontFamilies({u"Georgia"_s});
    body.setFontPointSize(15);
    body.setAnchor(true);
    body.setAnchorHref(u"https://first.example"_s);
    // The text pieces inserted from here on have to add up to the plain content the tests pair
    // with this HTML, character for character, because the signature is located by its place in
    // that text.
    c.insertText(u"Old words"_s, body);
    // An empty format ends the link and the font, which would otherwise run on into the signature.
    c.insertText(u"\n\n-- \n"_s, QTextCharFormat());
    QTextCharFormat name;
    name.setFontFamilies({u"Courier"_s});
    c.insertText(u"Ana Silva"_s, name);
    c.insertText(u"\n"_s, QTextCharFormat());
    QTextCharFormat company;
    company.setAnchor(true);
    company.setAnchorHref(u"https://northwind.example"_s);
    c.insertText(u"Northwind"_s, company);
    return doc.toHtml();
}

QTextCharFormat formatAt(QTextDocument& doc, int position)
{
    QTextCursor c(&doc);
    c.setPosition(position);
    // A cursor reports the format of the character before its position. Selecting one character
    // forward puts the cursor behind the wanted one, so the result belongs to the character at the
    // given position.
    c.setPosition(position + 1, QTextCursor::KeepAnchor);
    return c.charFormat();
}

// Keeps the error instead of checking it on the spot, so a test can first make several attempts
// and look at the bridge, and examine each error afterwards. Null means that nothing was thrown.
template <typename Fn>
std::exception_ptr failureOf(Fn fn)
{
    try {
        fn();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(DraftWriteBack, RewritesKeepTheSignature)
{
    const QString signature = u"-- \nAna Silva\nNorthwind"_s;
    struct Case {
        const char* name;
        MailDraftRef draft;
        QString text;
        QString body;
        bool rich;
    };
    // The new text is trimmed, and a single line break joins it to the signature, whatever gap the
    // draft had. In the last row the signature begins at character 11 of the plain text while the
    // rich body has only three characters, so it cannot be cut from there and the write falls back
    // to plain.
    const QList<Case> cases = {
        {"no signature", draftWith(u"old words"_s), u"  New words.\n"_s, u"New words."_s, false},
        {"plain signature", draftWith(u"Old words\n\n"_s + signature), u"New words."_s,
         u"New words.\n"_s + signature, false},
        {"rich signature", draftWith(u"Old words\n\n"_s + signature, richDraftHtml()), u"New words."_s,
         u"New words.\n"_s + signature, true},
        {"rich body shorter than the signature's place", draftWith(u"Old words\n\n"_s + signature, u"<p>Old</p>"_s),
         u"New words."_s, u"New words.\n"_s + signature, false},
    };
    for (const Case& c : cases) {
        RecordingBridge bridge;
        test::awaited(Actions::writeDraft(c.draft, c.text, bridge.target()));
        ASSERT_EQ(bridge.writes.size(), 1) << c.name;
        EXPECT_EQ(bridge.writes[0].body, c.body) << c.name;
        EXPECT_EQ(bridge.writes[0].rich.has_value(), c.rich) << c.name;
        EXPECT_EQ(bridge.writes[0].leadingLength, std::nullopt) << c.name;
    }
}

TEST(DraftWriteBack, RichSignatureKeepsItsFontAndLinkWhileTheTextTakesNoLink)
{
    const QString content = u"Old words\n\n-- \nAna Silva\nNorthwind"_s;
    RecordingBridge bridge;
    test::awaited(Actions::writeDraft(draftWith(content, richDraftHtml()), u"New words."_s, bridge.target()));
    ASSERT_EQ(bridge.writes.size(), 1);
    // Asserted because the value is read right below.
    ASSERT_TRUE(bridge.writes[0].rich);

    QTextDocument written;
    written.setHtml(*bridge.writes[0].rich);
    // The written HTML is parsed again and judged as a document, so the test does not depend on
    // how the markup is spelled. The offsets found in this text serve as document positions below.
    const QString text = ComposeRichBody::documentText(written);
    EXPECT_EQ(text, u"New words.\n-- \nAna Silva\nNorthwind"_s);
    // The new text takes font and size from the start of the old body, which was a link; the link
    // itself must not come along.
    const QTextCharFormat first = formatAt(written, 0);
    EXPECT_EQ(first.fontFamilies().toStringList(), QStringList{u"Georgia"_s});
    EXPECT_EQ(first.fontPointSize(), 15);
    EXPECT_FALSE(first.isAnchor());
    EXPECT_TRUE(first.anchorHref().isEmpty());
    EXPECT_EQ(formatAt(written, int(text.indexOf(u"Ana"_s))).fontFamilies().toStringList(), QStringList{u"Courier"_s});
    EXPECT_EQ(formatAt(written, int(text.indexOf(u"Northwind"_s))).anchorHref(), u"https://northwind.example"_s);
}

TEST(DraftWriteBack, SignatureNotFoundInThePlainBodyIsWrittenPlain)
{
    // A detector that answers a signature the body does not hold as written.
    SignatureDetector::install([](const QString& body) {
        // The marker here lacks the space after the dashes that the draft's body has, so a search
        // for this signature in the body finds nothing.
        return SignatureDetector::Split{body, u"--\nAna Silva"_s};
    });
    // Runs also when an assertion leaves the test early, so the replaced detector does not stay
    // behind for later tests.
    struct Restore {
        ~Restore() { SignatureDetector::install(nullptr); }
    } restore;
    RecordingBridge bridge;
    test::awaited(Actions::writeDraft(draftWith(u"Old words\n\n-- \nAna Silva"_s, richDraftHtml()), u"New words."_s,
                                      bridge.target()));
    ASSERT_EQ(bridge.writes.size(), 1);
    // The signature is still written, in the detector's spelling; only its formatting is given up.
    EXPECT_EQ(bridge.writes[0].body, u"New words.\n--\nAna Silva"_s);
    EXPECT_EQ(bridge.writes[0].rich, std::nullopt);
}

TEST(DraftWriteBack, ExpansionsReplaceOnlyTheKeywords)
{
    const QString below = u"-- \nAna\n\nOn Mon, Chloe wrote:\n> Venue?"_s;
    const QString content = u"pls confirm venue thu\n\n"_s + below;
    // Splits the content where the kept part begins, which leaves the keywords and the two line
    // breaks after them as the part to replace.
    const VeskCompose::ReplaceableSpan span = VeskCompose::replaceableSpan(content, below);
    RecordingBridge bridge;
    test::awaited(Actions::writeExpandedDraft(draftWith(content), u" I can confirm the venue for Thursday. \n"_s, span,
                                               bridge.target()));
    ASSERT_EQ(bridge.writes.size(), 1);
    const Write& w = bridge.writes[0];
    // A ranged write is required here, since a whole-body write would also touch the quote. The
    // length is read below, hence the assertion.
    ASSERT_TRUE(w.leadingLength);
    EXPECT_EQ(w.rich, std::nullopt);
    // The draft as the window then holds it: the keywords replaced, all below unchanged.
    EXPECT_EQ(w.body + content.mid(*w.leadingLength), u"I can confirm the venue for Thursday.\n\n"_s + below);
}

TEST(DraftWriteBack, NothingIsWrittenOnARefusal)
{
    const QString content = u"\n\n\nOn Mon, Chloe wrote:\n> Venue?"_s;
    const MailDraftRef draft = draftWith(content);
    const VeskCompose::ReplaceableSpan onlyBreaks = VeskCompose::replaceableSpan(content, {});
    // This span does not occur in the draft at all. The expected error is still the one for an
    // empty text, so the text has to be checked before the span.
    const VeskCompose::ReplaceableSpan keywords{u"venue thu\n\n"_s, u"On Mon, Chloe wrote:\n> Venue?"_s};
    RecordingBridge bridge;

    const auto emptyText = failureOf([&] { test::awaited(Actions::writeDraft(draft, u" \n\t"_s, bridge.target())); });
    const auto emptyExpansion = failureOf(
        [&] { test::awaited(Actions::writeExpandedDraft(draft, u"\n  "_s, keywords, bridge.target())); });
    const auto nothingToReplace = failureOf(
        [&] { test::awaited(Actions::writeExpandedDraft(draft, u"Expanded."_s, onlyBreaks, bridge.target())); });
    // Checked after all three attempts, so it covers each of them.
    EXPECT_TRUE(bridge.writes.isEmpty());

    EXPECT_THROW(std::rethrow_exception(emptyText), AIError);
    try {
        std::rethrow_exception(emptyExpansion);
    } catch (const KeywordExpansionRejected& e) {
        EXPECT_EQ(e.reason(), KeywordExpansionValidator::Reason::empty);
    } catch (...) {
        ADD_FAILURE() << "an empty expansion is refused as empty";
    }
    try {
        std::rethrow_exception(nothingToReplace);
    } catch (const MailBridgeError& e) {
        // Line breaks alone give nothing to replace, which is reported as a span out of bounds.
        EXPECT_EQ(e, MailBridgeError::draftRangeUnavailable(ComposeSelectionFailureCause::spanOutOfBounds));
    } catch (...) {
        ADD_FAILURE() << "a span of line breaks cannot be written";
    }
}

TEST(DraftWriteBack, TheBridgesErrorReachesTheCaller)
{
    RecordingBridge bridge;
    bridge.failure = MailBridgeError::draftChanged();
    try {
        test::awaited(Actions::writeDraft(draftWith(u"old"_s), u"new"_s, bridge.target()));
        // Reached only if the bridge's error was swallowed on the way.
        ADD_FAILURE() << "the write failed";
    } catch (const MailBridgeError& e) {
        EXPECT_EQ(e, MailBridgeError::draftChanged());
    }
}

} // namespace
