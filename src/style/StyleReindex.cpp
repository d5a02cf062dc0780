// Re-indexing sent mail and committing what it learned as one new generation.

#include "style/StyleIndexer.h"

#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/Graphemes.h"
#include "foundation/HandOver.h"
#include "foundation/Localization.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/SerialQueue.h"
#include "mail/MailBridgeError.h"
#include "style/SignatureDetector.h"
#include "style/StyleIndexerStatus.h"
#include "style/StyleTokenizer.h"
#include "style/VoicePreferences.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <vector>

namespace quorvane {

namespace {

using namespace std::chrono_literals;
using Color = StyleIndexerStatus::StatusColor;

std::mutex& installedLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::function<void()>& installedAfterCommit()
{
    static auto* hook = new std::function<void()>;
    return *hook;
}

// Once quitting has begun the main thread may be busy stopping this very worker.
bool quitting()
{
    return SerialQueue::shutdownHasBegun();
}

StyleIndexerStatus& statusOf(StyleIndexerStatus* given)
{
    return given ? *given : StyleIndexerStatus::shared();
}

// Runs `write` on the main thread and waits until it has run; once quitting has begun it is
// only posted, and a wait under way gives up, so that the worker can still wind down.
void awaitOnMain(std::function<void()> write)
{
    if (quitting()) {
        postToMain(std::move(write));
        return;
    }
    struct Done {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    postToMain([write = std::move(write), done] {
        write();
        {
            std::lock_guard guard(done->lock);
            done->done = true;
        }
        done->changed.notify_all();
    });
    std::unique_lock guard(done->lock);
    while (!done->changed.wait_for(guard, 20ms, [&] { return done->done; })) {
        if (quitting())
            return;
    }
}

// The key of a preferences account or a message's account id in the carry-over.
QString carryKey(const QString& account)
{
    return account.trimmed().toLower();
}

QString trimmedOfSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case 0x0B:
    case 0x0C:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// The first line (cut at every kind of line break, trimmed of spaces and tabs) longer than
// 20 characters, ready to show: one line, at most 140 characters; empty when none is.
QString sampleSentence(const QString& body)
{
    qsizetype start = 0;
    while (start <= body.size()) {
        qsizetype end = start;
        while (end < body.size() && !isLineBreak(body[end]))
            ++end;
        const QString line = trimmedOfSpacesAndTabs(QStringView(body).mid(start, end - start));
        if (graphemeCount(line) > 20) {
            QString shown = line;
            shown.replace(u'\n', u' ');
            return graphemePrefix(shown.trimmed(), 140);
        }
        // CR LF is one break.
        start = end + ((end + 1 < body.size() && body[end] == u'\r' && body[end + 1] == u'\n') ? 2 : 1);
    }
    return {};
}

// Phrase counts are most of what learning adds up. Merging the text maps scope by scope
// looked every phrase up in four or five large maps per message; instead each phrase of a
// message is numbered once in a dictionary of the run, a scope collects numbers, and its
// text map is built once at the end: the same sums that merging the maps gives.
class PhraseTally {
public:
    using Numbered = std::vector<std::pair<quint32, qint64>>;
    // What one scope (all mail, an account, a recipient, a topic) has collected.
    struct Scope {
        Numbered entries;
        std::size_t folded = 0;
    };

    // The message's phrases by number, one entry per occurrence.
    Numbered number(const QStringList& phrases)
    {
        Numbered numbered;
        numbered.reserve(std::size_t(phrases.size()));
        for (const QString& phrase : phrases)
            numbered.emplace_back(numberOf(phrase), 1);
        return numbered;
    }

    void add(Scope& scope, const Numbered& message)
    {
        scope.entries.insert(scope.entries.end(), message.cbegin(), message.cend());
        // A scope that many messages reach is folded now and then, so that it holds each
        // phrase about once.
        if (scope.entries.size() >= foldAt && scope.entries.size() >= 2 * scope.folded)
            scope.folded = fold(scope.entries);
    }

    StyleProfile::Counts counts(Scope& scope)
    {
        fold(scope.entries);
        StyleProfile::Counts counts;
        counts.reserve(qsizetype(scope.entries.size()));
        for (const auto& [number, count] : scope.entries)
            counts.insert(m_texts[qsizetype(number)], count);
        return counts;
    }

private:
    static constexpr std::size_t foldAt = 16384;

    // Adds up repeated numbers in place, first occurrences first; returns the new size.
    std::size_t fold(Numbered& scope)
    {
        const std::size_t known = std::size_t(m_texts.size());
        if (m_stamps.size() < known) {
            m_stamps.resize(known, 0);
            m_places.resize(known, 0);
        }
        if (++m_stamp == 0) {
            std::fill(m_stamps.begin(), m_stamps.end(), 0);
            m_stamp = 1;
        }
        std::size_t kept = 0;
        for (const auto& [number, count] : scope) {
            if (m_stamps[number] != m_stamp) {
                m_stamps[number] = m_stamp;
                m_places[number] = quint32(kept);
                scope[kept++] = {number, count};
            } else {
                scope[m_places[number]].second += count;
            }
        }
        scope.resize(kept);
        return kept;
    }

    // The dictionary is an open-addressed table of (hash, number) slots: a probe compares
    // hashes in one compact array and reads a phrase's text only when they agree, where a
    // QHash compares the text of every key it passes.
    struct Slot {
        std::size_t hash = 0;
        quint32 number = 0; // one higher; 0 is an empty slot
    };

    quint32 numberOf(const QString& phrase)
    {
        if (4 * (std::size_t(m_texts.size()) + 1) > 3 * m_slots.size())
            grow();
        const std::size_t hash = qHash(phrase);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = m_slots[at];
            if (slot.number == 0) {
                m_texts.append(phrase);
                slot = {hash, quint32(m_texts.size())};
                return slot.number - 1;
            }
            if (slot.hash == hash && m_texts[qsizetype(slot.number - 1)] == phrase)
                return slot.number - 1;
        }
    }

    void grow()
    {
        const std::size_t size = std::max<std::size_t>(1024, m_slots.size() * 2);
        const std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(size));
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.number == 0)
                continue;
            std::size_t at = slot.hash & mask;
            while (m_slots[at].number != 0)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }

