// The compose-window bridge against an in-memory window: reading by markers and by the
// clipboard, the three writes, every refusal, and the user's clipboard and selection put
// back on every way out.
#include "FakeCompose.h"
#include "MailTestSupport.h"

#include "FakeClock.h"
#include "mail/ComposeBackends.h"
#include "mail/ComposeEditorBridge.h"
#include "platform/axtrust/AxTrust.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;
using ComposeEditorBridge::BridgeError;
using Kind = BridgeError::Kind;
using Cause = ComposeSelectionFailureCause;

namespace {

// Two formats, one of them binary with an explicit length of 9 bytes. A bridge that put back only
// the text, or only the first format, would fail each comparison with this item.
const PasteboardItem userItem{{{QStringLiteral("image/png"), QByteArray("\x89PNG-data", 9)},
                               {Pasteboard::plainTextType, QByteArray("user's text")}}};

// One FakeCompose fills all three backend slots, so window, clipboard and key presses act on the
// same in-memory state, and a test can compare that state before and after a bridge call.
class ComposeBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setShared hands back the backends that were installed before. They are kept for
        // TearDown, since the shared backends, the trust object and the bridge's records all
        // outlive a single test.
        previous = ComposeBackends::setShared({fake, fake, fake});
        AxTrust::setShared(trust);
        // Records are dropped on both sides of a test, so a token issued in one test can never be
        // looked up in the next.
        ComposeEditorBridge::forgetAllRecords();
        fake->setClipboard({userItem});
    }
    void TearDown() override
    {
        ComposeBackends::setShared(previous);
        AxTrust::setShared(nullptr);
        ComposeEditorBridge::forgetAllRecords();
    }
    // The user's clipboard, selection and body are exactly as they were.
    void expectUntouched(const QString& body, std::pair<int, int> selection)
    {
        // The whole item list is compared, so a lost format or an extra item fails as well as
        // changed text. The body is compared raw, including outer line breaks that a snapshot
        // trims.
        EXPECT_EQ(fake->clipboard(), QList<PasteboardItem>{userItem});
        EXPECT_EQ(fake->body(), body);
        EXPECT_EQ(fake->selection(), selection);
    }
    // Searches every key press since this fake was made, and both key and modifiers must match. A
    // negative check therefore means something only for a fake whose history belongs to the case
    // at hand.
    bool pressed(int key, int modifiers) const { return fake->keys().contains(std::make_pair(key, modifiers)); }

    std::shared_ptr<FakeCompose> fake = std::make_shared<FakeCompose>();
    std::shared_ptr<ScriptedAxTrust> trust = std::make_shared<ScriptedAxTrust>(true);
    // Members are built in the order they are declared and destroyed in reverse. The clock must
    // come before the sleeper, and both before the scoped time that is built from them, so this
    // order has to stay.
    FakeClock clock;
    FakeSleeper sleeper{clock};
    ScopedDefaultTime time{clock, sleeper};
    ComposeBackends previous;
};

// The line "-- " with its trailing space separates the signature from the text. The replace test
// relies on it to tell Ben Okafor's signature from the message above.
const QString kBody = QStringLiteral("Hi Ana,\nsee you Friday.\n\n-- \nBen Okafor");

} // namespace

TEST_F(ComposeBridge, SnapshotReadsByMarkersOrThroughTheClipboard)
{
    // The window holds one line break before and one after kBody, while the snapshot is expected
    // to equal kBody alone. Outer line breaks are thus trimmed in the result but must stay in the
    // window.
    fake->addWindow(QStringLiteral("Plans"), QStringLiteral("\n") + kBody + QStringLiteral("\n"),
                    QStringLiteral("Ben <Ben@N.example>"), QStringLiteral("ana@n.example, cy@n.example"), QStringLiteral("S1"));
    ComposeSessionMetadata meta;
    meta.sessionID = QStringLiteral("S1");
    meta.subject = QStringLiteral("Plans");
    // These two values differ from the two addresses in the window's header, and the snapshot
    // still succeeds. The text of the recipients is therefore no condition for finding the
    // session's window.
    meta.toAddresses = {QStringLiteral("a"), QStringLiteral("b")};
    const auto byMarkers = ComposeEditorBridge::snapshot(meta);
    EXPECT_EQ(byMarkers.body, kBody);
    EXPECT_EQ(byMarkers.fromAddress, QStringLiteral("ben@n.example"));
    EXPECT_FALSE(byMarkers.richBody);
    EXPECT_TRUE(ComposeEditorBridge::hasRecord(byMarkers.token));
    // An empty key log proves that the marker route neither selected nor copied anything, so it
    // had no clipboard or selection to put back.
    EXPECT_TRUE(fake->keys().isEmpty());

    // Without markers the body is copied; clipboard and selection come back.
    fake->markerBodyReadable = false;
    fake->richBody = QStringLiteral("<p>rich</p>");
    // A selection other than the initial one is needed here. If the caret stood at the start, a
    // bridge that merely reset it would pass the check below.
    fake->setSelection(3, 2);
    const auto copied = ComposeEditorBridge::snapshotFrontmost();
    EXPECT_EQ(copied.body, kBody);
    EXPECT_EQ(copied.richBody, QStringLiteral("<p>rich</p>"));
    // Each snapshot gets a token of its own, even when window and body are the same as before.
    EXPECT_NE(copied.token, byMarkers.token);
    expectUntouched(QStringLiteral("\n") + kBody + QStringLiteral("\n"), {3, 2});

    // A copy that never arrives: copyFailed, and the clipboard holds what it held.
    fake->copyWorks = false;
    EXPECT_EQ(errorOf<BridgeError>([] { ComposeEditorBridge::snapshotFrontmost(); }), BridgeError(Kind::copyFailed));
    expectUntouched(QStringLiteral("\n") + kBody + QStringLiteral("\n"), {3, 2});
}

