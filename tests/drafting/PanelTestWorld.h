/*
 * Builds a panel model's surroundings from in-memory fakes, so that tests can set conditions, hold
 * calls midway and read back what the model did. PanelWorld owns the state, and its environment()
 * wraps that state in the callbacks a PanelViewModel is constructed with. Most callbacks read the
 * world's fields when called, so a test can change a setting after the model exists. Fakes reached
 * from worker threads are held by shared pointer and guard their lists with a mutex, while the
 * rest are plain fields. The world must outlive a model built from it, because many callbacks hold
 * its address.
 */
#pragma once

// A panel model over fakes: settings, gates, telemetry, clipboard, activity history, the
// follow-up store and a mail program whose reply-window scripts can be held open.

#include "DraftingTestSupport.h"
#include "TempDir.h"
#include "drafting/PanelViewModel.h"
#include "foundation/Localization.h"
#include "mail/MailBridgeError.h"
#include "providers/AIProvider.h"
#include "foundation/PoolTask.h"
#include "records/ActivityHistoryStore.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QMutex>
#include <QPromise>
#include <QSemaphore>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <memory>

namespace quorvane::test {

// Adding records the anchor and answers with a copy of `next`, whose due time is replaced by the
// one asked for. It does not touch `stored`, so items() shows a new follow-up only if the test
// puts it there.
struct FakeFollowUps : FollowUpStoreAccess {
    QList<FollowUpDueItem> stored;
    QList<FollowUpPendingAnchor> anchors;
    FollowUpCreationOutcome next;

    QCoro::Task<FollowUpCreationOutcome> addWaitingForReply(FollowUpPendingAnchor anchor, QDateTime dueAt,
                                                            QDateTime) override
    {
        anchors.append(anchor);
        FollowUpCreationOutcome outcome = next;
        outcome.dueAt = dueAt;
        co_return outcome;
    }
    QList<FollowUpDueItem> items() const override { return stored; }
};

// The reply-window scripts, called on worker threads. A held script waits for release().
struct FakeReplyWindows {
    // Guards `opened` and `closed`. `failOpen` and `closeOutcome` are read without it, so set them
    // before a script can run.
    QMutex lock;
    QStringList opened; // "id" or "id+all"
    QStringList closed;
    bool failOpen = false;
    PrewarmCloseOutcome closeOutcome = PrewarmCloseOutcome::closed;
    std::atomic<bool> holdOpen{false};
    // Permits are counted: one release() lets one held open through, and a release made before the
    // open arrives is kept for it.
    QSemaphore openGate;
    std::atomic<int> openFinished{0};
    std::atomic<int> closeFinished{0};

    void release() { openGate.release(); }
    QStringList openedNow()
    {
        QMutexLocker guard(&lock);
        return opened;
    }
    QStringList closedNow()
    {
        QMutexLocker guard(&lock);
        return closed;
    }
};

// The mail program's selection as its scripts see it, called on worker threads. Each script
// is recorded; a held script waits for its gate (five seconds at most).
struct FakeMailSelection {
    // The values index `hold`, `gate` and `finished`, so a new script needs those three arrays
    // enlarged as well.
    enum Script { identity, metadata, hydrate };
    QMutex lock;
    std::optional<MailMessageRef> selected;
    // What the user selects while the identity script answers (a click between the scripts).
    std::optional<std::optional<MailMessageRef>> selectAfterIdentity;
    std::optional<MailBridgeError> identityError;
    std::optional<MailBridgeError> metadataError;
    std::optional<MailBridgeError> hydrateError;
    // Looked at once, as a script begins. Clearing a flag does not free a script already waiting;
    // that takes a release of its gate.
    std::atomic<bool> hold[3] = {false, false, false};
    QSemaphore gate[3];
    // Counts the calls that got past their gate, including those that then throw.
    std::atomic<int> finished[3] = {0, 0, 0};
    QStringList scripts;
    QString body = QStringLiteral("The whole body.");

