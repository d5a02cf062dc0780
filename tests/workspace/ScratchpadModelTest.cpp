// The scratchpad model against a local model server on loopback, a provider the test
// releases by hand, a scripted mail program and the landed signature detector.
#include "ScratchpadTestSupport.h"

#include "composebridge/ComposeErrors.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

// The instructions are read from the model's own table by position, so a change of wording there
// does not break these tests, while a change of order does.
const QString improve = ScratchpadViewModel::actions()[0].intent;
const QString restyle = ScratchpadViewModel::actions()[1].intent;
const QString cues = ScratchpadViewModel::actions()[5].intent;
const QString style = QStringLiteral("Short sentences. Signs off with \"Cheers\".");

// The wrong "has" is deliberate: it is the one word the improved text below changes. The body and
// signature that follow are this text cut at the blank line before the closing.
const QString draft = QStringLiteral("Hi Ben,\n\nThanks for the update. I has moved the review to Thursday at 10:00 "
                                     "and will send the agenda tomorrow.\n\nBest,\nAnna Berg\nNorthwind Traders\n"
                                     "anna.berg@northwind.example");
const QString draftBody = QStringLiteral("Hi Ben,\n\nThanks for the update. I has moved the review to Thursday at 10:00 "
                                         "and will send the agenda tomorrow.");
const QString draftSignature = QStringLiteral("Best,\nAnna Berg\nNorthwind Traders\nanna.berg@northwind.example");
const std::string improved = "Hi Ben,\n\nThanks for the update. I have moved the review to Thursday at 10:00 and will "
                             "send the agenda tomorrow.";

// One model over the world; a row drives it and checks what a caller can see.
struct Scratch {
    // Members are destroyed in reverse order, so the model goes first, while the world and the
    // provider it works with still exist.
    ScratchpadWorld world;
    std::shared_ptr<GatedProvider> gated;
    std::unique_ptr<ScratchpadModel> model;

    // Without a gated provider the pointer stays null and the model talks to the local server in
    // the world, which answers by itself. With one, a run waits until the test releases it by
    // number.
    explicit Scratch(bool gatedProvider = false)
    {
        if (gatedProvider)
            gated = std::make_shared<GatedProvider>();
        model = std::make_unique<ScratchpadModel>(world.environment(gated));
    }
    // Returns as soon as the run is started. The label is fixed so that rows can look for it as
    // the busy action.
    void rewrite(const QString& intent, bool useStyle, bool validate)
    {
        model->startRewrite(intent, useStyle, QStringLiteral("Working on it"), validate);
    }
    void rewriteAndSettle(const QString& intent, bool useStyle, bool validate)
    {
        rewrite(intent, useStyle, validate);
        // A failure here ends only this helper; the row that called it carries on with its own
        // checks.
        ASSERT_TRUE(settles(*model));
    }
    QString revised() const { return model->pendingRevised(); }
    QString error() const { return model->lastErrorText(); }
};

// One case of the table below, run on a Scratch of its own so that no text, undo step or request
// carries over.
struct Row {
    const char* name;
    bool gatedProvider;
    std::function<void(Scratch&)> run;
};