// Each step spoils one condition, expects its error and repairs the condition before the next
// step. A missing repair would let an earlier refusal hide the one being tested.
TEST_F(ComposeBridge, SnapshotRefusals)
{
    // The window is held by reference, so later changes to its main flag reach the window the
    // bridge looks at.
    FakeWindow& w = fake->addWindow(QStringLiteral("Plans"), kBody, {}, {}, QStringLiteral("S1"));
    ComposeSessionMetadata meta;
    meta.sessionID = QStringLiteral("S1");
    // meta is captured by reference, so each call uses the session ID set just before it.
    auto snapshot = [&] { return errorOf<BridgeError>([&] { ComposeEditorBridge::snapshot(meta); }); };

    trust->setTrusted(false);
    EXPECT_EQ(snapshot(), BridgeError(Kind::accessibilityUnavailable));
    trust->setTrusted(true);
    fake->frontmost = false;
    EXPECT_EQ(snapshot(), BridgeError(Kind::mailNotFrontmost));
    EXPECT_FALSE(fake->frontmost); // it is not brought forward
    fake->frontmost = true;
    meta.sessionID = QStringLiteral("S2");
    EXPECT_EQ(snapshot(), BridgeError(Kind::contextUnavailable));
    meta.sessionID = QStringLiteral("S1");
    // The session ID is right again, but the window is now neither main nor focused, and that
    // alone is enough for a refusal. Both have to be restored before the next part.
    w.main = false;
    fake->setFocusedWindow(0);
    EXPECT_EQ(snapshot(), BridgeError(Kind::contextUnavailable));

    // Headers that change while the body is copied: the frontmost snapshot refuses.
    w.main = true;
    fake->setFocusedWindow(w.id);
    // The marker route presses no keys, so the hook below would never run. Forcing the copy route
    // opens the gap between reading the headers and receiving the body.
    fake->markerBodyReadable = false;
    fake->afterKey = [&](int key, int) {
        if (key == Qt::Key_C)
            fake->setValue(w.toField, QStringLiteral("new@n.example"));
    };
    EXPECT_EQ(errorOf<BridgeError>([] { ComposeEditorBridge::snapshotFrontmost(); }), BridgeError(Kind::draftChanged));
    // The hook is still installed, but it writes the address that the field already holds, so
    // nothing changes during this copy.
    EXPECT_EQ(snapshot(), std::nullopt); // the session's snapshot takes the new headers
}

TEST_F(ComposeBridge, TokensServeOneWriteWithinTenMinutes)
{
    fake->addWindow(QStringLiteral("Plans"), QStringLiteral("Old"));
    const auto first = ComposeEditorBridge::snapshotFrontmost();
    // The fake clock moves without any waiting. At exactly 600 s the record is still there;
    // another 1.001 s brings the age to 601.001 s and the token is refused, so the limit lies
    // between the two.
    clock.advance(std::chrono::seconds(600));
    EXPECT_TRUE(ComposeEditorBridge::hasRecord(first.token));
    clock.advance(std::chrono::milliseconds(1001));
    EXPECT_EQ(errorOf<BridgeError>([&] { ComposeEditorBridge::replace(first.token, first.body, QStringLiteral("New"), {}); }),
              BridgeError(Kind::contextUnavailable));

    const auto second = ComposeEditorBridge::snapshotFrontmost();
    ComposeEditorBridge::replace(second.token, second.body, QStringLiteral("New"), {});
    EXPECT_EQ(fake->body(), QStringLiteral("New"));
    // The body passed here is the current one, "New", so a changed draft cannot explain the
    // refusal. The first successful write has used up the token.
    EXPECT_EQ(errorOf<BridgeError>([&] { ComposeEditorBridge::replace(second.token, QStringLiteral("New"), QStringLiteral("Newer"), {}); }),
              BridgeError(Kind::contextUnavailable));
    EXPECT_EQ(fake->body(), QStringLiteral("New"));
}