    // Takes effect for scripts that have not yet read the selection, including one waiting at its
    // gate.
    void select(std::optional<MailMessageRef> message)
    {
        QMutexLocker guard(&lock);
        selected = std::move(message);
    }
    QStringList scriptsNow()
    {
        QMutexLocker guard(&lock);
        return scripts;
    }
    void release(Script script) { gate[script].release(); }
    // A hundred permits per gate also let later scripts through while their hold flag is still
    // set, which suits the end of a test.
    void releaseAll()
    {
        for (QSemaphore& g : gate)
            g.release(100);
    }

    // Records the script before waiting, so a test can see in scriptsNow() that it has started and
    // is being held.
    void begin(Script script, const QString& name)
    {
        {
            QMutexLocker guard(&lock);
            scripts.append(name);
        }
        // The wait happens after the lock is dropped; otherwise select() and scriptsNow() would
        // block for as long as the script is held. The result is ignored, so a script whose five
        // seconds run out carries on as if released.
        if (hold[script])
            (void)gate[script].tryAcquire(1, 5000);
    }
    std::optional<QString> readIdentity()
    {
        begin(identity, QStringLiteral("identity"));
        QMutexLocker guard(&lock);
        ++finished[identity];
        if (identityError)
            throw *identityError;
        // Worked out before the pending click is applied, so the caller gets the old message's
        // identity while the next metadata read sees the new selection.
        std::optional<QString> answer = PanelViewModel::selectionIdentity(selected);
        // The outer optional says whether a click is pending, the inner one what it selects; an
        // inner nullopt clears the selection. The exchange empties the outer one, so the click
        // happens once.
        if (selectAfterIdentity)
            selected = *std::exchange(selectAfterIdentity, std::nullopt);
        return answer;
    }
    MailMessageRef readMetadata()
    {
        begin(metadata, QStringLiteral("metadata"));
        QMutexLocker guard(&lock);
        ++finished[metadata];
        if (metadataError)
            throw *metadataError;
        // An explicit metadataError wins over this one. With nothing selected, the identity script
        // still answers, but the metadata script throws.
        if (!selected)
            throw MailBridgeError::noSelection();
        return *selected;
    }
    // Fills in the message it was given, not the current selection, so a click made meanwhile does
    // not change whose body is returned.
    MailMessageRef hydrated(const MailMessageRef& message)
    {
        begin(hydrate, QStringLiteral("hydrate ") + message.id);
        QMutexLocker guard(&lock);
        ++finished[hydrate];
        if (hydrateError)
            throw *hydrateError;
        MailMessageRef full = message;
        full.content = body;
        full.hasLoadedContent = true;
        return full;
    }
};

// A model whose answers the test scripts: each request streams `chunks` and ends (with
// `error` when set), or, while `driven`, waits for the test to feed its writer.
class FakeStreamProvider final : public AIProvider {
public:
    using AIProvider::complete;
    // A local kind: nothing is masked, so chunks arrive exactly as fed.
    AIProviderKind kind() const override { return AIProviderKind::localopenai; }
    QCoro::Task<QString> complete(QString, AIConversation, CancellationToken) override { co_return QString(); }
    AITextStream completeStream(QString system, AIConversation messages, CancellationToken token) override
    {
        // The request is recorded before anything is streamed, in both modes, so `systems` and
        // `requests` stay index for index in step.
        systems.append(system);
        requests.append(messages);
        auto [stream, writer] = AITextStream::create(token);
        if (driven) {
            // Keeping the writer leaves the stream open after this returns. The test then yields,
            // fails or finishes through writer().
            writers.push_back(std::move(writer));
            // A structured binding is not moved implicitly on return, so the move has to be
            // written out.
            return std::move(stream);
        }
        // The chunks and the ending are written before the caller receives the stream. By default
        // it reads "Sounds " and "good.", then the end.
        for (const QString& chunk : chunks)
            writer.yield(chunk);
        if (error)
            writer.fail(error);
        else
            writer.finish();
        return std::move(stream);
    }
    // The latest driven request's producing end.
    AITextStreamWriter& writer() { return writers.back(); }