    std::vector<Slot> m_slots;
    QStringList m_texts;
    std::vector<quint32> m_stamps;
    std::vector<quint32> m_places;
    quint32 m_stamp = 0;
};

} // namespace

struct StyleIndexer::Harvest {
    QList<MailMessageRef> fetched;
    std::unique_ptr<SampleStore> target;
    QString targetRoot;
    StyleProfile global;
    StyleProfileMap recipients;
    StyleProfileMap topics;
    StyleProfileMap accounts;
};

void StyleIndexer::installAfterCommit(std::function<void()> hook)
{
    std::lock_guard lock(installedLock());
    installedAfterCommit() = std::move(hook);
}

SerialQueue& StyleIndexer::worker()
{
    std::lock_guard lock(m_workerLock);
    if (!m_worker)
        m_worker = std::make_unique<SerialQueue>(QStringLiteral("style indexing"));
    return *m_worker;
}

StyleIndexerStatus& StyleIndexer::status() const
{
    return statusOf(m_status);
}

void StyleIndexer::checkCancelled(ReindexCheckpoint checkpoint, const CancellationToken& token) const
{
    if (m_beforeCancellationCheck)
        m_beforeCancellationCheck(checkpoint);
    token.throwIfCancelled();
    if (quitting())
        throw CancelledError();
}

void StyleIndexer::releaseIndexingFlag()
{
    std::lock_guard lock(m_indexingStateLock);
    m_indexingInProgress = false;
}

QCoro::Task<StyleIndexer::ReindexOutcome> StyleIndexer::reindex(qint64 limitPerAccount, bool replacingProfiles,
                                                                CancellationToken token)
{
    // Every run replaces the learned generation as a whole; there is no other kind.
    (void)replacingProfiles;
    checkCancelled(atEntry, token);
    {
        std::lock_guard lock(m_indexingStateLock);
        if (m_indexingInProgress)
            co_return ReindexOutcome::refused;
        m_indexingInProgress = true;
    }
    // The harvest blocks for seconds and the learning is heavy: both run on the worker. Its
    // error comes back in the box, not through the future, which only says "done".
    struct Box {
        bool ran = false;
        std::exception_ptr error;
        HandBack back;
    };
    auto box = std::make_shared<Box>();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // (A named future: GCC 12 may destroy a temporary awaited in place twice.)
    QFuture<void> done = promise->future();
    (void)worker().async(handedOver([this, limitPerAccount, token, box, promise] {
        box->ran = true;
        try {
            runReindex(limitPerAccount, token);
        } catch (...) {
            box->error = std::current_exception();
        }
        box->back.done();
        promise->finish();
    }));
    co_await done;
    box->back.received();
    if (!box->ran) {
        // The worker stopped before the run began: nothing was touched.
        releaseIndexingFlag();
        throw CancelledError();
    }
    if (std::exception_ptr error = std::exchange(box->error, nullptr))
        std::rethrow_exception(std::move(error));
    co_return ReindexOutcome::committed;
}