TEST_F(ComposeBridge, ReplaceKeepsTheDraftsFormattedSignature)
{
    fake->addWindow(QStringLiteral("Plans"), kBody);
    // Set before the snapshot, because the signature's formatting has to come from the draft: the
    // plain text given to replace carries none.
    fake->richBody = QStringLiteral("<p>Hi Ana,<br>see you Friday.</p><p style=\"white-space:pre-wrap\">-- </p>"
                                    "<p><span style=\"font-style:italic; color:#6b6b6b;\">Ben Okafor</span></p>");
    const auto snap = ComposeEditorBridge::snapshotFrontmost();
    ComposeEditorBridge::replace(snap.token, snap.body, QStringLiteral("Dear Ana,\nFriday works.\n\n-- \nB."), {});
    // The new text brings its own signature "B.", which is dropped in favour of the draft's "Ben
    // Okafor". The blank line in front of the separator goes too.
    EXPECT_EQ(fake->body(), QStringLiteral("Dear Ana,\nFriday works.\n-- \nBen Okafor"));
    ASSERT_TRUE(fake->lastPastedHtml);
    // Equal plain text would not show whether the formatting survived, so the pasted HTML is
    // searched for the italic style.
    EXPECT_TRUE(fake->lastPastedHtml->contains(QStringLiteral("font-style:italic"))) << fake->lastPastedHtml->toStdString();
    EXPECT_EQ(fake->clipboard(), QList<PasteboardItem>{userItem});

    // An attributed body is pasted as it is.
    const auto again = ComposeEditorBridge::snapshotFrontmost();
    // With a fourth argument, the HTML goes out unchanged and no signature is added, although the
    // draft had one a moment ago.
    ComposeEditorBridge::replace(again.token, again.body, QStringLiteral("Plain"), QStringLiteral("<b>Plain</b>"));
    EXPECT_EQ(fake->body(), QStringLiteral("Plain"));
    EXPECT_EQ(fake->lastPastedHtml, QStringLiteral("<b>Plain</b>"));
}

TEST_F(ComposeBridge, ReplaceRefusesAChangedDraftAndAnUnprovenPaste)
{
    fake->addWindow(QStringLiteral("Plans"), QStringLiteral("Old body"));
    auto snap = ComposeEditorBridge::snapshotFrontmost();
    // The edit falls between snapshot and write. The bridge compares the body it recorded with the
    // current one and gives up before touching anything.
    fake->setBody(QStringLiteral("Old body, edited"));
    EXPECT_EQ(errorOf<BridgeError>([&] { ComposeEditorBridge::replace(snap.token, snap.body, QStringLiteral("New"), {}); }),
              BridgeError(Kind::draftChanged));
    expectUntouched(QStringLiteral("Old body, edited"), {0, 0});

    // The body has changed since the first snapshot, so the paste failure needs a new one;
    // otherwise draftChanged would come first.
    snap = ComposeEditorBridge::snapshotFrontmost();
    fake->pasteLands = false;
    EXPECT_EQ(errorOf<BridgeError>([&] { ComposeEditorBridge::replace(snap.token, snap.body, QStringLiteral("New"), {}); }),
              BridgeError(Kind::pasteFailed));
    EXPECT_EQ(fake->clipboard(), QList<PasteboardItem>{userItem});
}