    QStringList chunks = {QStringLiteral("Sounds "), QStringLiteral("good.")};
    std::exception_ptr error;
    bool driven = false;
    // Grows by one for each driven request. Growth may relocate the elements, so do not keep a
    // reference from writer() across another request, and call writer() only once a driven request
    // has been made.
    std::vector<AITextStreamWriter> writers;
    QStringList systems;
    QList<AIConversation> requests;
};

// The mail program's side of a delivery: reply windows written, originals archived, drafts
// replaced. A held reply waits until release().
struct FakeDeliveryMail {
    struct Reply {
        QString messageID;
        QString body;
        bool replyAll = false;
        bool windowPrewarmed = false;
    };
    QList<Reply> replies;
    QStringList archived;
    // The three errors are rethrown before anything is recorded, so a failed delivery leaves its
    // list unchanged.
    std::exception_ptr replyError;
    std::exception_ptr archiveError;
    std::exception_ptr draftError;
    QString archiveMailbox = QStringLiteral("INBOX");
    // While set, a reply waits for release().
    std::shared_ptr<QPromise<void>> replyGate;
    // Whole-body writes and leading-span writes: (length or -1, text).
    QList<std::pair<qsizetype, QString>> draftWrites;

    // Must come before the reply to be held. Replies that arrive while the gate is set all wait on
    // the same promise.
    void holdReplies()
    {
        replyGate = std::make_shared<QPromise<void>>();
        replyGate->start();
    }
    // Needs an earlier holdReplies(). The gate is emptied before the promise finishes, so code
    // resumed by finish() finds no gate and later replies pass straight through.
    void release() { std::exchange(replyGate, nullptr)->finish(); }
};

// Points the XDG folders into `dir` for the world's life, so that the process-wide stores a
// model reaches (the time-saved ledger) never touch the user's data.
struct XdgRedirect {
    explicit XdgRedirect(const TempDir& dir)
    {
        for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            // The old value has to be saved before the next line overwrites it.
            saved.emplace_back(var, qgetenv(var));
            qputenv(var, dir.file(QString::fromLatin1(var)).toUtf8());
        }
    }
    ~XdgRedirect()
    {
        // qgetenv() gives a null array for an unset variable, so null means unset it again, while
        // a variable that was set to an empty text gets that back.
        for (const auto& [var, value] : saved)
            value.isNull() ? qunsetenv(var) : qputenv(var, value);
    }
    std::vector<std::pair<const char*, QByteArray>> saved;
};

// The English texts for every test of these files, expected values included.
struct TranslationsInstalled : ::testing::Environment {
    void SetUp() override { installTranslations(); }
};
// Being an inline variable, it is initialized once however many test files include this header,
// and before main() can run the tests. GoogleTest takes ownership of the environment object.
inline ::testing::Environment* const translationsInstalled =
    ::testing::AddGlobalTestEnvironment(new TranslationsInstalled);

struct PanelWorld {