TEST(ScratchpadModel, EdgeCases)
{
    const Row rows[] = {
        {"blank text does nothing, and a blank send does nothing", false, [](Scratch& s) {
             s.model->setText(QStringLiteral("  \n\t\n "));
             // The spy counts changes, so even a busy state that came and went at once would be
             // noticed, which a look at isBusy afterwards would miss.
             QSignalSpy busy(s.model.get(), &ScratchpadModel::busyChanged);
             s.rewrite(improve, false, true);
             s.model->sendToCompose();
             // Gives work that was queued by mistake a chance to run before the checks that
             // nothing happened.
             QCoreApplication::processEvents();
             EXPECT_EQ(busy.count(), 0);
             EXPECT_EQ(s.error(), QString());
             EXPECT_TRUE(s.world.models.requests().empty());
             EXPECT_TRUE(s.world.mail.bodies().isEmpty());
         }},
        {"a rewrite with the signature split off and re-attached", false, [](Scratch& s) {
             // The answer brings its own short closing. If that were kept, the text would end in
             // two sign-offs once the user's signature is back.
             s.world.models.answer(improved + "\n\nBest,\nAnna");
             s.model->setText(draft);
             s.rewriteAndSettle(cues, true, false);
             EXPECT_EQ(s.error(), QString());
             EXPECT_EQ(s.model->pendingOriginal(), draft);
             // A single newline joins the two parts, so the blank line that stood before the
             // closing in the draft is not there in the result.
             EXPECT_EQ(s.revised(), QString(QString::fromStdString(improved) + u'\n' + draftSignature))
                 << "the model's own sign-off stripped, the user's signature back";
         }},
        {"a body emptied by the split, with validation: the decode error", false, [](Scratch& s) {
             // The text opens with the signature delimiter after one newline, so once the
             // signature is split off no body is left.
             s.model->setText(QStringLiteral("\n-- \nAnna Berg\nNorthwind Traders"));
             s.rewriteAndSettle(improve, false, true);
             EXPECT_EQ(s.error(), AIError::decode().errorDescription());
             EXPECT_FALSE(s.model->hasPending());
             ASSERT_EQ(s.world.models.requests().size(), 1u) << "the empty body still goes to the model";
         }},
        {"a body emptied by the split, without validation: the signature under the answer", false, [](Scratch& s) {
             s.world.models.answer("  Thanks, see you Monday.\n");
             s.model->setText(QStringLiteral("\n-- \nAnna Berg\nNorthwind Traders"));
             s.rewriteAndSettle(cues, true, false);
             // The answer loses its outer white space. Two newlines stand before the delimiter
             // here, against one before the closing in the draft row.
             EXPECT_EQ(s.revised(), QStringLiteral("Thanks, see you Monday.\n\n-- \nAnna Berg\nNorthwind Traders"));
         }},
        {"compose from cues answering only white space is refused", false, [](Scratch& s) {
             // Validation is off for this run, so the refusal of an empty result does not depend
             // on it.
             s.world.models.answer(" \n\n \t");
             s.model->setText(QStringLiteral("- Tuesday works\n- ask for the agenda"));
             s.rewriteAndSettle(cues, true, false);
             EXPECT_EQ(s.error(), quorvane::tr("ext.compose.error_rewrite_rejected"));
             EXPECT_FALSE(s.model->hasPending());
         }},
        {"compose from cues answering only a closing and a name is kept", false, [](Scratch& s) {
             // Stripping the sign-off here would leave nothing at all, so the answer is kept whole
             // instead of being refused like the blank one above.
             s.world.models.answer("Best regards,\nAnna");
             s.model->setText(QStringLiteral("- Tuesday works\n- ask for the agenda"));
             s.rewriteAndSettle(cues, true, false);
             EXPECT_EQ(s.error(), QString());
             EXPECT_EQ(s.revised(), QStringLiteral("Best regards,\nAnna"));
         }},
        {"an unsafe rewrite is refused and changes nothing", false, [](Scratch& s) {
             // The answer differs from the draft in several ways at once: it opens with a subject
             // line, and Thursday at 10:00 has become Friday at 11:00. This row runs with
             // validation on.
             s.world.models.answer("Subject: Review\n\nHi Ben, the review moved to Friday at 11:00.");
             s.model->setText(draft);
             s.rewriteAndSettle(improve, false, true);
             EXPECT_EQ(s.error(), quorvane::tr("ext.compose.error_rewrite_rejected"));
             EXPECT_EQ(s.model->text(), draft);
             EXPECT_FALSE(s.model->hasPending());
         }},
        {"the text edited during a run: the pair compares the edit, one undo brings it back", true, [](Scratch& s) {
             s.model->setText(QStringLiteral("Hello Ben, the review is on Thursday."));
             s.rewrite(improve, false, true);
             const QString edited = QStringLiteral("Hello Ben, the review is on Thursday. Bring the slides.");
             // The edit comes between the start of the run and its answer. The answer was made
             // from the older text, but the pair is formed against what the user has now, so
             // applying and undoing cannot lose the added sentence.
             s.model->setText(edited);
             s.gated->release(0, QStringLiteral("Hi Ben, the review is on Thursday."));
             ASSERT_TRUE(settles(*s.model));
             EXPECT_EQ(s.model->pendingOriginal(), edited);
             EXPECT_EQ(s.revised(), QStringLiteral("Hi Ben, the review is on Thursday."));
             s.model->applyPending();
             EXPECT_EQ(s.model->text(), QStringLiteral("Hi Ben, the review is on Thursday."));
             s.model->undo();
             EXPECT_EQ(s.model->text(), edited);
         }},
        {"31 applies keep the newest 30, undone newest first", true, [](Scratch& s) {
             // Passes 0 to 30 each turn version n into n + 1 and apply it, which makes 31 applies.
             // Pass 31 only sets the text and leaves the loop.
             for (int n = 0; n <= 31; ++n) {
                 s.model->setText(QStringLiteral("Version %1 of the note.").arg(n));
                 if (n == 31)
                     break;
                 s.rewrite(cues, false, false);
                 // The provider numbers its requests from 0, and each pass makes exactly one, so n
                 // is also the number of the request to release.
                 s.gated->release(n, QStringLiteral("Version %1 of the note.").arg(n + 1));
                 ASSERT_TRUE(settles(*s.model));
                 s.model->applyPending();
             }
             // The text is version 31 now; the 31 replaced texts were versions 0 to 30.
             QStringList restored;
             // Each undo puts back the text that one apply replaced. With room for 30, the 31st
             // apply pushes out the oldest, so the walk goes from version 30 down to 1.
             while (s.model->canUndo()) {
                 s.model->undo();
                 restored << s.model->text();
             }
             ASSERT_EQ(restored.size(), 30);
             EXPECT_EQ(restored.first(), QStringLiteral("Version 30 of the note."));
             EXPECT_EQ(restored.last(), QStringLiteral("Version 1 of the note.")) << "version 0 is gone";
             s.model->undo();
             EXPECT_EQ(s.model->text(), QStringLiteral("Version 1 of the note.")) << "an empty undo changes nothing";
         }},
        {"applyPending with nothing pending changes nothing", false, [](Scratch& s) {
             s.model->setText(QStringLiteral("Keep me."));
             s.model->applyPending();
             EXPECT_EQ(s.model->text(), QStringLiteral("Keep me."));
             EXPECT_FALSE(s.model->canUndo());
         }},
        {"Stop: progress gone at once, no error, nothing pending", true, [](Scratch& s) {
             s.model->setText(QStringLiteral("Hello Ben."));
             s.rewrite(improve, false, true);
             // Busy is set before startRewrite returns, so no wait is needed here.
             ASSERT_TRUE(s.model->isBusy());
             s.model->cancel();
             EXPECT_FALSE(s.model->isBusy());
             EXPECT_EQ(s.model->busyAction(), std::nullopt);
             // The stopped request is still answered, late. The answer has to be dropped without
             // becoming a pair or an error.
             s.gated->release(0, QStringLiteral("Hi Ben."));
             QCoreApplication::processEvents();
             EXPECT_EQ(s.error(), QString());
             EXPECT_FALSE(s.model->hasPending());
             EXPECT_EQ(s.model->text(), QStringLiteral("Hello Ben."));
         }},
        {"a stopped run ending late leaves the newer run's progress and pair alone", true, [](Scratch& s) {
             s.model->setText(QStringLiteral("Hello Ben, see you soon."));
             s.rewrite(improve, false, true);
             s.model->cancel();
             // Both runs are now open at the provider: request 0 belongs to the stopped one and
             // request 1 to this one.
             s.rewrite(improve, false, true);
             ASSERT_TRUE(s.model->isBusy());
             // The two answers differ in wording, so the final check can tell which of them made
             // the pair.
             s.gated->release(0, QStringLiteral("Hi Ben, see you soon (the first)."));
             QCoreApplication::processEvents();
             EXPECT_TRUE(s.model->isBusy()) << "the first run's ending does not end the second";
             EXPECT_EQ(s.model->busyAction(), QStringLiteral("Working on it"));
             EXPECT_FALSE(s.model->hasPending());
             s.gated->release(1, QStringLiteral("Hi Ben, see you soon."));
             ASSERT_TRUE(settles(*s.model));
             EXPECT_EQ(s.revised(), QStringLiteral("Hi Ben, see you soon."));
         }},
        {"a newer run overtakes an earlier one that was never stopped", true, [](Scratch& s) {
             s.model->setText(QStringLiteral("Hello Ben, see you soon."));
             s.rewrite(improve, false, true);
             s.rewrite(improve, false, true);
             // Released in the opposite order to the start. The later answer to request 0 must not
             // replace the pair that is already shown.
             s.gated->release(1, QStringLiteral("Hi Ben, see you soon."));
             ASSERT_TRUE(settles(*s.model));
             s.gated->release(0, QStringLiteral("Hello Ben, see you very soon."));
             QCoreApplication::processEvents();
             EXPECT_EQ(s.revised(), QStringLiteral("Hi Ben, see you soon."));
             EXPECT_EQ(s.error(), QString());
         }},
        {"a second send is ignored, also after Stop; the send is trimmed", false, [](Scratch& s) {
             // Held, so the first delivery stays under way through all the calls that follow.
             s.world.mail.hold();
             s.model->setText(QStringLiteral("\n\n  Hello Ben,\nsee you Thursday.\n\n"));
             s.model->sendToCompose();
             EXPECT_TRUE(s.model->isBusy());
             EXPECT_EQ(s.model->busyAction(), quorvane::tr("scratch.send_to_compose"));
             s.model->sendToCompose();
             // Stop clears the progress on screen but does not end the delivery. That is why the
             // third send is refused although the model is no longer busy, and why the wait below
             // looks at isDelivering.
             s.model->cancel();
             EXPECT_FALSE(s.model->isBusy());
             s.model->sendToCompose();
             EXPECT_FALSE(s.model->isBusy()) << "refused: the first delivery still runs";
             s.world.mail.release();
             ASSERT_TRUE(QTest::qWaitFor([&] { return !s.model->isDelivering(); }, 10000));
             // One body for three sends. The trimming takes the outer white space and leaves the
             // line break inside the text.
             EXPECT_EQ(s.world.mail.bodies(), QStringList{QStringLiteral("Hello Ben,\nsee you Thursday.")});
             EXPECT_EQ(s.error(), QString());
         }},
        {"a delivery ending late leaves the newer rewrite's progress alone", true, [](Scratch& s) {
             s.world.mail.hold();
             // The failure is set up while the delivery is held, so it arrives only after the
             // release, when a rewrite has taken over the progress.
             s.world.mail.fail(MailBridgeError::mailTimeout(8));
             s.model->setText(QStringLiteral("Hello Ben."));
             s.model->sendToCompose();
             s.model->cancel();
             s.rewrite(improve, false, true);
             s.world.mail.release();
             ASSERT_TRUE(QTest::qWaitFor([&] { return !s.model->isDelivering(); }, 10000));
             // The rewrite has not been released yet, so the model must still be busy although the
             // delivery has ended.
             EXPECT_TRUE(s.model->isBusy());
             EXPECT_EQ(s.error(), QString()) << "the newer run owns the screen";
             s.gated->release(0, QStringLiteral("Hi Ben."));
             ASSERT_TRUE(settles(*s.model));
             EXPECT_EQ(s.revised(), QStringLiteral("Hi Ben."));
         }},
        {"a failed delivery says why and leaves the text", false, [](Scratch& s) {
             s.world.mail.fail(MailBridgeError::mailTimeout(8));
             s.model->setText(QStringLiteral("Hello Ben."));
             s.model->sendToCompose();
             ASSERT_TRUE(settles(*s.model));
             // The message wraps the mail program's own reason, so the user sees why the send
             // failed.
             EXPECT_EQ(s.error(), trFormat("scratch.send_to_compose_failed", MailBridgeError::mailTimeout(8).errorDescription()));
             EXPECT_EQ(s.model->text(), QStringLiteral("Hello Ben."));
         }},
        {"the provider switched off by the remote document shows its text", false, [](Scratch& s) {
             s.world.models.serveConfig(R"({"version":1,"broken_providers":[{"kind":"localopenai","reason":"maintenance"}]})");
             // The served document has to be fetched before the rewrite starts, because the run is
             // refused on the strength of it. The empty request list shows that the refusal comes
             // before anything is sent.
             s.world.refreshConfig();
             s.model->setText(QStringLiteral("Hello Ben."));
             s.rewriteAndSettle(improve, false, true);
             EXPECT_EQ(s.error(), trFormat("error.provider_killswitched", QStringLiteral("maintenance")));
             EXPECT_TRUE(s.world.models.requests().empty());
         }},
        {"the model goes while a delivery runs: the outcome is dropped", false, [](Scratch& s) {
             s.world.mail.hold();
             s.model->setText(QStringLiteral("Hello Ben."));
             s.model->sendToCompose();
             // The model is destroyed while its delivery is still waiting on the held mail
             // program. The delivery itself completes; only its outcome has nobody left to go to.
             s.model.reset();
             s.world.mail.release();
             // The wait watches the mail program, as there is no model left to ask. One more turn
             // of the event loop then lets the rest of the delivery finish inside this row.
             ASSERT_TRUE(QTest::qWaitFor([&] { return s.world.mail.bodies().size() == 1; }, 10000));
             QTest::qWait(0);
         }},
    };
    for (const Row& row : rows) {
        // The trace puts the row's name on each failure. A failed assertion inside a row leaves
        // that row only, and the loop goes on with the next.
        SCOPED_TRACE(row.name);
        Scratch scratch(row.gatedProvider);
        row.run(scratch);
    }
}

