/*
 * Drives a Host and its real windows inside the test process, on a sample mailbox written afresh
 * for each fixture test. Tests open windows through the host, change them through their widgets,
 * the accessibility tree or injected keys, and then read the result back from the widgets, the
 * tree or the mail store. Host, store and windows share one event loop with the test, so effects
 * that travel as queued events are visible only after processEvents(). Messages are named by
 * Message-ID and turned into the store's numeric ids by the fixture. The window placement rule is
 * also checked alone, as plain rectangle arithmetic.
 */
#include "support/Artifacts.h"

#include "mailhost/core/MailStore.h"
#include "mailhost/core/SampleMailbox.h"
#include "mailhost/core/SelectionModel.h"
#include "mailhost/ui/AxTree.h"
#include "mailhost/ui/ComposeWindow.h"
#include "mailhost/ui/Host.h"
#include "mailhost/ui/KeyInjector.h"
#include "mailhost/ui/MainWindow.h"
#include "mailhost/ui/PrivacySettingsWindow.h"
#include "mailhost/ui/WindowPlacement.h"
#include "mailhost/ui/WindowRegistry.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvane::mailhost;
using nlohmann::json;

namespace {

class HostWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come first, because it fills in the configuration that the Host is built from. A
        // fatal failure here keeps the test body from running, and TearDown then resets a null
        // pointer, which does nothing.
        ASSERT_TRUE(writeSampleMailbox(dir.path() + QStringLiteral("/mail"), &config, nullptr));
        host = std::make_unique<Host>(config, dir.path() + QStringLiteral("/data"));
        host->start();
        // Without this wait idOf() could search a store that does not hold the messages yet. The
        // events queued meanwhile are then delivered, so that the windows start from the finished
        // index.
        host->store()->waitForIndexing();
        QCoreApplication::processEvents();
    }
    void TearDown() override { host.reset(); }

    // Goes through the mailboxes of all accounts and returns the first match, or 0 when there is
    // none.
    qint64 idOf(const QString& messageId)
    {
        for (const Account& a : config.accounts)
            for (const MailboxInfo& mb : host->store()->mailboxes(a.id))
                for (const MessageRecord& r : host->store()->messages(a.id, mb.name))
                    if (r.messageId == messageId)
                        return r.id;
        return 0;
    }
    // A refused read marks the test failed but still returns the value, so the tree walks below
    // also report elements that cannot be read.
    json get(quint64 element, const char* attribute)
    {
        const AxResult r = host->accessibility()->attribute(element, QString::fromLatin1(attribute));
        EXPECT_TRUE(r.ok()) << qPrintable(r.message);
        return r.value;
    }
    // Breadth first, starting with the given element itself. It returns 0 when nothing matches,
    // which lets callers use the result as a truth value.
    quint64 find(quint64 from, const QString& identifier)
    {
        QList<quint64> queue{from};
        while (!queue.isEmpty()) {
            const quint64 e = queue.takeFirst();
            const json id = get(e, "AXIdentifier");
            // Elements without an identifier may answer with something other than a string, and
            // converting that would throw; hence the type check first.
            if (id.is_string() && QString::fromStdString(id.get<std::string>()) == identifier)
                return e;
            for (const json& c : get(e, "AXChildren"))
                queue << c["element"].get<quint64>();
        }
        return 0;
    }
    // The same walk by role. Where several elements have the role, the one nearest to the start
    // wins.
    quint64 findRole(quint64 from, const char* role)
    {
        QList<quint64> queue{from};
        while (!queue.isEmpty()) {
            const quint64 e = queue.takeFirst();
            if (get(e, "AXRole") == role)
                return e;
            for (const json& c : get(e, "AXChildren"))
                queue << c["element"].get<quint64>();
        }
        return 0;
    }
    // Declared before the host, which keeps its files inside this folder.
    QTemporaryDir dir;
    HostConfig config;
    std::unique_ptr<Host> host;
};

} // namespace