    // Declared first because `xdg` and `activity` are initialized from it. Members are destroyed
    // in reverse order, so the folder outlasts both.
    TempDir dir;
    XdgRedirect xdg{dir};
    AIProviderKind provider = AIProviderKind::claude;
    bool hasKey = true;
    ProviderReadinessState readiness = ProviderReadinessState::ready();
    bool providerChosen = true;
    bool accessibility = true;
    bool mailAutomation = true;
    std::optional<QString> brokenReason;
    bool belowMinimumBuild = false;
    bool offline = false;
    bool overDailyCap = false;
    bool prewarmEnabled = true;
    bool copyAccepted = true;
    bool mailRunning = true;
    QList<TelemetryEvent> events;
    QStringList copied;
    // A fixed clock: time moves only when a test assigns a new value.
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    std::unique_ptr<ActivityHistoryStore> activity =
        std::make_unique<ActivityHistoryStore>(dir.file(QStringLiteral("activity.json")));
    FakeFollowUps followUps;
    // Shared, not owned outright, because the callbacks keep their own copy; a script still held
    // on a worker thread can finish after the world is gone.
    std::shared_ptr<FakeReplyWindows> windows = std::make_shared<FakeReplyWindows>();
    std::shared_ptr<FakeMailSelection> mail = std::make_shared<FakeMailSelection>();
    int automationDenials = 0;
    QList<AIProviderKind> warmed;
    // Keyed like sampleMessage()'s "acct-1": an entry of 3 gives that account a voice, while 0 or
    // no entry gives none.
    QHash<QString, qint64> learnedSamples; // account id -> samples; a learned voice has some
    std::optional<QString> replyOverride;
    bool noteSeen = false;
    std::function<QCoro::Task<>(MailMessageRef, QString)> unarchive = [](MailMessageRef, QString) -> QCoro::Task<> {
        co_return;
    };
    std::shared_ptr<FakeStreamProvider> llm = std::make_shared<FakeStreamProvider>();
    // Thrown by the router instead of giving the provider.
    std::exception_ptr routerError;
    // The learned-style block the styled reply receives; empty: no voice.
    QString styleBlock = QStringLiteral("STYLE EXAMPLES: short and warm.");
    std::optional<MailDraftRef> openDraft;
    QList<bool> trustChecks; // the prompt flag of each accessibility check
    FakeDeliveryMail delivery;