TEST_F(ComposeBridge, LeadingRangeBySelectedRangeMarkersOrKeyboard)
{
    // Emoji count two UTF-16 units each; the body's CR LF stays as it is.
    const QString head = QStringLiteral("ok \U0001F44D\r\nsee you"), tail = QStringLiteral("\r\n\r\n> quoted");
    // Each row takes away one more way to select text, which forces the bridge on to the next:
    // selected range, then text markers, then keys. The last row adds wrapping at width 4 to the
    // keyboard route.
    struct Strategy {
        const char* name;
        bool range, markers;
        int wrap;
    };
    for (const Strategy s : {Strategy{"selected range", true, true, 0}, Strategy{"text markers", false, true, 0},
                             Strategy{"keyboard", false, false, 0}, Strategy{"keyboard over wrapped lines", false, false, 4}}) {
        SCOPED_TRACE(s.name);
        // A new fake has to be shared again, because the backends still point to the old one, and
        // its clipboard filled again. Its empty key log is what makes the Shift+Down check valid
        // per row.
        fake = std::make_shared<FakeCompose>();
        ComposeBackends::setShared({fake, fake, fake});
        fake->setClipboard({userItem});
        fake->addWindow(QStringLiteral("Plans"), head + tail);
        fake->rangeSettable = s.range;
        fake->markersSettable = s.markers;
        fake->wrapWidth = s.wrap;
        const auto snap = ComposeEditorBridge::snapshotFrontmost();
        // head.size() is 14: "ok " is 3, the emoji 2, CR LF 2 and "see you" 7. Counting the emoji
        // as one would give 13 and leave the "u" in front of the tail.
        ComposeEditorBridge::replaceLeadingRange(snap.token, snap.body, head.size(), QStringLiteral("Thanks!"), {});
        EXPECT_EQ(fake->body(), QStringLiteral("Thanks!") + tail);
        EXPECT_EQ(fake->clipboard(), QList<PasteboardItem>{userItem});
        // Shift+Down must appear in the two keyboard rows and must be absent from the first two,
        // which shows that the intended route ran and not merely that the body came out right.
        EXPECT_EQ(pressed(Qt::Key_Down, Qt::ShiftModifier), !s.range && !s.markers);
    }
}

TEST_F(ComposeBridge, LeadingRangeOfTheWholeBodySelectsAll)
{
    fake->addWindow(QStringLiteral("Plans"), QStringLiteral("short"));
    const auto snap = ComposeEditorBridge::snapshotFrontmost();
    // "short" has 5 units, so the span ends exactly at the end of the body. That is the largest
    // length allowed, and it is selected with Ctrl+A.
    ComposeEditorBridge::replaceLeadingRange(snap.token, snap.body, 5, QStringLiteral("longer text"), {});
    EXPECT_EQ(fake->body(), QStringLiteral("longer text"));
    EXPECT_TRUE(pressed(Qt::Key_A, Qt::ControlModifier));
}

