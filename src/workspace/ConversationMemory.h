#pragma once

// The relationship memory: an in-memory TF-IDF index over the bodies of the user's sent
// messages that style learning stores, searched by a few words. Nothing of it is written to
// disk; it is rebuilt from the sample store on demand. One process-wide instance, safe from
// any thread: the index is an immutable value behind a shared pointer, copied out under the
// lock by searches and swapped in under the lock by reloads, so the lock is held only for
// that. A privacy wipe of the samples brackets itself with the wipe barrier, which holds the
// memory empty and discards loads under way.

#include "mail/MailMessageRef.h"
#include "style/SampleStore.h"
#include "style/StyleIndexer.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace quorvane {

class ConversationMemory final : public QObject, public MemoryWipeBarrier {
    Q_OBJECT

public:
    // A search's answer. `stale`: a reload started or a wipe ran while the search worked, so
    // the answer says nothing about the words; `generation` is then the memory's generation
    // at the end of the search, and the same search gives a true answer once a publication
    // of at least that generation is out. A search during a wipe is empty, not stale.
    struct Answer {
        QList<ConversationMemoryMatch> matches;
        bool stale = false;
        quint64 generation = 0;
    };

    static constexpr int excerptLength = 420;
    static constexpr int excerptLead = 130;

    // A memory of its own (tests and benchmarks); the application uses shared().
    ConversationMemory();
    ~ConversationMemory() override;

    // The one process-wide memory, created on first use (any thread) and never released.
    static ConversationMemory& shared();
    // Makes the shared memory the one a style-learning privacy wipe holds empty.
    static void installAsWipeBarrier();

    // Rebuilds the whole index from the store's samples; blocking, so never on the main
    // thread. The store's lock is held for one sample's read and decoding at a time, never
    // while tokenizing. A reload started during a wipe does nothing; one that a newer reload
    // or a wipe overtook stops early and publishes nothing. `beforePublish` runs between
    // building and publishing.
    void reload(const SampleReader& store, const std::function<void()>& beforePublish = {});
    // The best `k` matches for the query's words, best first; blocking. `afterCopy` runs
    // once the index is copied out, before the ranking.
    Answer searchMatches(const QString& query, int k, const std::function<void()>& afterCopy = {}) const;

    // MemoryWipeBarrier: empty and ready; searches answer nothing and reloads do nothing
    // until the end.
    void beginWipeBarrier() override;
    void endWipeBarrier() override;

    // The generation of the last publication (a reload's index, or the empty index a wipe
    // leaves behind).
    quint64 publishedGeneration() const;
    bool isReady() const;
    qsizetype documentCount() const;

    // Pure, exposed for tests: lower-cased words of letters and digits only, without stop
    // words and without words under three user-perceived characters (East Asian ones stay).
    static QStringList tokenize(const QString& text);
    // The body, white space collapsed, cut to a window around the first hit of a token.
    static QString excerpt(const QString& body, const QStringList& queryTokens);
    static bool containsCJK(QStringView text);
    static bool isStopWord(const QString& token);

Q_SIGNALS:
    // A new index is out (from any thread).
    void published(quint64 generation);

private:
    struct Index;

    std::shared_ptr<const Index> snapshot(quint64* generation, bool* wiping) const;

    mutable std::mutex m_lock;
    std::shared_ptr<const Index> m_index;
    quint64 m_generation = 0;
    quint64 m_published = 0;
    bool m_wipeInProgress = false;
    // The generation, readable without the lock: a reload stops once it changes.
    std::atomic<quint64> m_latestGeneration{0};
};

} // namespace quorvane