    PanelEnvironment environment()
    {
        PanelEnvironment env;
        env.activeProvider = [this] { return provider; };
        env.model = [](AIProviderKind kind) { return defaultModel(kind); };
        env.hasKey = [this](AIProviderKind) { return hasKey; };
        env.readiness = [this](AIProviderKind) { return readiness; };
        env.providerChosen = [this] { return providerChosen; };
        env.accessibility = [this] { return accessibility; };
        env.mailAutomation = [this] { return mailAutomation; };
        env.brokenReason = [this](AIProviderKind, const QString&) { return brokenReason; };
        env.belowMinimumBuild = [this] { return belowMinimumBuild; };
        env.offline = [this] { return offline; };
        env.overDailyCap = [this] { return overDailyCap; };
        env.record = [this](const TelemetryEvent& event) { events.append(event); };
        env.prewarmEnabled = [this] { return prewarmEnabled; };
        env.copyText = [this](const QString& text) {
            // A refused copy leaves `copied` unchanged and reports false to the model.
            if (copyAccepted)
                copied.append(text);
            return copyAccepted;
        };
        env.activity = [this] { return activity.get(); };
        env.now = [this] { return now; };
        env.followUps = [this] { return &followUps; };
        env.cuesPath = dir.file(QStringLiteral("recent_cues.json"));
        env.isMailRunning = [this]() -> QCoro::Task<bool> { co_return mailRunning; };
        env.prewarmOpen = [w = windows](const MailMessageRef& message, bool replyAll) {
            // Waits before taking the lock, so openedNow() still answers during a hold. This wait
            // has no time limit: the test must call release() for each held open.
            if (w->holdOpen)
                w->openGate.acquire();
            {
                QMutexLocker guard(&w->lock);
                w->opened.append(message.id + (replyAll ? QStringLiteral("+all") : QString()));
            }
            ++w->openFinished;
            // Thrown after the open is recorded and counted, so tests can wait on `openFinished`
            // for failed opens too.
            if (w->failOpen)
                throw std::runtime_error("reply window did not open");
        };
        env.prewarmClose = [w = windows](const MailMessageRef& message) {
            {
                QMutexLocker guard(&w->lock);
                w->closed.append(message.id);
            }
            ++w->closeFinished;
            return w->closeOutcome;
        };
        env.unarchive = [this](MailMessageRef message, QString mailbox) { return unarchive(message, mailbox); };
        env.selectedIdentity = [m = mail] { return m->readIdentity(); };
        env.selectedMetadata = [m = mail] { return m->readMetadata(); };
        env.hydrate = [m = mail](const MailMessageRef& message) { return m->hydrated(message); };
        // Runs the same read as the synchronous callback through the pool, so a held script does
        // not block the test's thread.
        env.selectedMetadataAsync = [m = mail] { return runInPool([m] { return m->readMetadata(); }); };
        env.hydrateAsync = [m = mail](MailMessageRef message) {
            return runInPool([m, message] { return m->hydrated(message); });
        };
        env.denyMailAutomation = [this] {
            ++automationDenials;
            // Later mailAutomation() checks answer false, as after a real refusal, until the test
            // sets the flag again.
            mailAutomation = false;
        };
        env.warmProvider = [this](AIProviderKind kind) { warmed.append(kind); };
        env.hasStyleContext = [samples = &learnedSamples](const std::optional<QString>& accountID) {
            return accountID && samples->value(*accountID) > 0;
        };
        env.accountSampleCount = [samples = &learnedSamples](const std::optional<QString>& accountID) {
            return accountID ? samples->value(*accountID) : 0;
        };
        env.hasLearnedAnyVoice = [samples = &learnedSamples] {
            return std::any_of(samples->cbegin(), samples->cend(), [](qint64 n) { return n > 0; });
        };
        env.defaultReplyActionOverride = [this] { return replyOverride; };
        env.setDefaultReplyActionOverride = [this](const QString& action) { replyOverride = action; };
        env.hasSeenMyStyleDefaultNote = [this] { return noteSeen; };
        env.provider = [this]() -> std::shared_ptr<AIProvider> {
            if (routerError)
                std::rethrow_exception(routerError);
            // Handed out whatever `provider` says: by default activeProvider() reports claude
            // while this object's kind() is localopenai.
            return llm;
        };
        env.promptServices = [this] {
            PromptServices services;
            services.identity = []() -> QCoro::Task<std::optional<UserIdentity>> { co_return std::nullopt; };
            // The style text is copied when the services are requested; a later change to
            // `styleBlock` shows only in services requested afterwards.
            services.styleContext = [style = styleBlock](const StyleContextRequest&) { return style; };
            services.openDraft = [this]() -> QCoro::Task<MailDraftRef> {
                if (!openDraft)
                    throw MailBridgeError::noOpenDraft();
                MailDraftRef draft = *openDraft;
                co_return draft;
            };
            services.translationTarget = [] { return QStringLiteral("English"); };
            return services;
        };
        env.accessibilityTrust = [this](bool prompt) -> QCoro::Task<bool> {
            // Only records the prompt flag. Prompting grants nothing here; the answer is the
            // `accessibility` field.
            trustChecks.append(prompt);
            const bool trusted = accessibility;
            co_return trusted;
        };
        env.composeReply = [this](MailMessageRef message, QString body, bool replyAll,
                                  bool windowPrewarmed) -> QCoro::Task<> {
            if (delivery.replyGate) {
                // The future is taken into a local because release() empties `replyGate` while
                // this coroutine is suspended.
                QFuture<void> released = delivery.replyGate->future();
                co_await released;
            }
            // Checked after the gate, so a test can decide while a reply is held whether it fails.
            // Until release(), `replies` does not show it.
            if (delivery.replyError)
                std::rethrow_exception(delivery.replyError);
            delivery.replies.append({message.id, body, replyAll, windowPrewarmed});
            co_return;
        };
        env.archiveOriginal = [this](MailMessageRef message) -> QCoro::Task<QString> {
            if (delivery.archiveError)
                std::rethrow_exception(delivery.archiveError);
            delivery.archived.append(message.id);
            const QString mailbox = delivery.archiveMailbox;
            co_return mailbox;
        };
        env.draftWrites.replaceBody = [this](QString body, std::optional<QString>, MailDraftRef) -> QCoro::Task<void> {
            if (delivery.draftError)
                std::rethrow_exception(delivery.draftError);
            // -1 marks a whole-body write; the leading-span callback stores the span's length
            // instead, so one list keeps both kinds in call order.
            delivery.draftWrites.append({-1, body});
            co_return;
        };
        env.draftWrites.replaceLeadingSpan = [this](qsizetype length, QString text, std::optional<QString>,
                                                    MailDraftRef) -> QCoro::Task<void> {
            if (delivery.draftError)
                std::rethrow_exception(delivery.draftError);
            delivery.draftWrites.append({length, text});
            co_return;
        };
        return env;
    }