TEST_F(ComposeBridge, LeadingRangeRefusalsLeaveEverythingAsItWas)
{
    // The body has 22 UTF-16 units: 3 + 2 for the greeting and emoji, 1, 8, 1 and 7 for the rest.
    // A length of 5 ends right behind the emoji, and 23 is the first length out of bounds.
    const QString body = QStringLiteral("Hi \U0001F600\nline two\n> quote");
    struct Case {
        const char* name;
        qsizetype length;
        std::function<void(FakeCompose&)> arrange;
        BridgeError error;
    };
    // Markers can still set the selection back, but cannot find the range.
    auto keyboardOnly = [](FakeCompose& f) {
        // With the body unreadable by markers, the snapshot goes through the clipboard as well, so
        // the key hooks of these cases also run during the snapshot.
        f.rangeSettable = false;
        f.markerBodyReadable = false;
    };
    const Case cases[] = {
        {"zero", 0, {}, BridgeError::rangeUnavailable(Cause::spanOutOfBounds)},
        {"negative", -1, {}, BridgeError::rangeUnavailable(Cause::spanOutOfBounds)},
        {"one past the UTF-16 length", body.size() + 1, {}, BridgeError::rangeUnavailable(Cause::spanOutOfBounds)},
        {"focus cannot be set", 5, [](FakeCompose& f) { f.focusSettable = false; },
         BridgeError::rangeUnavailable(Cause::focusUnavailable)},
        {"top of text cannot be pressed", 5,
         [&](FakeCompose& f) {
             keyboardOnly(f);
             // The keyboard route starts by going to the top of the text. Without that key it has
             // no known starting point and must not select at all.
             f.failingKeys << std::make_pair(int(Qt::Key_Home), int(Qt::ControlModifier));
         },
         BridgeError::rangeUnavailable(Cause::keyboardSelectionUnavailable)},
        {"selection overshoots", 5,
         [&](FakeCompose& f) {
             keyboardOnly(f);
             // The selection is forced to 12 after End is pressed, while 5 was asked for. Only
             // reading the selection back reveals this, and pasting over it would destroy text
             // behind the span.
             f.afterKey = [&f](int key, int) {
                 if (key == Qt::Key_End)
                     f.setSelection(0, 12);
             };
         },
         BridgeError::rangeUnavailable(Cause::selectionReadbackMismatch)},
        {"focus moves away", 5,
         [&](FakeCompose& f) {
             keyboardOnly(f);
             f.afterKey = [&f](int key, int) {
                 if (key == Qt::Key_Home)
                     f.setFocused(f.window().subjectField);
             };
         },
         BridgeError::rangeUnavailable(Cause::focusLost)},
        {"focus moves away after the text is staged", 5,
         [&](FakeCompose& f) {
             // This hook runs after each clipboard write, so it looks for "New" to single out the
             // staging of the replacement. Focus is lost between staging and paste, which counts
             // as draftChanged, not as an unavailable range.
             f.afterClipboardWrite = [&f] {
                 if (f.string() == QStringLiteral("New"))
                     f.setFocused(f.window().subjectField);
             };
         },
         BridgeError(Kind::draftChanged)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake = std::make_shared<FakeCompose>();
        ComposeBackends::setShared({fake, fake, fake});
        fake->setClipboard({userItem});
        fake->addWindow(QStringLiteral("Plans"), body);
        // Set before the snapshot, so the snapshot as well as the refused write has to leave this
        // selection as it was.
        fake->setSelection(4, 3);
        // The out-of-bounds cases have an empty function here, and calling an empty std::function
        // throws.
        if (c.arrange)
            c.arrange(*fake);
        const auto snap = ComposeEditorBridge::snapshotFrontmost();
        EXPECT_EQ(errorOf<BridgeError>([&] {
                      ComposeEditorBridge::replaceLeadingRange(snap.token, snap.body, c.length, QStringLiteral("New"), {});
                  }),
                  c.error);
        fake->afterKey = nullptr;
        fake->afterClipboardWrite = nullptr;
        EXPECT_EQ(fake->clipboard(), QList<PasteboardItem>{userItem});
        EXPECT_EQ(fake->body(), body);
        EXPECT_EQ(fake->selection(), std::make_pair(4, 3));
        // An unchanged body could also come from a paste that was undone. No Ctrl+V in the log
        // shows that the refusal came first.
        EXPECT_FALSE(pressed(Qt::Key_V, Qt::ControlModifier));
    }
}

TEST_F(ComposeBridge, PrependToFrontmostReply)
{
    const QString quote = QStringLiteral("-- \nBen\n\nOn Monday, Ana wrote:\n> Lunch?");
    // The title differs from the requested subject in case only and still matches. The two line
    // breaks above the quote are kept, so the expected body has four: two from the reply and two
    // from the draft.
    fake->addWindow(QStringLiteral("RE: lunch"), QStringLiteral("\n\n") + quote);
    ComposeEditorBridge::prependToFrontmostReply(QStringLiteral("Re: Lunch"), QStringLiteral("Yes, noon.\n\n"));
    EXPECT_EQ(fake->body(), QStringLiteral("Yes, noon.\n\n\n\n") + quote);
    EXPECT_EQ(fake->clipboard(), QList<PasteboardItem>{userItem});

    // Another subject: nothing is pasted.
    EXPECT_EQ(errorOf<BridgeError>([] { ComposeEditorBridge::prependToFrontmostReply(QStringLiteral("Re: Dinner"), QStringLiteral("x")); }),
              BridgeError(Kind::contextUnavailable));
    // A body that changes between the snapshot and the write.
    int reads = 0;
    // The first read serves the snapshot, the second the check just before the write. Changing the
    // body at the second read hits exactly the gap between them.
    fake->beforeBodyRead = [&] {
        if (++reads == 2)
            fake->setBody(QStringLiteral("typed meanwhile"));
    };
    EXPECT_EQ(errorOf<BridgeError>([] { ComposeEditorBridge::prependToFrontmostReply(QStringLiteral("Re: Lunch"), QStringLiteral("x")); }),
              BridgeError(Kind::draftChanged));
    fake->beforeBodyRead = nullptr;
    // The single paste is the successful one at the top; neither of the two refusals got as far as
    // Ctrl+V.
    EXPECT_EQ(fake->keys().count(std::make_pair(int(Qt::Key_V), int(Qt::ControlModifier))), 1);
    // A paste that does not land is not verified; the clipboard still comes back.
    fake->pasteLands = false;
    EXPECT_EQ(errorOf<BridgeError>([] { ComposeEditorBridge::prependToFrontmostReply(QStringLiteral("Re: Lunch"), QStringLiteral("x")); }),
              BridgeError(Kind::pasteFailed));
    EXPECT_EQ(fake->clipboard(), QList<PasteboardItem>{userItem});
}