TEST_F(HostWindowsTest, ReplyWindowCarriesRecipientsQuoteAndThreadHeaders)
{
    const qint64 original = idOf(QStringLiteral("offsite-3@northwind.example"));
    ComposeWindow* reply = host->openReply(original, true);
    ASSERT_TRUE(reply);
    const ComposeContent c = reply->content();
    EXPECT_EQ(c.subject, QStringLiteral("Re: Q3 planning offsite")); // no second "Re: "
    EXPECT_EQ(joinAddresses(c.to), QStringLiteral("Ben Okafor <ben.okafor@northwind.example>"));
    EXPECT_EQ(joinAddresses(c.cc), QStringLiteral("Chloe Martin <chloe.martin@northwind.example>")); // never the own address
    EXPECT_EQ(c.from.address, QStringLiteral("ana.silva@northwind.example"));
    // Room to write, the account's signature, then the quote.
    EXPECT_TRUE(c.body.startsWith(QStringLiteral("\n\n-- \nAna Silva\nNorthwind\n"))) << c.body.toStdString();
    // Compares positions: the "On ..." line that opens the quote must come after the signature. A
    // missing quote gives -1 and fails as well.
    EXPECT_GT(c.body.indexOf(QStringLiteral("\nOn ")), c.body.indexOf(QStringLiteral("Northwind")));
    EXPECT_TRUE(c.body.contains(QStringLiteral("> Yes, please invite them.")));
    // Text that was already quoted in the original gains one more level.
    EXPECT_TRUE(c.body.contains(QStringLiteral(">> Sure, I'll send")));
    const ComposeSessionMetadata m = reply->metadata();
    EXPECT_EQ(m.action, QStringLiteral("replyAll"));
    EXPECT_EQ(m.toAddresses, QStringList{QStringLiteral("ben.okafor@northwind.example")});
    EXPECT_EQ(m.originalFromAddress, QStringLiteral("ben.okafor@northwind.example"));

    // A new reply has its caret at the very start, above the signature; the check further down
    // that the saved text starts with these words relies on it.
    reply->bodyEditor()->textCursor().insertText(QStringLiteral("Great, thanks!"));
    QString error;
    ASSERT_TRUE(reply->saveDraft(&error)) << qPrintable(error);
    const auto draft = host->store()->message(*reply->draftId());
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->mailbox, QStringLiteral("Drafts"));
    EXPECT_TRUE(draft->isDraft());
    // Read back from the store, so these checks cover what was written to the message and not what
    // the window still holds.
    const ParsedMessage saved = host->store()->parsed(draft->id);
    EXPECT_EQ(saved.subject, QStringLiteral("Re: Q3 planning offsite"));
    EXPECT_EQ(saved.inReplyTo, QStringLiteral("offsite-3@northwind.example"));
    // The thread chain is the original's ancestors in order, with the original itself last; that
    // last entry is also the In-Reply-To.
    EXPECT_EQ(saved.references, (QStringList{QStringLiteral("offsite-1@northwind.example"), QStringLiteral("offsite-2@northwind.example"),
                                             QStringLiteral("offsite-3@northwind.example")}));
    EXPECT_TRUE(saved.textBody.startsWith(QStringLiteral("Great, thanks!")));
    EXPECT_FALSE(saved.htmlBody.isEmpty());

    // Saving again replaces the draft; sending moves it into Sent and marks the original.
    reply->subjectField()->setText(QStringLiteral("Re: Q3 planning offsite (dinner)"));
    ASSERT_TRUE(reply->saveDraft());
    EXPECT_EQ(host->store()->messages(config.accounts[0].id, QStringLiteral("Drafts")).size(), 2); // sample draft + ours
    // Taken before sending, because the next lookup uses the same id: the message has to keep its
    // id when it moves from Drafts to Sent.
    const qint64 draftId = *reply->draftId();
    ASSERT_TRUE(reply->send(&error)) << qPrintable(error);
    EXPECT_EQ(host->store()->message(draftId)->mailbox, QStringLiteral("Sent"));
    EXPECT_EQ(host->store()->messages(config.accounts[0].id, QStringLiteral("Drafts")).size(), 1);
    EXPECT_TRUE(host->store()->message(original)->isReplied());
}