    QStringList activityTitles() const
    {
        QStringList titles;
        // Prepending reverses the store's order: records A, B, C come back as titles C, B, A.
        for (const QuorvaneActivityRecord& record : activity->records())
            titles.prepend(record.title);
        return titles;
    }
};

inline MailMessageRef sampleMessage(const QString& id, const QString& subject = QStringLiteral("Quarterly plan"))
{
    MailMessageRef message;
    message.id = id;
    message.subject = subject;
    message.sender = QStringLiteral("Ada Lovelace");
    message.senderAddress = QStringLiteral("ada@example.org");
    message.account = QStringLiteral("Work");
    message.accountID = QStringLiteral("acct-1");
    return message;
}

// Runs the preparation of a run's message to its end; what it threw, if anything.
inline std::exception_ptr prepareRuntime(PanelViewModel& model, PanelAction action)
{
    bool done = false;
    std::exception_ptr error;
    // Read just before the call, so the preparation belongs to the model's current run.
    const qint64 generation = model.runGeneration();
    // Kept in a named variable because the coroutine reaches its captures through the lambda
    // object, which must still exist when it resumes after a suspension.
    auto preparing = [&]() -> QCoro::Task<> {
        try {
            QCoro::Task<> task = model.prepareRuntimeMessage(action, generation);
            co_await std::move(task);
        } catch (...) {
            // Stored before `done` is set, so the error is in place when the loop below stops
            // waiting.
            error = std::current_exception();
        }
        done = true;
    };
    QCoro::Task<> task = preparing();
    EXPECT_TRUE(testing::spinUntil([&] { return done; }));
    return error;
}

// Points the selection and body reads of a fake world's environment at the real mail host.
inline void useRealMailReads(PanelEnvironment& env)
{
    // Only the reads below are swapped; reply windows, delivery and archiving stay fake. Apply it
    // before building a model from `env`, and not through makeModel(), which creates its own
    // environment.
    const PanelEnvironment real = PanelEnvironment::system();
    env.isMailRunning = real.isMailRunning;
    env.selectedIdentity = real.selectedIdentity;
    env.selectedMetadata = real.selectedMetadata;
    env.selectedMetadataAsync = real.selectedMetadataAsync;
    env.hydrate = real.hydrate;
    env.hydrateAsync = real.hydrateAsync;
}

// A model whose generation body only records that it started and stays streaming.
inline std::unique_ptr<PanelViewModel> makeModel(PanelWorld& world, QList<PanelAction>* started = nullptr)
{
    auto model = std::make_unique<PanelViewModel>(world.environment());
    // Replaces the generation step, so starting an action reaches no provider from here. `started`
    // may be null; otherwise the list must outlive the model, which keeps the pointer.
    model->setGenerationBody([started](QPointer<PanelViewModel>, PanelAction action, qint64,
                                       PanelViewModel::FirstTokenCell, AIProviderKind, QDateTime,
                                       CancellationToken) -> QCoro::Task<> {
        if (started)
            started->append(action);
        co_return;
    });
    return model;
}

} // namespace quorvane::test