// The exact request: the intent, the notice and (for the two styled actions) the style
// block as the system prompt; the body without the signature as the one user message.
TEST(ScratchpadModel, TheModelSeesTheInstructionAndTheBodyButNeverTheSignature)
{
    // The action is a position in the model's table. The parts of the prompt come in a fixed
    // order: instruction, signature notice, then the style block, which action 0 goes without.
    const struct {
        int action;
        QString system;
    } rows[] = {
        {0, improve + QStringLiteral("\n\n") + ScratchpadModel::signatureNotice},
        {1, restyle + QStringLiteral("\n\n") + ScratchpadModel::signatureNotice +
                QStringLiteral("\n\nMatch this user style:\n") + style},
        {5, cues + QStringLiteral("\n\n") + ScratchpadModel::signatureNotice +
                QStringLiteral("\n\nMatch this user style:\n") + style},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action);
        Scratch s;
        s.world.models.answer(improved);
        s.model->setText(draft);
        const ScratchpadAction& action = ScratchpadViewModel::actions()[row.action];
        // The flags come from the table as well, so each action runs with its own choice of style
        // and validation.
        s.rewriteAndSettle(action.intent, action.useStyle, action.validateRewrite);
        const std::vector<nlohmann::json> requests = s.world.models.requests();
        // A second request, such as a retry, would fail here before the messages are looked at.
        ASSERT_EQ(requests.size(), 1u);
        const nlohmann::json& messages = requests[0].at("messages");
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].at("role"), "system");
        EXPECT_EQ(QString::fromStdString(messages[0].at("content").get<std::string>()), row.system);
        EXPECT_EQ(messages[1].at("role"), "user");
        // The whole content is compared, so a single line of the signature left in the body would
        // fail the test.
        EXPECT_EQ(QString::fromStdString(messages[1].at("content").get<std::string>()), draftBody);
        EXPECT_EQ(s.revised(), QString(QString::fromStdString(improved) + u'\n' + draftSignature));
    }
    // The fixed instructions as they stand, the dash an en dash.
    EXPECT_EQ(ScratchpadViewModel::actions()[2].intent, QString::fromUtf8("Make this 30\xE2\x80\x93" "50% shorter without losing meaning."));
}

TEST(UndoBuffer, KeepsTheNewestUpToItsCapacity)
{
    // With room for 3, pushing 1 to 5 drops 1 and then 2 without an error. The pops give 5, 4 and
    // 3, and an empty buffer answers with no value, both before the first push and after the last
    // pop.
    UndoBuffer<int> buffer(3);
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_EQ(buffer.pop(), std::nullopt);
    for (int n = 1; n <= 5; ++n)
        buffer.push(n);
    EXPECT_EQ(buffer.pop(), 5);
    EXPECT_EQ(buffer.pop(), 4);
    EXPECT_EQ(buffer.pop(), 3);
    EXPECT_EQ(buffer.pop(), std::nullopt);
}

} // namespace
} // namespace quorvane::test