void StyleIndexer::runReindex(qint64 limitPerAccount, const CancellationToken& token)
{
    Harvest harvest;
    StyleIndexerStatus* const explicitStatus = m_status;
    const auto cleanUp = [&] {
        harvest.target.reset();
        if (!harvest.targetRoot.isEmpty() && m_fs.exists(harvest.targetRoot))
            m_fs.remove(harvest.targetRoot);
        releaseIndexingFlag();
        postToMain([explicitStatus] { statusOf(explicitStatus).setRunning(false); });
    };
    try {
        const QString indexing = quorvane::tr("style.status.indexing");
        awaitOnMain([explicitStatus, indexing] {
            StyleIndexerStatus& s = statusOf(explicitStatus);
            s.setRunning(true);
            s.setLastError(std::nullopt);
            s.setStatusText(indexing);
            s.setStatusColor(Color::yellow);
            s.setProgressCurrent(0);
            s.setProgressTotal(0);
        });
        post(indexing, QStringLiteral("yellow"));

        if (!m_mailIsRunning())
            throw MailBridgeError::mailNotRunning();
        // The account's name is used exactly as the user typed it.
        const QString account = m_indexFromAccount();
        const std::optional<QString> filter = account.isEmpty() ? std::nullopt : std::optional<QString>(account);
        const qint64 limit = std::clamp<qint64>(limitPerAccount, 1, maxLimitPerAccount);
        harvest.fetched = m_sentMessagesLoader(limit, filter, token);
        checkCancelled(afterHarvest, token);

        // An empty harvest over learned samples is far likelier a fault than a user without
        // sent mail: what was learned stays.
        if (harvest.fetched.isEmpty() && !m_store->allSamples().isEmpty())
            throw StyleIndexError(StyleIndexError::Code::emptyFetchPreserved);
        harvest.target = m_store->makeReplacementStore();
        harvest.targetRoot = harvest.target->root();

        learn(harvest, token);

        checkCancelled(afterLoop, token);
        const std::optional<QString> signature = SignatureDetector::learnSignature(harvest.fetched);
        checkCancelled(afterSignature, token);

        StyleGenerationSnapshot snapshot;
        snapshot.global = std::move(harvest.global);
        snapshot.recipients = std::move(harvest.recipients);
        snapshot.topics = std::move(harvest.topics);
        snapshot.accounts = std::move(harvest.accounts);
        snapshot.indexedAt = (m_clock ? *m_clock : defaultClock()).now();
        snapshot.learnedSignature = signature;
        snapshot.accountScopeVersion = trustedAccountScopeVersion;

        commit(harvest, snapshot, token);
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
}

void StyleIndexer::learn(Harvest& harvest, const CancellationToken& token)
{
    const qsizetype total = harvest.fetched.size();
    const qsizetype step = total < 40 ? 1 : total / 40;
    StyleIndexerStatus* const explicitStatus = m_status;
    const QString starting = trFormat("style.status.progress", qint64(0), qint64(total));
    awaitOnMain([explicitStatus, total, starting] {
        StyleIndexerStatus& s = statusOf(explicitStatus);
        s.setProgressCurrent(0);
        s.setProgressTotal(int(total));
        s.setStatusText(starting);
        s.setStatusColor(Color::yellow);
    });

    // The live learned signature cannot change before this run commits: read it once.
    const std::optional<QString> learnedSignature = this->learnedSignature();
    PhraseTally tally;
    PhraseTally::Scope globalPhrases;
    QHash<QString, PhraseTally::Scope> recipientPhrases;
    QHash<QString, PhraseTally::Scope> topicPhrases;
    QHash<QString, PhraseTally::Scope> accountPhrases;
    // merge() without the phrase map, whose counts the tally adds up; a merge that changes
    // nothing (sample counts adding up to 0 or less) adds no phrases either.
    const auto mergeInto = [&](StyleProfile& scope, PhraseTally::Scope& phrases, const StyleProfile& profile,
                               const PhraseTally::Numbered& numbered) {
        if (double(scope.sampleCount) + double(profile.sampleCount) > 0)
            tally.add(phrases, numbered);
        scope.merge(profile);
    };
    const auto feed = [&](StyleProfileMap& map, QHash<QString, PhraseTally::Scope>& phrases, const QString& key,
                          const StyleProfile& profile, const PhraseTally::Numbered& numbered) {
        mergeInto(map[key], phrases[key], profile, numbered);
    };
    QHash<QString, QString> topics;
    qsizetype processed = 0;
    for (const MailMessageRef& message : std::as_const(harvest.fetched)) {
        checkCancelled(beforeMessage, token);
        const QString body = SignatureDetector::splitWith(message.content, m_configuredSignature(), learnedSignature).body;
        QStringList phrases;
        const StyleProfile profile = StyleTokenizer::extract(body, phrases);
        const PhraseTally::Numbered numbered = tally.number(phrases);
        mergeInto(harvest.global, globalPhrases, profile, numbered);
        if (message.accountID) {
            const QString key = message.accountID->toLower();
            if (!key.isEmpty())
                feed(harvest.accounts, accountPhrases, key, profile, numbered);
        }
        // Replies share their thread's subject: its topic is found once.
        auto knownTopic = topics.constFind(message.subject);
        if (knownTopic == topics.cend())
            knownTopic = topics.insert(message.subject, subjectTopic(message.subject));
        const QString topic = *knownTopic;
        for (const QString& recipient : message.recipients) {
            const QString key = trimmedOfSpacesAndTabs(recipient.toLower());
            if (!key.isEmpty())
                feed(harvest.recipients, recipientPhrases, key, profile, numbered);
        }
        if (!topic.isEmpty())
            feed(harvest.topics, topicPhrases, topic, profile, numbered);
        harvest.target->save(message.id,
                             message.recipients.isEmpty() ? QStringLiteral("unknown") : message.recipients.constFirst(),
                             topic, body, message.dateSent, message.account, message.subject, message.accountID,
                             message.senderAddress, message.mailboxName, message.libraryID);

        ++processed;
        if (processed == total || processed % step == 0) {
            const QString sentence = sampleSentence(body);
            const QString text = trFormat("style.status.progress", qint64(processed), qint64(total));
            awaitOnMain([explicitStatus, processed, total, text, sentence] {
                StyleIndexerStatus& s = statusOf(explicitStatus);
                s.setProgressCurrent(int(processed));
                s.setProgressTotal(int(total));
                s.setStatusText(text);
                s.setStatusColor(Color::yellow);
                if (!sentence.isEmpty())
                    s.setLatestSampleSentence(sentence);
            });
        }
    }
    harvest.global.phraseTokens = tally.counts(globalPhrases);
    for (auto [profiles, phrases] : {std::pair{&harvest.accounts, &accountPhrases},
                                     std::pair{&harvest.recipients, &recipientPhrases},
                                     std::pair{&harvest.topics, &topicPhrases}}) {
        for (auto it = profiles->begin(); it != profiles->end(); ++it)
            it->phraseTokens = tally.counts((*phrases)[it.key()]);
    }
}

void StyleIndexer::commit(Harvest& harvest, const StyleGenerationSnapshot& snapshot, const CancellationToken& token)
{
    SampleStore& target = *harvest.target;
    // The voice preferences stay locked across the swap, so that a pin or an exclusion made
    // on the old samples cannot land between the carry-over and the new generation. A body
    // that returns raises the sample generation once.
    m_preferences.withLockedPreferences([&](const QList<VoiceAccountPreferences>& preferences) {
        QSet<QString> refreshed;
        for (const MailMessageRef& message : std::as_const(harvest.fetched)) {
            if (!message.accountID)
                continue;
            const QString key = carryKey(*message.accountID);
            if (!key.isEmpty())
                refreshed.insert(key);
        }
        QHash<QString, QSet<QString>> protectedIDs;
        for (const VoiceAccountPreferences& account : preferences) {
            const QString key = carryKey(account.account);
            if (!refreshed.contains(key))
                continue;
            QSet<QString>& ids = protectedIDs[key];
            for (const QString& id : account.exemplarSampleIDs)
                ids.insert(id);
            for (const QString& id : account.excludedSampleIDs)
                ids.insert(id);
        }
        QSet<QString> present;
        for (const StoredSample& sample : target.allSamples())
            present.insert(sample.id);

        // Samples the user pinned or excluded in an account this run refreshed, but which the
        // harvest did not bring back (older than the limit, say), keep their place.
        if (!protectedIDs.isEmpty()) {
            for (const StoredSample& sample : m_store->allSamples()) {
                if (!sample.sourceAccountID || present.contains(sample.id))
                    continue;
                const auto ids = protectedIDs.constFind(carryKey(*sample.sourceAccountID));
                if (ids == protectedIDs.cend() || !ids->contains(sample.id))
                    continue;
                // Read under the live store's lock with its path guard; an unreadable one is dropped.
                const std::optional<QString> body = m_store->body(sample);
                if (!body)
                    continue;
                target.importPreservingMetadata(sample, *body);
                present.insert(sample.id);
            }
        }

        checkCancelled(beforeCommitHook, token);
        if (m_beforeGenerationCommit)
            m_beforeGenerationCommit();
        writeEmbeddedGeneration(snapshot, target.root());
        m_store->replaceContents(target);
    });

    install(snapshot);
    try {
        writeLegacyMirrors(snapshot, m_store->root() + u'/' + QLatin1String(generationFolderName));
    } catch (const std::exception& e) {
        // Only older builds read the mirrors; the generation above is what counts.
        logLine(QStringLiteral("style learning: the profile mirrors were not written: %1").arg(QString::fromUtf8(e.what())));
    }

    const qint64 learned = snapshot.global.sampleCount;
    const QString text = trFormat("style.status.indexed", learned);
    const QDateTime indexedAt = snapshot.indexedAt;
    StyleIndexerStatus* const explicitStatus = m_status;
    awaitOnMain([explicitStatus, learned, text, indexedAt] {
        StyleIndexerStatus& s = statusOf(explicitStatus);
        s.setLastIndexedAt(indexedAt);
        s.setProgressCurrent(int(learned));
        s.setProgressTotal(int(learned));
        s.setVersion(s.version() + 1);
        s.setStatusText(text);
        s.setStatusColor(Color::green);
    });
    post(text, QStringLiteral("green"));

    std::function<void()> afterCommit = m_afterCommit;
    if (!afterCommit) {
        std::lock_guard lock(installedLock());
        afterCommit = installedAfterCommit();
    }
    if (afterCommit) {
        try {
            afterCommit();
        } catch (const std::exception& e) {
            // The generation is committed; a stale plug-in copy refreshes at the next start.
            logLine(QStringLiteral("style learning: refreshing the compose plug-in failed: %1")
                        .arg(QString::fromUtf8(e.what())));
        }
    }
}

void StyleIndexer::install(const StyleGenerationSnapshot& snapshot)
{
    // The replaced profiles can hold a million phrase counts: they are freed after the lock
    // is released, so that readers (the main thread among them) never wait for that.
    StyleProfile oldGlobal;
    StyleProfileMap oldRecipients;
    StyleProfileMap oldTopics;
    StyleProfileMap oldAccounts;
    {
        std::lock_guard lock(m_profileStateLock);
        oldGlobal = std::exchange(m_globalProfile, snapshot.global);
        oldRecipients = std::exchange(m_perRecipient, snapshot.recipients);
        oldTopics = std::exchange(m_perSubjectTopic, snapshot.topics);
        oldAccounts = std::exchange(m_perAccountProfile, snapshot.accounts);
        m_filteredAccountProfileCache.clear();
        m_accountProfilesLoaded = true;
        m_accountScopeVersion = trustedAccountScopeVersion;
        m_voiceContextReadsBlocked = false;
        m_accountContextReadsBlocked = false;
        m_learnedSignature = snapshot.learnedSignature;
        m_lastIndexedAt = snapshot.indexedAt;
    }
    // The profiles measured from the old samples describe a store that is gone.
    clearDerivedProfileCaches();
}

} // namespace quorvane