TEST_F(HostWindowsTest, AccessibilityTreeExposesTheComposeWindow)
{
    ComposeWindow* reply = host->openReply(idOf(QStringLiteral("climb-1@example.net")), false);
    AxTree* ax = host->accessibility();
    const quint64 window = ax->elementFor(reply);
    // axElement() gives the JSON form in which one element refers to another, so references can be
    // compared directly.
    EXPECT_EQ(get(AxTree::kApplication, "AXFocusedWindow"), axElement(window));
    EXPECT_EQ(get(AxTree::kApplication, "AXWindows")[0], axElement(window));
    EXPECT_EQ(get(window, "AXRole"), "AXWindow");
    EXPECT_EQ(get(window, "AXTitle"), "Re: Climbing on Saturday?");
    EXPECT_EQ(get(window, "AXMain"), true);
    EXPECT_EQ(get(window, "AXMinimized"), false);

    const quint64 subject = find(window, QStringLiteral("Mail.subjectField"));
    const quint64 to = find(window, QStringLiteral("Mail.toField"));
    const quint64 from = find(window, QStringLiteral("popup_from"));
    ASSERT_TRUE(subject && to && from && find(window, QStringLiteral("Mail.ccField")) && find(window, QStringLiteral("Mail.bccField")));
    EXPECT_EQ(get(subject, "AXValue"), "Re: Climbing on Saturday?");
    EXPECT_EQ(get(from, "AXRole"), "AXPopUpButton");
    EXPECT_EQ(get(from, "AXValue"), "Ana Silva <ana.silva@example.org>");
    // Equal parents show that the two header fields are siblings in the tree.
    EXPECT_EQ(get(subject, "AXParent"), get(to, "AXParent"));

    // Recipient tokens: one per address; new text makes new tokens.
    const json tokens = get(to, "AXChildren");
    ASSERT_EQ(tokens.size(), 1u);
    const quint64 token = tokens[0]["element"].get<quint64>();
    EXPECT_EQ(get(token, "AXSubrole"), "AXTextAttachment");
    EXPECT_EQ(get(token, "AXValue"), "Marco Rossi <marco.rossi@example.net>");
    // One address is appended, but the token of the unchanged address is replaced too. A client
    // must therefore fetch the tokens again after any edit, as the old element number is no longer
    // valid.
    reply->toField()->setText(reply->toField()->text() + QStringLiteral(", x@example.net"));
    const json renewed = get(to, "AXChildren");
    ASSERT_EQ(renewed.size(), 2u);
    EXPECT_NE(renewed[0]["element"].get<quint64>(), token);
    EXPECT_EQ(ax->attribute(token, QStringLiteral("AXValue")).error, QStringLiteral("InvalidElement"));

    // The body: a text area that takes focus and ranged replacement.
    const quint64 body = findRole(window, "AXTextArea");
    ASSERT_TRUE(body);
    EXPECT_TRUE(ax->isSettable(body, QStringLiteral("AXFocused")).value.get<bool>());
    EXPECT_TRUE(ax->parameterizedAttributeNames(body).contains(QStringLiteral("AXReplaceRangeWithText")));
    // Focus set through one element must be seen from both sides: the application names the body
    // as focused, and the body says so itself.
    ASSERT_TRUE(ax->setAttribute(body, QStringLiteral("AXFocused"), true).ok());
    EXPECT_EQ(get(AxTree::kApplication, "AXFocusedUIElement"), axElement(body));
    EXPECT_EQ(get(body, "AXFocused"), true);

    // Ranges count UTF-16 units: the emoji is two.
    ASSERT_TRUE(ax->setAttribute(body, QStringLiteral("AXValue"), "Hi 🙂 there\nsecond line").ok());
    // "Hi " is 3 units, the emoji 2, " there" 6, the line break 1 and "second line" 11, together
    // 23.
    EXPECT_EQ(get(body, "AXNumberOfCharacters"), 23);
    ASSERT_TRUE(ax->setAttribute(body, QStringLiteral("AXSelectedTextRange"), json{{"location", 3}, {"length", 2}}).ok());
    EXPECT_EQ(get(body, "AXSelectedText"), "🙂");
    // The emoji fills 3 and 4 and the space 5, so "there" begins at 6.
    EXPECT_EQ(ax->parameterizedAttribute(body, QStringLiteral("AXStringForRange"), json{{"location", 6}, {"length", 5}}).value, "there");
    // The start lies inside the text, but 20 + 5 = 25 goes past its 23 units. Such a range is
    // refused, not shortened.
    EXPECT_EQ(ax->setAttribute(body, QStringLiteral("AXSelectedTextRange"), json{{"location", 20}, {"length", 5}}).error,
              QStringLiteral("IllegalArgument"));
    // Two different refusals: an attribute that exists but is read-only, and on the next line one
    // that the element does not have.
    EXPECT_EQ(ax->setAttribute(subject, QStringLiteral("AXRole"), "x").error, QStringLiteral("NotSettable"));
    EXPECT_EQ(ax->attribute(body, QStringLiteral("AXNoSuchThing")).error, QStringLiteral("AttributeUnsupported"));

    // Text markers walk code points and read back ranges.
    const AxResult all = ax->parameterizedAttribute(body, QStringLiteral("AXTextMarkerRangeForUIElement"), axElement(body));
    EXPECT_EQ(all.value, (json{{"textMarkerRange", {0, 23}}}));
    json marker = ax->parameterizedAttribute(body, QStringLiteral("AXStartTextMarkerForTextMarkerRange"), all.value).value;
    // Starting from 0, the four steps give 1, 2, 3 and then 5.
    for (int i = 0; i < 4; ++i)
        marker = ax->parameterizedAttribute(body, QStringLiteral("AXNextTextMarkerForTextMarker"), marker).value;
    EXPECT_EQ(marker, (json{{"textMarker", 5}})); // stepped over the surrogate pair in one step
    // The markers are passed in reverse, 5 before 0, and the range must still come out as 0 to 5.
    const json range = ax->parameterizedAttribute(body, QStringLiteral("AXTextMarkerRangeForUnorderedTextMarkers"),
                                                  json::array({marker, json{{"textMarker", 0}}})).value;
    EXPECT_EQ(ax->parameterizedAttribute(body, QStringLiteral("AXStringForTextMarkerRange"), range).value, "Hi 🙂");
    ASSERT_TRUE(ax->setAttribute(body, QStringLiteral("AXSelectedTextMarkerRange"), range).ok());
    EXPECT_EQ(get(body, "AXSelectedTextRange"), (json{{"location", 0}, {"length", 5}}));
    // Replaces only "Hi", units 0 and 1; the emoji and all that follows must stay as they were.
    ASSERT_TRUE(ax->parameterizedAttribute(body, QStringLiteral("AXReplaceRangeWithText"),
                                           json{{"range", {{"location", 0}, {"length", 2}}}, {"text", "Hello"}}).ok());
    EXPECT_EQ(get(body, "AXValue"), "Hello 🙂 there\nsecond line");

    // A closed window's elements are gone for good.
    reply->discard();
    QCoreApplication::processEvents();
    // processEvents() does not deliver deferred deletions when it is called outside a running
    // event loop, so they are sent explicitly. Otherwise the window could still exist at the
    // checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ax->attribute(body, QStringLiteral("AXValue")).error, QStringLiteral("InvalidElement"));
    EXPECT_EQ(ax->attribute(window, QStringLiteral("AXTitle")).error, QStringLiteral("InvalidElement"));
}

