/*
 * Builds the AppleScript programs that open, count and close reply windows, and writes drafted
 * text into compose windows through ComposeEditorBridge. A reply runs in stages: find or open the
 * window, let the bridge insert the text, and fall back to a plain paste only when the bridge
 * could not start. Windows are matched by the subject from expectedReplySubject, so the scripts
 * and the bridge must be given the same string. Rewrites go in two steps: openDraft reads the
 * window and returns a token, and a replace call hands back that token with the body that was
 * read. Bridge errors are turned into MailBridgeError on the way out.
 */
#include "mail/ComposeReplies.h"

#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "foundation/Log.h"
#include "mail/ComposeBackends.h"
#include "mail/ComposeEditorBridge.h"
#include "mail/ComposeServices.h"
#include "mail/Keystroke.h"
#include "mail/MailBridgeStats.h"
#include "mail/SelectedMessage.h"

namespace quorvane::MailBridge {

using detail::quotedLiteral;
using ComposeEditorBridge::BridgeError;
using namespace std::chrono_literals;

namespace {

// nlohmann::json expects its strings in UTF-8, which toStdString produces, so request parameters
// go through here.
std::string utf8(const QString& text) { return text.toStdString(); }

MailBridgeError keyed(const char* key) { return MailBridgeError::scriptError(tr(key)); }

// The reply programs' own failures never surface: a failed run is the empty answer.
QString answerOrEmpty(const MailScript& script, double budget, bool* timedOut = nullptr)
{
    // Only MailBridgeError is turned into the empty answer; other exceptions pass through. The
    // flag is written on failure alone, so the caller must set it to false beforehand. Trimming
    // lets the answer be compared directly with a status word or a digit.
    try {
        return runScript(script, budget).trimmed();
    } catch (const MailBridgeError& e) {
        if (timedOut)
            *timedOut = e.kind() == MailBridgeError::Kind::mailTimeout;
        return {};
    }
}

// The block must stand inside a `tell application "Mail"` and leaves its result in matchCount for
// the lines appended after it. The inner try skips a message whose subject cannot be read instead
// of ending the whole program. AppleScript's `is` ignores case by default, so "RE: Lunch" is
// counted for "Re: Lunch".
QString countOutgoingBlock(const QString& subject)
{
    return QStringLiteral("\tset matchCount to 0\n"
                          "\trepeat with m in outgoing messages\n"
                          "\t\ttry\n"
                          "\t\t\tif ((subject of m) as text) is %1 then set matchCount to matchCount + 1\n"
                          "\t\tend try\n"
                          "\tend repeat\n")
        .arg(quotedLiteral(subject));
}

// Expects the surrounding program to have set targetMsg. With both flags set it yields `reply
// targetMsg opening window yes reply to all yes` and then `activate` on its own line; with
// neither, just the plain reply line.
QString replyLine(bool replyAll, bool activate)
{
    return QStringLiteral("\treply targetMsg opening window yes") + (replyAll ? QStringLiteral(" reply to all yes") : QString())
           + u'\n' + (activate ? QStringLiteral("\tactivate\n") : QString());
}

// Carries the same choices that were built into the script text, so the request and the program
// must be given identical arguments.
nlohmann::json replyParams(const QString& messageId, bool replyAll, bool activate)
{
    return {{"id", utf8(messageId)}, {"replyAll", replyAll}, {"activate", activate}};
}

// Opens a reply window for the message: the selected one when it is the message, else the
// message found by its Message-ID. A selection reply that ran out of time may still open
// its window, so the open windows are counted before the search would open a second one.
bool openReplyWindow(const MailMessageRef& message, bool replyAll, bool activate)
{
    // A refusal such as "mismatch" or "no_selection" leaves this false, and the search by
    // Message-ID follows at once. Only a timeout leaves it unknown whether a window opened.
    bool timedOut = false;
    if (answerOrEmpty(selectionReplyScript(message.id, replyAll, activate), kSelectionReplyBudget, &timedOut)
        == StatusWord::ok)
        return true;
    if (timedOut) {
        const QString count =
            answerOrEmpty(replyWindowCountScript(expectedReplySubject(message.subject)), kReplyCountBudget);
        // The count has three outcomes: an empty or non-numeric answer gives up, "1" or more takes
        // the late window as the reply, and "0" goes on to the search.
        bool numeric = false;
        const int open = count.toInt(&numeric);
        if (!numeric)
            return false; // unknown: better no reply than two
        if (open > 0)
            return true;
    }
    return answerOrEmpty(messageIdReplyScript(message.id, replyAll, activate), kMessageIdReplyBudget) == StatusWord::ok;
}

// Only a bridge that could not start at all leaves room for the plain paste: once it has
// found the window, its refusal (wrong window, changed body, unproven paste) stands.
bool bridgeCouldNotStart(const BridgeError& e)
{
    // These two kinds are the only ones that allow the fallback. Adding a kind raised after text
    // was pasted could put the reply into the window twice.
    return e.kind() == BridgeError::Kind::accessibilityUnavailable || e.kind() == BridgeError::Kind::mailNotFrontmost;
}

MailBridgeError replyError(const BridgeError& e)
{
    // The default covers the kinds that name no changed draft and no failed paste, such as
    // contextUnavailable or copyFailed. composeReply sends the could-not-start kinds to the plain
    // paste before it gets here.
    switch (e.kind()) {
    case BridgeError::Kind::draftChanged:
        return MailBridgeError::draftChanged();
    case BridgeError::Kind::pasteFailed:
        return MailBridgeError::draftWriteUnverified();
    default:
        return keyed("error.reply_not_found");
    }
}

// Pastes the prefix with Ctrl+V into the frontmost reply window and proves it landed by
// reading the window back; the user's whole clipboard is put back afterwards.
void legacyPaste(const QString& subject, const QString& prefix, double wait)
{
    MailBridgeStats& stats = MailBridgeStats::shared();
    Pasteboard& pasteboard = *ComposeBackends::shared().pasteboard;
    // The items must be read before setString replaces them, or there would be nothing to put
    // back.
    const QList<PasteboardItem> saved = pasteboard.items();
    pasteboard.setString(prefix);
    if (!Keystroke::waitForMailFrontmost(wait)) {
        // The reply stays on the clipboard for the user to paste.
        stats.noteReplyFailed(QStringLiteral("frontmost"),
                              QStringLiteral("Mail did not become frontmost within %1s").arg(wait, 0, 'f', 1));
        throw keyed("error.mail_frontmost_paste");
    }
    // This reading is the baseline for the proof below, so it has to be taken before the key is
    // sent. Without it nothing could show that the text is new, so the paste is not attempted.
    const auto before = ComposeEditorBridge::frontmostReplyBody(subject);
    if (!before) {
        stats.noteReplyFailed(QStringLiteral("paste"), QStringLiteral("the reply window could not be read"));
        throw keyed("error.synthetic_paste_failed");
    }
    if (!Keystroke::postCmdV()) {
        stats.noteReplyFailed(QStringLiteral("paste"), QStringLiteral("CGEvent post returned false"));
        throw keyed("error.synthetic_paste_failed");
    }
    // The mail program handles the key in its own time. The first check waits 400 ms and up to
    // seven more follow 250 ms apart, so the sleeps add up to at most 400 + 7 × 250 = 2150 ms. A
    // window that cannot be read counts as not yet proven and is tried again.
    defaultSleeper().sleep(400ms);
    bool verified = false;
    for (int attempt = 0; attempt < 8 && !verified; ++attempt) {
        if (attempt > 0)
            defaultSleeper().sleep(250ms);
        const auto after = ComposeEditorBridge::frontmostReplyBody(subject);
        verified = after && ComposeRangedWrite::isVerified(*after, prefix, *before);
    }
    // Restoring waits until the checks are over: the mail program reads the clipboard when it
    // handles the key, so an earlier restore could make it paste the user's old content.
    pasteboard.writeItems(saved);
    if (!verified) {
        stats.noteReplyFailed(QStringLiteral("paste"), QStringLiteral("the pasted reply was not found in the window"));
        throw MailBridgeError::draftWriteUnverified();
    }
    stats.noteReplySucceeded();
}

// How a bridge error reaches the callers of the draft operations.
MailBridgeError draftError(const BridgeError& e, bool leadingSpan)
{
    // The leadingSpan flag matters for rangeUnavailable alone. A write to the leading part reports
    // the cause, for example focusLost, while for a whole-body read or write the same failure
    // becomes noOpenDraft.
    switch (e.kind()) {
    case BridgeError::Kind::draftChanged:
        return MailBridgeError::draftChanged();
    case BridgeError::Kind::pasteFailed:
        return MailBridgeError::draftWriteUnverified();
    case BridgeError::Kind::rangeUnavailable:
        return leadingSpan ? MailBridgeError::draftRangeUnavailable(e.cause()) : MailBridgeError::noOpenDraft();
    default:
        return MailBridgeError::noOpenDraft();
    }
}

// Runs fn so that bridge errors and other standard exceptions leave as MailBridgeError. The order
// of the handlers matters: BridgeError is itself a std::exception, so behind the general handler
// its kind and cause would be lost. A MailBridgeError raised inside fn passes unchanged.
template <typename Fn>
void translatingDraftErrors(bool leadingSpan, Fn fn)
{
    try {
        fn();
    } catch (const BridgeError& e) {
        throw draftError(e, leadingSpan);
    } catch (const MailBridgeError&) {
        throw;
    } catch (const std::exception&) {
        throw MailBridgeError::noOpenDraft();
    }
}

} // namespace

// Lowercasing serves the test only, so the original spelling is returned: "RE: Lunch" stays as it
// is, "Lunch" becomes "Re: Lunch", and an empty subject becomes "Re: ". Spaces are not trimmed, so
// " re: x" gets a second prefix.
QString expectedReplySubject(const QString& subject)
{
    if (subject.toLower().startsWith(QStringLiteral("re:")))
        return subject;
    return QStringLiteral("Re: ") + subject;
}

// Answers "ok" only for exactly one matching message; none gives "unverified0" and two give
// "unverified2", since the right window could not be told apart. Raising the window sits in a try,
// so failing to reorder it does not change the answer.
MailScript prewarmCheckScript(const QString& subject)
{
    // The member call binds tighter than +, so arg fills only the last literal. A subject that
    // contains "%1" and was already inserted by countOutgoingBlock is therefore not substituted
    // again.
    const QString source = QStringLiteral("tell application \"Mail\"\n") + countOutgoingBlock(subject)
                           + QStringLiteral("\tif matchCount is not 1 then return \"unverified\" & matchCount\n"
                                            "\tactivate\n"
                                            "\ttry\n"
                                            "\t\tset index of (first window whose name is %1) to 1\n"
                                            "\tend try\n"
                                            "\treturn \"ok\"\n"
                                            "end tell")
                                 .arg(quotedLiteral(subject));
    return MailScript{source, QStringLiteral("verifyPrewarmedReply"), {{"subject", utf8(subject)}}};
}

// Looks at the first selected message only and compares its Message-ID before replying, so a
// selection that has moved on yields "mismatch" and opens no window.
MailScript selectionReplyScript(const QString& messageId, bool replyAll, bool activate)
{
    const QString source = QStringLiteral("tell application \"Mail\"\n"
                                          "\tset sel to selection\n"
                                          "\tif (count of sel) is 0 then return \"no_selection\"\n"
                                          "\tset targetMsg to item 1 of sel\n"
                                          "\tif ((message id of targetMsg) as text) is not %1 then return \"mismatch\"\n")
                               .arg(quotedLiteral(messageId))
                           + replyLine(replyAll, activate) + QStringLiteral("\treturn \"ok\"\nend tell");
    return MailScript{source, QStringLiteral("replyToSelection"), replyParams(messageId, replyAll, activate)};
}

// Tries the combined inbox first, then each account's "INBOX" and "Inbox", and stops at the first
// hit. Every lookup has its own try, because an account without a mailbox of that name raises an
// error that must not end the search.
MailScript messageIdReplyScript(const QString& messageId, bool replyAll, bool activate)
{
    const QString source =
        QStringLiteral("tell application \"Mail\"\n"
                       "\tset wantedID to %1\n"
                       "\tset targetMsg to missing value\n"
                       "\ttry\n"
                       "\t\tset found to (messages of inbox whose message id is wantedID)\n"
                       "\t\tif (count of found) > 0 then set targetMsg to item 1 of found\n"
                       "\tend try\n"
                       "\tif targetMsg is missing value then\n"
                       "\t\trepeat with acct in accounts\n"
                       "\t\t\trepeat with boxName in {\"INBOX\", \"Inbox\"}\n"
                       "\t\t\t\tif targetMsg is missing value then\n"
                       "\t\t\t\t\ttry\n"
                       "\t\t\t\t\t\tset found to (messages of mailbox (boxName as text) of acct whose message id is wantedID)\n"
                       "\t\t\t\t\t\tif (count of found) > 0 then set targetMsg to item 1 of found\n"
                       "\t\t\t\t\tend try\n"
                       "\t\t\t\tend if\n"
                       "\t\t\tend repeat\n"
                       "\t\t\tif targetMsg is not missing value then exit repeat\n"
                       "\t\tend repeat\n"
                       "\tend if\n"
                       "\tif targetMsg is missing value then return \"not_found\"\n")
            .arg(quotedLiteral(messageId))
        + replyLine(replyAll, activate) + QStringLiteral("\treturn \"ok\"\nend tell");
    return MailScript{source, QStringLiteral("replyByMessageId"), replyParams(messageId, replyAll, activate)};
}

// Returns the count as text, so a real zero ("0") stays distinct from the empty answer of a failed
// run. Both callers depend on that difference.
MailScript replyWindowCountScript(const QString& subject)
{
    const QString source = QStringLiteral("tell application \"Mail\"\n") + countOutgoingBlock(subject)
                           + QStringLiteral("\treturn matchCount as text\nend tell");
    return MailScript{source, QStringLiteral("countReplyWindows"), {{"subject", utf8(subject)}}};
}

// Closes with `saving no`, which discards the content, so it acts only when exactly one message
// matches; otherwise it answers "left_open". `contents of m` stores the message itself instead of
// the loop's reference to a list position.
MailScript closePrewarmedReplyScript(const QString& subject)
{
    const QString source = QStringLiteral("tell application \"Mail\"\n"
                                          "\tset targets to {}\n"
                                          "\trepeat with m in outgoing messages\n"
                                          "\t\ttry\n"
                                          "\t\t\tif ((subject of m) as text) is %1 then set end of targets to contents of m\n"
                                          "\t\tend try\n"
                                          "\tend repeat\n"
                                          "\tif (count of targets) is not 1 then return \"left_open\"\n"
                                          "\tclose (item 1 of targets) saving no\n"
                                          "\treturn \"closed\"\n"
                                          "end tell")
                               .arg(quotedLiteral(subject));
    return MailScript{source, QStringLiteral("closePrewarmedReply"), {{"subject", utf8(subject)}}};
}

// The two-argument arg call replaces both places in one pass, so a "%2" inside the subject is not
// filled with the body. An empty recipient list leaves an empty tell block, and the draft opens
// without addressees.
MailScript newDraftScript(const QStringList& to, const QString& subject, const QString& body)
{
    QStringList lines;
    nlohmann::json addresses = nlohmann::json::array();
    for (const QString& address : to) {
        lines << QStringLiteral("\t\tmake new to recipient at end of to recipients with properties {address:%1}")
                     .arg(quotedLiteral(address));
        addresses.push_back(utf8(address));
    }
    const QString source =
        QStringLiteral("tell application \"Mail\"\n"
                       "\tset newMessage to make new outgoing message with properties {subject:%1, content:%2, visible:true}\n"
                       "\ttell newMessage\n")
            .arg(applescriptStringExpression(subject), applescriptStringExpression(body))
        + lines.join(u'\n') + (lines.isEmpty() ? QString() : QStringLiteral("\n"))
        + QStringLiteral("\tend tell\n\tactivate\nend tell");
    return MailScript{source, QStringLiteral("newDraft"),
                      {{"to", addresses}, {"subject", utf8(subject)}, {"body", utf8(body)}}};
}

// A prewarmed window that fails its check is noted as a failure, but the call continues and opens
// a window, so one reply can record both a failure and a success.
void composeReply(const MailMessageRef& message, const QString& body, bool replyAll, bool windowPrewarmed)
{
    MailBridgeStats& stats = MailBridgeStats::shared();
    const bool launched = ensureMailRunning(8);
    const QString subject = expectedReplySubject(message.subject);
    bool reused = false;
    if (windowPrewarmed) {
        const QString answer = answerOrEmpty(prewarmCheckScript(subject), kPrewarmCheckBudget);
        reused = answer == StatusWord::ok;
        if (!reused)
            stats.noteReplyFailed(QStringLiteral("prewarmReuse"),
                                  QStringLiteral("prewarmed window verification returned '") + answer + u'\'');
    }
    if (!reused) {
        if (!openReplyWindow(message, replyAll, true)) {
            stats.noteReplyFailed(QStringLiteral("idResolve"), QStringLiteral("no candidate"));
            throw keyed("error.reply_not_found");
        }
        // A newly opened window gets 800 ms to appear before the bridge looks for it; a reused one
        // is already there and skips the wait.
        defaultSleeper().sleep(800ms);
    }
    // The two line breaks leave an empty line between the reply and the quote. The bridge and the
    // fallback paste use the same prefix.
    const QString prefix = body + QStringLiteral("\n\n");
    try {
        ComposeEditorBridge::prependToFrontmostReply(subject, prefix);
        stats.noteReplyPathHit(QStringLiteral("provenEditor"));
        stats.noteReplySucceeded();
        return;
    } catch (const BridgeError& e) {
        if (!bridgeCouldNotStart(e)) {
            stats.noteReplyFailed(QStringLiteral("provenEditor"), e.caseName());
            throw replyError(e);
        }
        logLine(QStringLiteral("provenEditor reply insert declined (") + e.caseName() + QStringLiteral("); using legacy paste"));
    }
    // When ensureMailRunning reports a launch, the program gets 5 seconds to come to the front
    // instead of 2.
    legacyPaste(subject, prefix, launched ? 5.0 : 2.0);
}

// Parameters are taken by value and copied into the worker, because a coroutine can outlive the
// caller's arguments once it suspends. The worker returns a dummy true that is discarded.
QCoro::Task<void> composeReplyAsync(MailMessageRef message, QString body, bool replyAll, bool windowPrewarmed)
{
    auto work = detail::offThread<bool>([=] {
        composeReply(message, body, replyAll, windowPrewarmed);
        return true;
    });
    const bool done = co_await std::move(work);
    Q_UNUSED(done);
}

// Does not start the mail program. Any answer other than "0" skips the prewarm, including the
// empty one of a failed count: a second window with the same subject would make the later check
// for exactly one match fail.
void prewarmReply(const MailMessageRef& message, bool replyAll)
{
    if (!isMailRunning())
        throw MailBridgeError::mailNotRunning();
    const QString subject = expectedReplySubject(message.subject);
    if (answerOrEmpty(replyWindowCountScript(subject), kReplyCountBudget) != QLatin1String("0"))
        throw MailBridgeError::scriptError(prewarmSkippedText);
    if (!openReplyWindow(message, replyAll, false))
        throw keyed("error.reply_not_found");
}

// Script failures are not swallowed here, unlike in the reply path: runScript's error reaches the
// caller. leftOpen also covers a mail program that is not running and a subject that matches no
// window or several.
PrewarmCloseOutcome closePrewarmedReply(const MailMessageRef& message)
{
    if (!isMailRunning())
        return PrewarmCloseOutcome::leftOpen;
    const QString answer =
        runScript(closePrewarmedReplyScript(expectedReplySubject(message.subject)), kClosePrewarmedBudget).trimmed();
    return answer == StatusWord::closed ? PrewarmCloseOutcome::closed : PrewarmCloseOutcome::leftOpen;
}

// The script's answer is ignored; a failure shows only through what runScript throws.
void newDraft(const QStringList& to, const QString& subject, const QString& body)
{
    runScript(newDraftScript(to, subject, body), kNewDraftBudget);
}

// The returned content and token belong together: a later replace passes both back, and the bridge
// refuses the write if the window's body no longer equals that content.
MailDraftRef openDraft(const std::optional<ComposeSessionMetadata>& metadata)
{
    MailDraftRef draft;
    translatingDraftErrors(false, [&] {
        const ComposeEditorBridge::Snapshot snap =
            metadata ? ComposeEditorBridge::snapshot(*metadata) : ComposeEditorBridge::snapshotFrontmost();
        // The address read from the window wins, because the user may have switched sender since
        // the metadata was made; the metadata is the second choice.
        const std::optional<QString> sender = snap.fromAddress ? snap.fromAddress
                                              : metadata       ? metadata->fromAddress
                                                               : std::nullopt;
        const auto account = SentSampleAccounts::accountIdentity(sender);
        MailBridgeStats::shared().noteDraftPathHit(metadata ? QStringLiteral("composeEditor")
                                                            : QStringLiteral("composeEditorFrontmost"));
        draft.subject = snap.subject;
        // The snapshot holds no recipients, so a draft found through the focused window alone has
        // an empty list.
        draft.recipients = metadata ? metadata->toAddresses : QStringList();
        draft.content = snap.body;
        draft.richContent = snap.richBody;
        if (account) {
            draft.fromAccount = account->name;
            draft.fromAccountID = account->id;
        }
        draft.composeEditorToken = snap.token;
    });
    return draft;
}

QCoro::Task<MailDraftRef> openDraftAsync(std::optional<ComposeSessionMetadata> metadata)
{
    auto work = detail::offThread<MailDraftRef>([metadata] { return openDraft(metadata); });
    MailDraftRef draft = co_await std::move(work);
    co_return draft;
}

// A missing draft or token is refused before any window is touched. draft->content must still be
// the body as openDraft read it; edited by the caller, it would make the bridge report
// draftChanged.
void replaceOpenDraftBody(const QString& body, const std::optional<QString>& rich, const std::optional<MailDraftRef>& draft)
{
    if (!draft || !draft->composeEditorToken)
        throw MailBridgeError::noOpenDraft();
    translatingDraftErrors(false, [&] {
        ComposeEditorBridge::replace(*draft->composeEditorToken, draft->content, body, rich);
    });
}

QCoro::Task<void> replaceOpenDraftBodyAsync(QString body, std::optional<QString> rich, std::optional<MailDraftRef> draft)
{
    auto work = detail::offThread<bool>([=] {
        replaceOpenDraftBody(body, rich, draft);
        return true;
    });
    const bool done = co_await std::move(work);
    Q_UNUSED(done);
}

// replaceableLength counts UTF-16 units of draft.content, which is what QString::size gives, so an
// emoji outside the basic plane counts as two. The flag true keeps the cause when the range cannot
// be selected.
QCoro::Task<void> replaceOpenDraftLeadingSpanAsync(qsizetype replaceableLength, QString replacement,
                                                   std::optional<QString> rich, MailDraftRef draft)
{
    auto work = detail::offThread<bool>([=] {
        if (!draft.composeEditorToken)
            throw MailBridgeError::noOpenDraft();
        translatingDraftErrors(true, [&] {
            ComposeEditorBridge::replaceLeadingRange(*draft.composeEditorToken, draft.content, replaceableLength,
                                                     replacement, rich);
        });
        return true;
    });
    const bool done = co_await std::move(work);
    Q_UNUSED(done);
}

} // namespace quorvane::MailBridge
