// The connect step's key capture over fakes: the key's shape, finding it in copied text, the
// typed key, the capture's transitions, the clipboard watcher on a virtual timeline, the
// failure reasons, the provider decision and the key that a rejected one must not replace.
#include "onboarding/ClipboardKeyWatcher.h"
#include "onboarding/GroqKeyShape.h"
#include "onboarding/OnboardingViewModel.h"

#include "ConnectFakes.h"
#include "OnboardingFixture.h"
#include "foundation/Localization.h"
#include "providers/AIError.h"
#include "providers/HTTP.h"
#include "providers/LocalProviderReadinessStore.h"


#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace std::chrono_literals;
using Kind = aiprovider::AIProviderKind;
using State = GroqCatch::State;
using Step = OnboardingStep;
using Panel = OnboardingViewModel::GroqPanel;

namespace {

using test::generatedKey;

// A key is the lower-case prefix followed by 24 to 256 user-perceived characters, each a letter, a
// mark or a number in whatever script. Blanks around the key are trimmed, but a separator inside
// it fails the whole text.
TEST(GroqKeyShapeTest, ShapeTable)
{
    // Dropping the four characters of the prefix leaves a bare 24-character body to recombine.
    // Rows that split it at 12 and insert a sign come to 25 characters, so the length is in range
    // and only the sign can cause the refusal. The emoji row is 23 plus one cluster, exactly 24,
    // for the same reason.
    const QString body24 = generatedKey(24).mid(4);
    const struct {
        QString text;
        bool accepted;
        const char* why;
    } cases[] = {
        {generatedKey(23), false, "23 characters"},
        {generatedKey(24), true, "24 characters"},
        {generatedKey(256), true, "256 characters"},
        {generatedKey(257), false, "257 characters"},
        {QStringLiteral("  \n") + generatedKey() + QStringLiteral("\r\n\t "), true, "blanks and line breaks around"},
        {QStringLiteral("GSK_") + body24, false, "prefix in capitals"},
        {QStringLiteral("gsk_") + body24.left(12) + QStringLiteral("_") + body24.mid(12), false, "underscore"},
        {QStringLiteral("gsk_") + body24.left(12) + QStringLiteral("-") + body24.mid(12), false, "hyphen"},
        {QStringLiteral("gsk_") + body24.left(12) + QStringLiteral(".") + body24.mid(12), false, "full stop"},
        {QStringLiteral("gsk_") + body24.left(12) + QStringLiteral(" ") + body24.mid(12), false, "inner space"},
        {QStringLiteral("gsk_") + body24.left(20) + QStringLiteral("éüñçø"), true, "accented letters"},
        {QStringLiteral("gsk_") + body24.left(20) + QStringLiteral("٣٤५६"), true, "other scripts' digits"},
        {QStringLiteral("gsk_") + body24.left(23) + QStringLiteral("e\u0301"), true, "a letter with its mark"},
        // A joined emoji counts as one character, but it is no letter, mark or number.
        {QStringLiteral("gsk_") + body24.left(23) + QStringLiteral("👩‍👩‍👧"), false, "emoji in the body"},
        {QString(), false, "empty"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GroqKeyShape::looksLikeGroqKey(c.text), c.accepted) << c.why;
}

// Counting goes by grapheme cluster, so a base letter and its combining mark use up one place of
// the allowed length, not two.
TEST(GroqKeyShapeTest, TheLengthCountsUserPerceivedCharacters)
{
    // 24 clusters of a letter and a combining mark: 48 code units, still 24 characters.
    QString body;
    for (int i = 0; i < 24; ++i)
        body.append(QStringLiteral("a\u0301"));
    EXPECT_TRUE(GroqKeyShape::looksLikeGroqKey(GroqKeyShape::prefix + body));
    QString longBody;
    // One cluster past the upper bound of 256.
    for (int i = 0; i < 257; ++i)
        longBody.append(QStringLiteral("a\u0301"));
    EXPECT_FALSE(GroqKeyShape::looksLikeGroqKey(GroqKeyShape::prefix + longBody)) << "257 clusters";
}

// A candidate is a whole word between blanks or line breaks, and the first one that fits wins.
// Punctuation is not peeled off: a full stop or quotation mark stuck to a key spoils that word,
// and a prefix in the middle of a word does not start a key.
TEST(GroqKeyShapeTest, FirstKeyTable)
{
    const QString first = generatedKey(52, 1);
    const QString second = generatedKey(52, 2);
    const struct {
        QString text;
        // An empty optional means that the text must yield no key at all.
        std::optional<QString> found;
        const char* why;
    } cases[] = {
        {QStringLiteral("here is my key ") + first + QStringLiteral(" thanks"), first, "among words"},
        {first + QStringLiteral("\n") + second, first, "two keys"},
        {QStringLiteral("key: ") + first + QStringLiteral("."), std::nullopt, "trailing full stop"},
        {QStringLiteral("\"") + first + QStringLiteral("\""), std::nullopt, "quoted"},
        {QStringLiteral("abcgsk_") + first.mid(4), std::nullopt, "prefix inside a longer word"},
        {QStringLiteral("nothing to see"), std::nullopt, "no prefix"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GroqKeyShape::firstGroqKey(c.text), c.found) << c.why;
}

// Searching for the prefix comes before splitting the text into words, so a large copy without a
// key costs one scan and no list of words.
TEST(GroqKeyShapeTest, TextWithoutThePrefixIsNeverSplit)
{
    // The counter is static and other tests move it too, so only the difference from this value
    // means anything.
    const quint64 before = GroqKeyShape::splitCount();
    EXPECT_FALSE(GroqKeyShape::firstGroqKey(QString(100000, QLatin1Char('x')) + QStringLiteral(" GSK_ gsk")));
    EXPECT_EQ(GroqKeyShape::splitCount(), before);
    // The prefix is present, so the text is split exactly once, even though the word that holds it
    // is too short to be a key.
    EXPECT_FALSE(GroqKeyShape::firstGroqKey(QStringLiteral("gsk_ short")));
    EXPECT_EQ(GroqKeyShape::splitCount(), before + 1);
}

// A typed key gives the same outcome from each state: blank input changes nothing, a key with
// blanks around it is caught trimmed, and all else is a wrong shape. The field must hold the key
// alone, so unlike copied text a sentence is not searched for one.
TEST(GroqKeyShapeTest, ManualSubmitTable)
{
    const QString key = generatedKey();
    // One value per state. The caught one holds a different, 30-character key, so a result with
    // the submitted key proves that the old one was replaced.
    const GroqCatch states[] = {GroqCatch::idle(), GroqCatch::watching(), GroqCatch::caught(generatedKey(30)),
                                GroqCatch::validated(), GroqCatch::failed(GroqCatchFailure::offline)};
    for (const GroqCatch& state : states) {
        EXPECT_EQ(GroqCatchMachine::manualSubmit(state, QStringLiteral("  \n ")), state) << "blank";
        EXPECT_EQ(GroqCatchMachine::manualSubmit(state, QStringLiteral(" ") + key + QStringLiteral("\n")),
                  GroqCatch::caught(key));
        EXPECT_EQ(GroqCatchMachine::manualSubmit(state, QStringLiteral("my key is ") + key),
                  GroqCatch::failed(GroqCatchFailure::wrongShape))
            << "a key inside a sentence";
        EXPECT_EQ(GroqCatchMachine::manualSubmit(state, QStringLiteral("GSK_") + key.mid(4)),
                  GroqCatch::failed(GroqCatchFailure::wrongShape));
    }
}

// Tests steer the fakes through inherited members such as acceptKeys, holdTests and networkDown,
// and read back what happened from tested, stored and clipboard->reads. Translations are installed
// before a model exists because some tests compare the exact failure texts.
class ConnectStepTest : public ::testing::Test, protected test::OnboardingFixture, protected test::ConnectFakes {
protected:
    ConnectStepTest() { installTranslations(); }

    // Builds a model from the fixture's services with optional overrides. The settings are passed
    // as a plain pointer, so the caller's object must outlive the model.
    std::unique_ptr<OnboardingViewModel> makeModel(AppSettings* ownSettings = nullptr, bool realReadiness = false)
    {
        OnboardingViewModel::Services s = services();
        if (ownSettings)
            s.settings = ownSettings;
        // The readiness is captured by value here, so onDeviceReady must be set before the model
        // is made. Only the on-device provider follows it; the other kinds report ready.
        if (onDeviceReady)
            s.isReady = [ready = *onDeviceReady](Kind kind) { return kind != Kind::apple || ready; };
        // This override comes after the one above and wins when both are set, as in the decision
        // table's row for the real store, where onDeviceReady is true yet has no effect.
        if (realReadiness) {
            s.refreshReadiness = [](Kind kind) -> QCoro::Task<> {
                QCoro::Task<ProviderReadinessState> refreshing = LocalProviderReadinessStore::shared().refresh(kind, true);
                co_await std::move(refreshing);
            };
            s.isReady = [](Kind kind) { return LocalProviderReadinessStore::shared().state(kind).isReady(); };
        }
        // The model is constructed from this set, so each override and fake has to be in place
        // first.
        install(s);
        return std::make_unique<OnboardingViewModel>(s);
    }

    // The model on the catch panel of the connect step, window shown.
    std::unique_ptr<OnboardingViewModel> onCatchPanel()
    {
        // The capture watches only with the window shown, the connect step current and the catch
        // panel open. The panel is set last and completes those conditions, so a key that is
        // already on the clipboard is caught before this returns.
        auto model = makeModel();
        model->viewAppeared();
        model->goToStep(Step::connect);
        model->setGroqPanel(Panel::catchIt);
        return model;
    }

    // Moves virtual time by one watcher interval, enough for one look at the clipboard, without
    // real waiting.
    void poll() { scheduler->advance(ClipboardKeyWatcher::interval); }

    // While unset, the fixture's own readiness answer stays in use.
    std::optional<bool> onDeviceReady;
};

// Runs each of the five states against each of the six events, 30 pairs, every one on a fresh
// model, and compares the result with a transition table written out here independently of the
// model.
TEST_F(ConnectStepTest, TransitionTable)
{
    // Three distinct keys show where a result came from: k is the key already held, t comes from
    // copied text and d is typed.
    const QString k = generatedKey(40, 11);
    const QString t = generatedKey(40, 12);
    const QString d = generatedKey(40, 13);
    const GroqCatch before[] = {GroqCatch::idle(), GroqCatch::watching(), GroqCatch::caught(k), GroqCatch::validated(),
                                GroqCatch::failed(GroqCatchFailure::rejectedByGroq)};
    enum Event { arm, disarm, caughtText, manual, succeeded, failed };
    const auto expected = [&](const GroqCatch& from, Event event) -> GroqCatch {
        switch (event) {
        case arm:
            // A validated capture survives arming and disarming. Among these events only a manual
            // submission leaves that state.
            return from.state == State::validated ? from : GroqCatch::watching();
        case disarm:
            return from.state == State::validated ? from : GroqCatch::idle();
        case caughtText:
            // Copied text counts while watching or after a failure. In idle it is ignored, and in
            // caught it must not displace the key under test.
            if (from.state == State::watching || from.state == State::failed)
                return GroqCatch::caught(t);
            return from;
        case manual:
            return GroqCatch::caught(d);
        case succeeded:
            // A test result applies only while a key is caught. Arriving in another state it is
            // stale and changes nothing.
            return from.state == State::caught ? GroqCatch::validated() : from;
        case failed:
            return from.state == State::caught ? GroqCatch::failed(GroqCatchFailure::rejectedByGroq) : from;
        }
        return from;
    };
    for (const GroqCatch& from : before) {
        for (Event event : {arm, disarm, caughtText, manual, succeeded, failed}) {
            auto model = makeModel();
            model->goToStep(Step::connect);
            // Puts the state in place directly, without starting the key test that a real catch
            // would start.
            model->setCatch(from);
            // Keeps a started key test pending. Without it the manual and caught-text events would
            // run on to a failed or validated state before the comparison.
            holdTests = true;
            tested.clear();
            switch (event) {
            case arm:
                model->armCapture();
                break;
            case disarm:
                model->disarmCapture();
                break;
            case caughtText:
                model->handleCaughtKey(t);
                break;
            case manual:
                model->setGroqKeyDraft(d);
                model->submitManualGroqKey();
                break;
            case succeeded:
            case failed: {
                // The hold has to be lifted here, because waitFor below returns only when the key
                // test has finished.
                holdTests = false;
                acceptKeys = event == succeeded;
                QCoro::waitFor(model->connectGroq(k));
                break;
            }
            }
            EXPECT_EQ(model->catchValue(), expected(from, event)) << "state " << int(from.state) << " event " << event;
            if (event == caughtText) {
                // The key tested is the one the state holds afterwards, not the one offered. From
                // watching, t is caught and tested; from idle, nothing is; from caught, k stays
                // and is the one tested although t was offered.
                const QStringList wanted = from.state == State::caught    ? QStringList{k}
                                           : expected(from, event) == from ? QStringList{}
                                                                           : QStringList{t};
                EXPECT_EQ(tested, wanted) << "state " << int(from.state);
            }
            // Releases held tests and lets them finish while the model still exists, since it is
            // destroyed at the end of this pass.
            openGate();
            test::settleEvents();
        }
    }
}

// Arming looks at the clipboard at once, so no poll is needed here. The key is cut out of the
// sentence, and the draft receives the bare key.
TEST_F(ConnectStepTest, AKeyAlreadyCopiedIsCaughtWhenThePanelArms)
{
    const QString key = generatedKey();
    clipboard->copy(QStringLiteral("my new key ") + key);
    // Freezes the flow in the caught state so that the validating flag can be observed.
    holdTests = true;
    auto model = onCatchPanel();
    EXPECT_EQ(model->catchValue(), GroqCatch::caught(key));
    EXPECT_EQ(model->groqKeyDraft(), key);
    EXPECT_TRUE(model->groqValidating());
    EXPECT_EQ(tested, QStringList{key});
    openGate();
}

// Each row starts from a watching model and moves it to a place where the capture must be off. The
// check covers both effects: no key is tested and the clipboard is not even read.
TEST_F(ConnectStepTest, CopyingDoesNothingWhereTheCaptureDoesNotWatch)
{
    const struct {
        const char* where;
        std::function<void(OnboardingViewModel&)> place;
    } cases[] = {
        {"panel one", [](OnboardingViewModel& m) { m.setGroqPanel(Panel::why); }},
        {"panel two", [](OnboardingViewModel& m) { m.setGroqPanel(Panel::makeIt); }},
        {"another step", [](OnboardingViewModel& m) { m.goToStep(Step::teachVoice); }},
        {"while testing", [this](OnboardingViewModel& m) {
             // The held test keeps the model in the caught state through both polls.
             holdTests = true;
             m.setGroqKeyDraft(generatedKey(30, 99));
             m.submitManualGroqKey();
         }},
        {"after validation", [this](OnboardingViewModel& m) {
             // With no hold the test completes, so the submission ends in the validated state.
             acceptKeys = true;
             m.setGroqKeyDraft(generatedKey(30, 99));
             m.submitManualGroqKey();
         }},
        {"on-device chosen", [this](OnboardingViewModel& m) {
             onDeviceChecked = false;
             m.chooseOnDevice();
         }},
    };
    for (const auto& c : cases) {
        auto model = onCatchPanel();
        c.place(*model);
        // Submitting a key in some rows has already filled this list, and only tests started by
        // the copy below should count.
        tested.clear();
        // Taken after the placement, because arming the panel has already read the clipboard.
        const int readsBefore = clipboard->reads;
        clipboard->copy(generatedKey(40, 5));
        poll();
        poll();
        EXPECT_TRUE(tested.isEmpty()) << c.where;
        EXPECT_EQ(clipboard->reads, readsBefore) << c.where << ": the clipboard was read";
        openGate();
        test::settleEvents();
        // The rows share one fixture, so flags set by a row must not leak into the next.
        holdTests = false;
        acceptKeys = false;
    }
}

// A failed capture goes on watching but remembers the refused key, so copying it again starts no
// second test. Copying other text in between does not stop the watch either.
TEST_F(ConnectStepTest, TheSameKeyAfterAFailureIsIgnoredAndAnotherIsTried)
{
    auto model = onCatchPanel();
    const QString first = generatedKey(40, 1);
    clipboard->copy(first);
    poll();
    EXPECT_EQ(model->catchValue(), GroqCatch::failed(GroqCatchFailure::rejectedByGroq));
    EXPECT_EQ(model->groqKeyDraft(), first) << "the draft keeps the key";
    clipboard->copy(first);
    poll();
    EXPECT_EQ(tested, QStringList{first});
    const QString second = generatedKey(40, 2);
    clipboard->copy(QStringLiteral("plain words"));
    poll();
    clipboard->copy(second);
    poll();
    EXPECT_EQ(tested, (QStringList{first, second}));
}

// The watcher compares the change counter first and fetches the text only when it moved. Hiding
// the window stops it altogether, and a copy made meanwhile is picked up when the window returns.
TEST_F(ConnectStepTest, TheClipboardIsReadOnlyWhenItChangedAndNeverWhileHidden)
{
    auto model = onCatchPanel();
    // Arming accounts for the reads so far, so the later checks compare with this number and not
    // with zero.
    const int afterArming = clipboard->reads;
    poll();
    poll();
    EXPECT_EQ(clipboard->reads, afterArming) << "no change, no read";
    model->viewDisappeared();
    clipboard->copy(generatedKey());
    poll();
    poll();
    EXPECT_EQ(clipboard->reads, afterArming);
    EXPECT_TRUE(tested.isEmpty());
    EXPECT_FALSE(model->clipboardWatcher().isRunning());
    model->viewAppeared();
    EXPECT_EQ(tested.size(), 1) << "showing the window again arms the capture again";
}

// Text above the inline limit is searched on another thread, so the poll returns before a key is
// known.
TEST_F(ConnectStepTest, AHugeCopyIsScannedOffTheMainThread)
{
    const QString key = generatedKey(40, 61);
    holdTests = true;
    auto model = onCatchPanel();
    // The filler alone reaches the limit, and the blank and the key take the text past it. The
    // blank is needed because a key must begin a word.
    clipboard->copy(QString(ClipboardKeyWatcher::inlineScanLimit, QLatin1Char('x')) + QStringLiteral(" ") + key);
    poll();
    EXPECT_TRUE(tested.isEmpty()) << "nothing found on the main thread itself";
    // The virtual timeline does not drive the worker thread, so this waits in real time, up to
    // five seconds, while events are processed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tested.isEmpty(); }, 5000));
    EXPECT_EQ(tested, QStringList{key});
    openGate();
}

// The key is refused in each row and only the network differs. Being offline before the test or
// losing the network during it overrides the refusal, so a good key is not called bad for lack of
// a connection.
TEST_F(ConnectStepTest, FailureReasonFollowsTheNetworkBeforeAndAfter)
{
    const struct {
        bool downBefore;
        bool dropsDuring;
        GroqCatchFailure reason;
    } cases[] = {
        {true, false, GroqCatchFailure::offline},
        {false, true, GroqCatchFailure::offline},
        {false, false, GroqCatchFailure::rejectedByGroq},
    };
    for (const auto& c : cases) {
        networkDown = c.downBefore;
        networkDropsDuringTest = c.dropsDuring;
        auto model = onCatchPanel();
        model->setGroqKeyDraft(generatedKey());
        model->submitManualGroqKey();
        EXPECT_EQ(model->catchValue(), GroqCatch::failed(c.reason));
        EXPECT_EQ(model->groqFailureText(), OnboardingViewModel::groqFailureMessage(c.reason));
        EXPECT_FALSE(model->groqValidating());
    }
}

// Transport errors become unreachable, 401 and 403 a rejected key, and 429 and 500 trouble at the
// service. Rows with the same reason can still differ in text: the three transport errors each
// name their own cause.
TEST_F(ConnectStepTest, AFailedCheckSaysWhatHappenedAndOnlyARefusedKeyBlamesTheKey)
{
    // Sends a real exception through the production classifier, so the table covers the mapping
    // from error to cause as well as the wording.
    const auto cause = [](std::exception_ptr error) { return ProviderFailure::classify(error); };
    const struct {
        const char* name;
        ProviderFailure cause;
        GroqCatchFailure reason;
        QString text;
    } cases[] = {
        {"name lookup", cause(std::make_exception_ptr(TransportError(TransportError::Code::dnsLookupFailed, QStringLiteral("x")))),
         GroqCatchFailure::unreachable, QStringLiteral("Could not reach Groq: the server's name could not be found.")},
        {"refused", cause(std::make_exception_ptr(TransportError(TransportError::Code::cannotConnectToHost, QStringLiteral("x")))),
         GroqCatchFailure::unreachable, QStringLiteral("Could not reach Groq: the connection was refused.")},
        {"time-out", cause(std::make_exception_ptr(TransportError(TransportError::Code::timedOut, QStringLiteral("x")))),
         GroqCatchFailure::unreachable, QStringLiteral("Could not reach Groq: the server took too long to answer.")},
        {"401", cause(std::make_exception_ptr(AIError::http(401, QString()))), GroqCatchFailure::rejectedByGroq,
         QStringLiteral("Groq did not accept this key. Copy the key again, or make a new one.")},
        {"403", cause(std::make_exception_ptr(AIError::http(403, QString()))), GroqCatchFailure::rejectedByGroq,
         QStringLiteral("Groq did not accept this key. Copy the key again, or make a new one.")},
        {"429", cause(std::make_exception_ptr(AIError::http(429, QString()))), GroqCatchFailure::serviceTrouble,
         QStringLiteral("Groq is limiting requests right now (HTTP 429). Wait a moment and try again.")},
        {"500", cause(std::make_exception_ptr(AIError::http(500, QString()))), GroqCatchFailure::serviceTrouble,
         QStringLiteral("Groq has a problem on its side (HTTP 500). Try again later.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        failureCause = c.cause;
        auto model = onCatchPanel();
        model->setGroqKeyDraft(generatedKey());
        model->submitManualGroqKey();
        EXPECT_EQ(model->catchValue().state, State::failed);
        EXPECT_EQ(model->catchValue().failure, c.reason);
        EXPECT_EQ(model->groqFailureText(), c.text);
        const bool blames = c.reason == GroqCatchFailure::rejectedByGroq;
        EXPECT_EQ(model->groqFailureBlamesKey(), blames) << "the key page is offered again only for a refused key";
    }
}

// Passing the online test is not enough: the key is written to the keyring and must be readable
// from it before the provider is switched. Here the write is lost, so the capture fails with its
// own reason.
TEST_F(ConnectStepTest, APassedKeyCountsOnlyOnceTheKeyringGivesItBack)
{
    acceptKeys = true;
    keyringDropsWrites = true;
    // A starting provider other than Groq, so that an unwanted switch would show.
    settings.setActiveProvider(Kind::ollama);
    auto model = onCatchPanel();
    model->setGroqKeyDraft(generatedKey());
    model->submitManualGroqKey();
    EXPECT_EQ(model->catchValue(), GroqCatch::failed(GroqCatchFailure::notKept));
    EXPECT_EQ(model->groqFailureText(),
              QStringLiteral("Groq accepted the key, but the keyring did not keep it. Unlock the keyring and try again."));
    EXPECT_EQ(settings.activeProvider(), Kind::ollama) << "nothing is connected without a stored key";
    EXPECT_FALSE(model->groqFailureBlamesKey());
}

// The provider changes as soon as the key passes, not on leaving the step. Success also empties
// the draft, so the key does not linger in the field, and stops the watcher.
TEST_F(ConnectStepTest, SuccessMakesGroqActiveAtOnceAndMovingOnKeepsIt)
{
    acceptKeys = true;
    settings.setActiveProvider(Kind::ollama);
    auto model = onCatchPanel();
    clipboard->copy(generatedKey());
    poll();
    EXPECT_EQ(model->catchValue(), GroqCatch::validated());
    EXPECT_EQ(settings.activeProvider(), Kind::groq);
    EXPECT_TRUE(model->groqKeyDraft().isEmpty());
    EXPECT_FALSE(model->clipboardWatcher().isRunning());
    // Moving forward runs the step's own provider decision, which must leave the connected
    // provider alone.
    model->goForward();
    test::settleEvents();
    EXPECT_EQ(settings.activeProvider(), Kind::groq);
    EXPECT_EQ(model->catchState(), State::validated);
}

// The keyring entry is compared before and after a refusal, both with a working key stored and
// with none.
TEST_F(ConnectStepTest, ARejectedKeyNeverReplacesTheStoredOne)
{
    const QString working = generatedKey(40, 21);
    const struct {
        std::optional<QString> before;
        const char* why;
    } cases[] = {{working, "a working key stays"}, {std::nullopt, "none stored before: none stays"}};
    for (const auto& c : cases) {
        stored = c.before;
        auto model = onCatchPanel();
        clipboard->copy(generatedKey(40, 22));
        poll();
        // Proves that the refused key really was tested; otherwise an unchanged store would say
        // nothing.
        EXPECT_EQ(tested.size(), 1);
        EXPECT_EQ(stored, c.before) << c.why;
        tested.clear();
    }
}

// Moving forward applies an explicit choice first. Without one, the on-device provider is taken
// only if it is ready and no provider was stored before. Going back or skipping applies nothing,
// not even a choice already made.
TEST_F(ConnectStepTest, DecisionTable)
{
    const auto forward = [](OnboardingViewModel& m) { m.goForward(); };
    const struct {
        const char* why;
        bool onDeviceReady;
        bool storedBefore;
        std::optional<Kind> choice;
        std::function<void(OnboardingViewModel&)> leave;
        bool realReadiness;
        // Ollama is what fresh settings report, so in these rows it means that the step wrote no
        // provider.
        Kind active;
    } cases[] = {
        {"no choice, on-device ready, nothing stored", true, false, std::nullopt, forward, false, Kind::apple},
        {"something stored", true, true, std::nullopt, forward, false, Kind::claude},
        {"on-device unavailable", false, false, std::nullopt, forward, false, Kind::ollama},
        {"the real readiness store of this desktop", true, false, std::nullopt, forward, true, Kind::ollama},
        {"a choice", true, true, Kind::apple, forward, false, Kind::apple},
        {"back", true, false, Kind::apple, [](OnboardingViewModel& m) { m.goBack(); }, false, Kind::ollama},
        {"skip", true, false, Kind::apple, [](OnboardingViewModel& m) { m.finishOnboarding(); }, false, Kind::ollama},
    };
    for (const auto& c : cases) {
        // Each row gets its own empty store, since a provider saved by one row would count as
        // stored before in the next. Both objects are declared ahead of the model and so outlive
        // it.
        DefaultsStore ownDefaults;
        AppSettings ownSettings{ownDefaults};
        if (c.storedBefore)
            ownSettings.setActiveProvider(Kind::claude);
        onDeviceReady = c.onDeviceReady;
        auto model = makeModel(&ownSettings, c.realReadiness);
        model->goToStep(Step::connect);
        model->setConnectChoice(c.choice);
        // The real store refreshes asynchronously, so the decision is awaited directly instead of
        // being started by leaving the step.
        if (c.realReadiness)
            QCoro::waitFor(model->applyConnectStepDecision());
        else
            c.leave(*model);
        test::settleEvents();
        EXPECT_EQ(ownSettings.activeProvider(), c.active) << c.why;
    }
}

// The application's clipboard: a copy moves the counter, and the text is what was copied.
TEST(SystemClipboardTextSourceTest, ACopyMovesTheCounterAndOffersItsText)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    // Created before the copy, so that the source is there to notice the change.
    const std::shared_ptr<ClipboardTextSource> source = makeSystemClipboardTextSource();
    const quint64 before = source->changeCount();
    const QString key = generatedKey(40, 77);
    clipboard->setText(QStringLiteral("copied: ") + key);
    // Lets pending clipboard events be delivered before the counter is read.
    test::settleEvents();
    // Only growth is required, not a step of exactly one.
    EXPECT_GT(source->changeCount(), before);
    EXPECT_EQ(GroqKeyShape::firstGroqKey(source->plainText().value_or(QString())), key);
    // Leaves no generated key on the shared clipboard for whatever runs next.
    clipboard->clear();
}

} // namespace