TEST_F(HostWindowsTest, AccessibilityRangesOutsideTheTextAreRefused)
{
    // Clients send any JSON number; nothing outside the text may wrap into it.
    ComposeWindow* compose = host->openNewMessage({}, {}, {});
    AxTree* ax = host->accessibility();
    const quint64 body = ax->elementFor(compose->bodyEditor());
    const quint64 subject = ax->elementFor(compose->subjectField());
    // This is 4294967297, whose low 32 bits are 1. A cast to a 32-bit int would turn it into a
    // valid position in the ten-character text and change the wrong place.
    const json wraps = (std::uint64_t(1) << 32) + 1; // position 1 once cut to 32 bits
    // This is 2147483647. Added to location 5 it no longer fits a 32-bit int, so a check computing
    // location + length in that type could see a negative end and let it through.
    const json intMax = std::numeric_limits<qint32>::max();
    struct Case {
        const char* what;
        quint64 element;
        const char* attribute;
        json value;
        bool parameterized;
    };
    // The same bad numbers are sent through each way in: selection, marker range, replacement,
    // reading a string and stepping markers, on the multi-line body and the single-line subject.
    // The largest unsigned value would become -1 in a signed type, and 11 is the first position
    // beyond the ten characters.
    const Case cases[] = {
        {"location above 32 bits", body, "AXSelectedTextRange", {{"location", wraps}, {"length", 2}}, false},
        {"length above 32 bits", body, "AXSelectedTextRange", {{"location", 1}, {"length", wraps}}, false},
        {"end past int", body, "AXSelectedTextRange", {{"location", 5}, {"length", intMax}}, false},
        {"field end past int", subject, "AXSelectedTextRange", {{"location", 5}, {"length", intMax}}, false},
        {"negative location", body, "AXSelectedTextRange", {{"location", -1}, {"length", 2}}, false},
        {"largest unsigned", body, "AXSelectedTextRange", {{"location", UINT64_MAX}, {"length", 1}}, false},
        {"fractional location", body, "AXSelectedTextRange", {{"location", 1.5}, {"length", 1}}, false},
        {"just past the end", body, "AXSelectedTextRange", {{"location", 11}, {"length", 0}}, false},
        {"marker range above 32 bits", body, "AXSelectedTextMarkerRange", {{"textMarkerRange", {1, wraps}}}, false},
        {"replace above 32 bits", body, "AXReplaceRangeWithText", {{"range", {{"location", wraps}, {"length", 2}}}, {"text", "XX"}}, true},
        {"replace past int", body, "AXReplaceRangeWithText", {{"range", {{"location", 5}, {"length", intMax}}}, {"text", "XX"}}, true},
        {"field replace above 32 bits", subject, "AXReplaceRangeWithText", {{"range", {{"location", wraps}, {"length", 0}}}, {"text", "XX"}}, true},
        {"string above 32 bits", body, "AXStringForRange", {{"location", wraps}, {"length", 2}}, true},
        {"marker string above 32 bits", body, "AXStringForTextMarkerRange", {{"textMarkerRange", {wraps, 3}}}, true},
        {"end marker above 32 bits", body, "AXEndTextMarkerForTextMarkerRange", {{"textMarkerRange", {0, wraps}}}, true},
        {"next marker above 32 bits", body, "AXNextTextMarkerForTextMarker", {{"textMarker", wraps}}, true},
        {"previous marker above 32 bits", body, "AXPreviousTextMarkerForTextMarker", {{"textMarker", wraps}}, true},
        {"unordered markers above 32 bits", body, "AXTextMarkerRangeForUnorderedTextMarkers",
         json::array({{{"textMarker", wraps}}, {{"textMarker", 0}}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both elements are reset before each case, so that a change let through by one case
        // cannot hide in the next. The caret goes to 0 explicitly, because setting a text can
        // leave it at the end.
        for (quint64 e : {body, subject}) {
            ASSERT_TRUE(ax->setAttribute(e, QStringLiteral("AXValue"), "0123456789").ok());
            ASSERT_TRUE(ax->setAttribute(e, QStringLiteral("AXSelectedTextRange"), json{{"location", 0}, {"length", 0}}).ok());
        }
        const QString attribute = QString::fromLatin1(c.attribute);
        // Parameterized attributes and plain ones are reached through different calls; the flag in
        // the table says which one the case needs.
        const AxResult r = c.parameterized ? ax->parameterizedAttribute(c.element, attribute, c.value)
                                           : ax->setAttribute(c.element, attribute, c.value);
        EXPECT_EQ(r.error, QStringLiteral("IllegalArgument")) << r.value.dump();
        // A refusal must also leave no trace: neither the text nor the selection may have changed,
        // even in part.
        EXPECT_EQ(get(c.element, "AXValue"), "0123456789");
        EXPECT_EQ(get(c.element, "AXSelectedTextRange"), (json{{"location", 0}, {"length", 0}}));
    }
    // The last position is still a place to put the caret.
    EXPECT_TRUE(ax->setAttribute(body, QStringLiteral("AXSelectedTextRange"), json{{"location", 10}, {"length", 0}}).ok());
    // There is no marker after the last position, so the value is null and not an 11th position.
    EXPECT_EQ(ax->parameterizedAttribute(body, QStringLiteral("AXNextTextMarkerForTextMarker"), json{{"textMarker", 10}}).value,
              nullptr);
}

TEST_F(HostWindowsTest, LongTextSetThroughAccessibilityWrapsWithoutRescanning)
{
    // Qt's word wrapping rescans a run without break opportunities for every line (a
    // megabyte took half a minute): such text wraps anywhere, other text at words.
    ComposeWindow* compose = host->openNewMessage({}, {}, {});
    AxTree* ax = host->accessibility();
    QTextEdit* editor = compose->bodyEditor();
    const quint64 body = ax->elementFor(editor);
    // 102400 characters without a single place to break the line.
    const QString blob(100 * 1024, u'x');
    ASSERT_TRUE(ax->setAttribute(body, QStringLiteral("AXValue"), blob.toStdString()).ok());
    EXPECT_EQ(editor->wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_EQ(editor->toPlainText(), blob);
    EXPECT_EQ(get(body, "AXSelectedTextRange"), (json{{"location", blob.size()}, {"length", 0}})); // caret after it
    EXPECT_EQ(editor->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    // The wrap mode follows the present text, so ordinary text set after the blob brings word
    // wrapping back.
    ASSERT_TRUE(ax->setAttribute(body, QStringLiteral("AXValue"), "Dear Ben, thanks.").ok());
    EXPECT_EQ(editor->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Two runs joined by an edit count as one.
    const std::string half(3000, 'y');
    ASSERT_TRUE(ax->setAttribute(body, QStringLiteral("AXValue"), half + " " + half).ok());
    EXPECT_EQ(editor->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    ASSERT_TRUE(ax->parameterizedAttribute(body, QStringLiteral("AXReplaceRangeWithText"),
                                           json{{"range", {{"location", 3000}, {"length", 1}}}, {"text", "zz"}}).ok());
    EXPECT_EQ(editor->wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_EQ(editor->toPlainText().size(), 6002);
}

TEST_F(HostWindowsTest, SyntheticKeysActOnTheFrontmostWindowOnly)
{
    ComposeWindow* reply = host->openReply(idOf(QStringLiteral("climb-1@example.net")), false);
    // Key presses are accepted only while a host window is in front, so the test waits until the
    // reply is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(reply));
    QTextEdit* body = reply->bodyEditor();
    body->setPlainText(QStringLiteral("pasted line"));
    body->setFocus();
    KeyInjector* keys = host->keys();
    ASSERT_TRUE(keys->post(Qt::Key_A, Qt::ControlModifier));
    EXPECT_EQ(body->textCursor().selectedText(), QStringLiteral("pasted line"));
    ASSERT_TRUE(keys->post(Qt::Key_C, Qt::ControlModifier));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("pasted line"));
    // Moves to the end and drops the selection made by Ctrl+A. Without this the Return below would
    // replace the selected line instead of adding one after it.
    ASSERT_TRUE(keys->post(Qt::Key_End, Qt::ControlModifier));
    ASSERT_TRUE(keys->post(Qt::Key_Return, 0));
    ASSERT_TRUE(keys->post(Qt::Key_V, Qt::ControlModifier));
    EXPECT_EQ(body->toPlainText(), QStringLiteral("pasted line\npasted line"));
    // From the start of the text, two Shift+Right presses select "pa". The later Shift+End keeps
    // the same anchor and extends to the end of the first line only.
    ASSERT_TRUE(keys->post(Qt::Key_Home, Qt::ControlModifier));
    ASSERT_TRUE(keys->post(Qt::Key_Right, Qt::ShiftModifier));
    ASSERT_TRUE(keys->post(Qt::Key_Right, Qt::ShiftModifier));
    EXPECT_EQ(body->textCursor().selectedText(), QStringLiteral("pa"));
    ASSERT_TRUE(keys->post(Qt::Key_End, Qt::ShiftModifier));
    EXPECT_EQ(body->textCursor().selectedText(), QStringLiteral("pasted line"));

    // Another program in front: the press does not reach the host.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(host->windows()->isFrontmost());
    // post() reports the press as not delivered, which lets a caller tell it from a key that had
    // no visible effect.
    EXPECT_FALSE(keys->post(Qt::Key_A, Qt::ControlModifier));
    EXPECT_EQ(host->accessibility()->attribute(AxTree::kApplication, QStringLiteral("AXFrontmost")).value, false);
}

TEST_F(HostWindowsTest, ViewerFollowsRequestedSelection)
{
    const qint64 a = idOf(QStringLiteral("gruesse@familie.example"));
    const qint64 b = idOf(QStringLiteral("climb-1@example.net"));
    // Both messages are in the INBOX of the second account, so the viewer has to change account
    // and then select two rows.
    host->selection()->request({a, b});
    QCoreApplication::processEvents();
    MainWindow* main = host->mainWindow();
    EXPECT_EQ(main->currentAccount(), config.accounts[1].id);
    EXPECT_EQ(main->currentMailbox(), QStringLiteral("INBOX"));
    EXPECT_EQ(main->messageList()->selectionModel()->selectedRows().size(), 2);
    QList<qint64> ids = host->selection()->ids();
    // Both lists are sorted, because only which messages are selected is checked, not their order.
    std::sort(ids.begin(), ids.end());
    QList<qint64> expected{a, b};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);

    // Keyboard navigation in the list moves the selection.
    main->messageList()->setFocus();
    // A plain Down press replaces the two selected rows by one, and the selection model has to
    // follow the list, the reverse of the request above.
    QTest::keyClick(main->messageList(), Qt::Key_Down);
    EXPECT_EQ(host->selection()->ids().size(), 1);
}

TEST_F(HostWindowsTest, ScreenshotOfTheSampleMailbox)
{
    MainWindow* main = host->mainWindow();
    host->selection()->request({idOf(QStringLiteral("offsite-3@northwind.example"))});
    QCoreApplication::processEvents();
    // A fixed size keeps the picture the same whatever screen the test runs on.
    main->resize(1100, 700);
    const QImage window = main->grab().toImage();
    ASSERT_FALSE(window.isNull());
    ASSERT_TRUE(window.save(quorvane::testing::artifactPath(QStringLiteral("mailhost-window.png"))));
    ComposeWindow* reply = host->openReply(idOf(QStringLiteral("offsite-3@northwind.example")), true);
    ASSERT_TRUE(reply->grab().toImage().save(quorvane::testing::artifactPath(QStringLiteral("mailhost-reply-window.png"))));
    // A rough floor on the file size: an empty, evenly coloured window would compress to much
    // less.
    EXPECT_GT(QFile(quorvane::testing::artifactPath(QStringLiteral("mailhost-window.png"))).size(), 10000);
}

TEST_F(HostWindowsTest, TheViewerOffersThePrivacySettings)
{
    // The user finds where consent is changed in the host's own menu.
    MainWindow* main = host->mainWindow();
    // Found by object name, since the visible text depends on the language. Entries of the menu
    // bar that have no submenu are skipped.
    QAction* entry = nullptr;
    for (QAction* menu : main->menuBar()->actions())
        if (menu->menu())
            for (QAction* a : menu->menu()->actions())
                if (a->objectName() == QLatin1String("privacySettingsAction"))
                    entry = a;
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->text().startsWith(QLatin1String("mailhost."))); // a translated text, not an id
    entry->trigger();
    PrivacySettingsWindow* window = nullptr;
    // Triggering the action returns nothing, so the window is looked up by its type among the
    // top-level widgets of the process.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<PrivacySettingsWindow*>(w))
            window = p;
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->currentPane(), ConsentStore::kAutomation);
}

TEST_F(HostWindowsTest, TheStatusLineCountsTheMailboxShownAfterMovesAndSending)
{
    MainWindow* main = host->mainWindow();
    const QString work = config.accounts[0].id;
    auto status = [&] { return main->statusBar()->findChild<QLabel*>()->text(); };
    // Counts in the store at each call, so the expected text moves along with the mailbox and no
    // number is fixed here.
    auto count = [&](const char* mailbox) {
        return QStringLiteral("%1 messages").arg(host->store()->messages(work, QString::fromLatin1(mailbox)).size());
    };
    ASSERT_EQ(main->currentMailbox(), QStringLiteral("INBOX"));
    EXPECT_EQ(status(), count("INBOX"));

    ASSERT_TRUE(host->store()->move(idOf(QStringLiteral("inv-4471@supplier.example")), QStringLiteral("Archive")));
    // The status line is updated through queued events; read without this, it could still show the
    // count from before the move.
    QCoreApplication::processEvents();
    EXPECT_EQ(status(), count("INBOX"));

    main->showMailbox(work, QStringLiteral("Sent"));
    const QString before = status();
    ComposeWindow* compose = host->openNewMessage({QStringLiteral("someone@example.net")}, QStringLiteral("Hello"), QStringLiteral("Hi"));
    QString error;
    ASSERT_TRUE(compose->send(&error)) << qPrintable(error);
    QCoreApplication::processEvents();
    EXPECT_EQ(status(), count("Sent"));
    // Shows that sending really changed the count, so the match above is not simply the old text
    // left standing.
    EXPECT_NE(status(), before);
}

TEST_F(HostWindowsTest, MailboxNamesShowAsTheyAre)
{
    // A "%" in a folder name is text, not a placeholder for the unread count.
    const QString work = config.accounts[0].id;
    // Were a pattern like "%1 (%2)" filled in one argument after the other, the name "a%2" would
    // itself take the count and show as "a1 (1)".
    for (const QString& name : {QStringLiteral("a%2"), QStringLiteral("%1 and %2")})
        ASSERT_TRUE(host->store()->writeMessage(work, name, "Message-ID: <p@x>\nSubject: s\n\nbody\n", QString()));
    QCoreApplication::processEvents();
    QStringList labels;
    auto* tree = host->mainWindow()->findChild<QTreeWidget*>();
    // The folders are the second level of the tree, under one top row each, so only the children's
    // labels are collected.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
            labels << tree->topLevelItem(i)->child(j)->text(0);
    EXPECT_TRUE(labels.contains(QStringLiteral("a%2 (1)"))) << labels.join(u'|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("%1 and %2 (1)"))) << labels.join(u'|').toStdString();
}

TEST_F(HostWindowsTest, ALogoutSavesWhatComposeWindowsHoldAndLeavesThemOpen)
{
    ComposeWindow* reply = host->openReply(idOf(QStringLiteral("offsite-3@northwind.example")), false);
    ComposeWindow* fresh = host->openNewMessage({QStringLiteral("someone@example.net")}, QStringLiteral("Plans"), QString());
    ComposeWindow* untouched = host->openNewMessage({}, QStringLiteral("Untouched"), QString());
    ASSERT_TRUE(reply && fresh && untouched);
    reply->bodyEditor()->textCursor().insertText(QStringLiteral("Logout line of the reply"));
    fresh->bodyEditor()->textCursor().insertText(QStringLiteral("Logout line of the new message"));
    // Saved once before: the logout replaces that draft rather than add a second one.
    ASSERT_TRUE(fresh->saveDraft());
    const qint64 earlier = *fresh->draftId();
    // The editor's own caret moved along with the first insertion, so this text lands right after
    // it. It comes after the save, so the earlier draft does not hold it and the logout has
    // something to write.
    fresh->bodyEditor()->textCursor().insertText(QStringLiteral(", and more"));

    host->saveForLogout();

    const std::pair<ComposeWindow*, QString> saved[] = {{reply, QStringLiteral("Logout line of the reply")},
                                                        {fresh, QStringLiteral("new message, and more")}};
    // After the logout each changed window is still on screen, counts as unmodified and points to
    // a draft with its latest text, so a cancelled logout costs the user nothing.
    for (const auto& [w, text] : saved) {
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->isModified());
        ASSERT_TRUE(w->draftId());
        const auto draft = host->store()->message(*w->draftId());
        ASSERT_TRUE(draft);
        EXPECT_EQ(draft->mailbox, QStringLiteral("Drafts"));
        EXPECT_TRUE(host->store()->parsed(draft->id).textBody.contains(text));
    }
    // Replacing a draft keeps its id, so whoever remembered the draft by id still finds it.
    EXPECT_EQ(*fresh->draftId(), earlier);
    // The window has a subject, but only the one it was opened with; without a change by the user
    // no draft is made.
    EXPECT_FALSE(untouched->draftId());
    // Recovery files are for drafts that could not be written, and here all could be.
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/data")).entryList({QStringLiteral("recovered-*")}).isEmpty());
}

TEST(WindowPlacement, AWindowIsMovedInAndMadeSmallerOnlyWhereItMustBe)
{
    struct Case {
        const char* name;
        QRect frame;
        QRect available;
        QRect fitted;
    };
    // Each side is handled on its own, and the size changes only if it exceeds the area. In the
    // second case 1080 + 520 = 1600 just fits, while 655 + 360 = 1015 does not, so y becomes 1000
    // - 360 = 640. On the second screen the right edge is 1600 + 1280 = 2880, so x becomes 2880 -
    // 520 = 2360.
    const Case cases[] = {
        {"inside already", {100, 100, 520, 360}, {0, 0, 1600, 1000}, {100, 100, 520, 360}},
        {"past the bottom right (as seen)", {1080, 655, 520, 360}, {0, 0, 1600, 1000}, {1080, 640, 520, 360}},
        {"above and left of a panel-shortened area", {-40, 5, 520, 360}, {0, 32, 1600, 968}, {0, 32, 520, 360}},
        {"larger than the area", {300, 300, 2000, 700}, {0, 0, 1600, 1000}, {0, 300, 1600, 700}},
        {"on a second screen", {3000, 200, 520, 360}, {1600, 0, 1280, 1024}, {2360, 200, 520, 360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitInside(c.frame, c.available), c.fitted);
    }
}

TEST_F(HostWindowsTest, EveryHostWindowOpensWhollyOnItsScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    // The part of the screen left free by panels, not the whole screen.
    const QRect area = screen->availableGeometry();
    struct Case {
        const char* name;
        std::function<QWidget*()> open;
    };
    const Case cases[] = {
        {"privacy settings placed past the corner",
         [&]() -> QWidget* {
             PrivacySettingsWindow* w = host->showPrivacySettings(ConsentStore::kAutomation);
             // Hidden before the move and shown after it, because the placing is expected when a
             // window is shown. The target leaves only about 100 by 80 pixels on the screen.
             w->hide();
             w->move(area.right() - 100, area.bottom() - 80);
             w->show();
             return w;
         }},
        {"the viewer, larger than the screen",
         [&]() -> QWidget* {
             MainWindow* w = host->mainWindow();
             w->hide();
             // Too large in both directions, so moving alone cannot help and the window has to
             // shrink.
             w->resize(area.width() + 300, area.height() + 200);
             w->show();
             return w;
         }},
        {"a new compose window", [&]() -> QWidget* { return host->openNewMessage({}, QStringLiteral("Placed"), QString()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* window = c.open();
        // Lets queued show and move events run, so the geometry read below is the final one.
        QCoreApplication::processEvents();
        ASSERT_TRUE(window && window->isVisible());
        // The frame is checked, not just the contents, so a title bar off the screen would fail
        // too.
        EXPECT_TRUE(area.contains(window->frameGeometry())) << window->frameGeometry().x() << ',' << window->frameGeometry().y()
                                                            << ' ' << window->frameGeometry().width() << 'x'
                                                            << window->frameGeometry().height();
    }
}
