/*
 * Indexes stored mail bodies in memory and answers short word queries with ranked matches and
 * excerpts. reload() reads the bodies, tokenizes them in parallel, builds a fresh Index and swaps
 * it in; searchMatches() copies out the index pointer, tokenizes the query by the same rules and
 * ranks outside the lock. The two are tied together by m_generation, which moves when a reload
 * starts and when a wipe begins or ends: work that finds it changed throws its result away. m_lock
 * guards the index pointer, the generations and the wipe flag.
 */
#include "workspace/ConversationMemory.h"

#include "foundation/Graphemes.h"
#include "platform/text/TextAnalysis.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvane {

namespace {

constexpr QChar ellipsis(0x2026);

// Where a token occurs: the document (its place in store order) and how often.
struct Posting {
    quint32 doc;
    quint32 count;
};

// The number of postings serves as the document frequency, so a document must not appear twice for
// one token.
struct Term {
    std::vector<Posting> postings; // one per document holding the token, in store order
};

struct Doc {
    StoredSample sample;
    QString body;
};

bool isKeptScalar(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return TextAnalysis::isAlphabetic(c) || TextAnalysis::numericType(c) != TextAnalysis::NumericType::none;
}

// Below U+0300 every scalar is a cluster of its own (no marks, no surrogates, no CR LF here).
qsizetype perceivedLength(const QString& text)
{
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x300)
            return graphemeCount(text);
    }
    return text.size();
}

// Tabs and space separators: the white space the excerpt collapses (line feeds and carriage
// returns become spaces first; other line separators stay as they are).
bool isExcerptSpace(char32_t c)
{
    if (c == '\t' || c == ' ')
        return true;
    if (c < 0x80)
        return false;
    return QChar::category(c) == QChar::Separator_Space;
}

// White space is only noted when met, and written as one space before the next visible character.
// Leading and trailing runs therefore vanish: a body of two spaces, "Hi", a line break, "there"
// and a space becomes "Hi there".
QString collapsed(const QString& body)
{
    QString out;
    out.reserve(body.size());
    bool pendingSpace = false;
    for (qsizetype i = 0; i < body.size();) {
        char32_t c = body.at(i).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < body.size() && body.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(body.at(i), body.at(i + 1));
            width = 2;
        }
        if (c == '\r' || c == '\n' || isExcerptSpace(c)) {
            pendingSpace = !out.isEmpty();
        } else {
            if (pendingSpace)
                out.append(u' ');
            pendingSpace = false;
            out.append(QStringView(body).mid(i, width));
        }
        i += width;
    }
    return out;
}

// The UTF-16 offsets where each user-perceived character starts, and the end.
QList<qsizetype> clusterStarts(const QString& text)
{
    // Character c spans starts[c] to starts[c + 1], so the list has one entry more than there are
    // characters: "abc" gives 0, 1, 2, 3 and an empty text gives just 0.
    QList<qsizetype> starts;
    starts.reserve(text.size() + 1);
    bool simple = true;
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x300) {
            simple = false;
            break;
        }
    }
    if (simple) {
        for (qsizetype i = 0; i <= text.size(); ++i)
            starts.append(i);
        return starts;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    starts.append(0);
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary())
        starts.append(next);
    if (starts.last() != text.size())
        starts.append(text.size());
    return starts;
}

QString foldedCluster(QStringView cluster)
{
    if (cluster.size() == 1 && cluster.at(0).unicode() < 0x80)
        return QString(cluster.at(0).toLower());
    return TextAnalysis::folded(cluster);
}

} // namespace

// Filled by one thread, then published as a pointer to const, so searches read it without the
// lock. A false ready means nothing was loaded yet, as opposed to loaded and empty.
struct ConversationMemory::Index {
    QList<Doc> docs;
    QHash<QString, Term> terms; // df(t) is the number of postings
    bool ready = false;
};

ConversationMemory::ConversationMemory()
    : m_index(std::make_shared<const Index>())
{
}

ConversationMemory::~ConversationMemory() = default;

ConversationMemory& ConversationMemory::shared()
{
    // Initialisation of a function's static is thread-safe, so two threads asking at once get the
    // same object.
    static auto* memory = [] {
        auto* made = new ConversationMemory;
        // Made on whichever thread asks first; it belongs with the application's objects.
        if (QCoreApplication* app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *memory;
}

void ConversationMemory::installAsWipeBarrier()
{
    // The shared memory is never released: the barrier does not own it.
    StyleIndexer::installMemoryWipeBarrier(std::shared_ptr<MemoryWipeBarrier>(&shared(), [](MemoryWipeBarrier*) {}));
}

bool ConversationMemory::isStopWord(const QString& token)
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        // tokenize() asks only about tokens of three to seven code units, so a word of another
        // length added here would have no effect there.
        for (const char* w : {"the",   "and",   "that",  "have", "for",  "not",   "with", "you",  "this", "but",  "his",
                              "from",  "they",  "she",   "her",  "been", "than",  "its",  "who",  "oil",  "sit",  "set",
                              "run",   "eat",   "far",   "sea",  "eye",  "yes",   "yet",  "are",  "was",  "were", "will",
                              "would", "there", "their", "what", "when", "your",  "mine", "also", "just", "very", "much",
                              "only",  "some",  "more",  "then", "now",  "into",  "about", "over", "under", "between"})
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    return words.contains(token);
}

bool ConversationMemory::containsCJK(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size())
            continue; // every range below lies in the basic plane
        if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF)
            || (c >= 0xAC00 && c <= 0xD7AF))
            return true;
    }
    return false;
}

// Serves bodies and queries alike, because the index finds a token by exact equality. Repeats stay
// in the list, as both callers count them.
QStringList ConversationMemory::tokenize(const QString& text)
{
    QStringList tokens;
    const QString lower = TextAnalysis::lowerCased(text);
    QString kept;
    for (const TextAnalysis::WordToken& word : TextAnalysis::words(lower)) {
        const QString& w = word.text;
        // Most words keep every scalar: then the word itself is the token, unchanged.
        bool whole = true;
        for (qsizetype i = 0; i < w.size() && whole; ++i) {
            const char16_t c = w.at(i).unicode();
            if (c < 0x80)
                whole = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            else
                whole = false;
        }
        if (!whole) {
            kept.clear();
            for (qsizetype i = 0; i < w.size();) {
                char32_t c = w.at(i).unicode();
                qsizetype width = 1;
                if (QChar::isHighSurrogate(c) && i + 1 < w.size() && w.at(i + 1).isLowSurrogate()) {
                    c = QChar::surrogateToUcs4(w.at(i), w.at(i + 1));
                    width = 2;
                }
                if (isKeptScalar(c))
                    kept.append(QStringView(w).mid(i, width));
                i += width;
            }
        }
        const QString& token = whole ? w : kept;
        if (token.isEmpty())
            continue;
        // Every stop word has three to seven letters.
        if (token.size() >= 3 && token.size() <= 7 && isStopWord(token))
            continue;
        // A token has no more characters than code units, so the cheap size test comes first. The
        // real count matters when units combine: three units may be only two characters.
        if (!containsCJK(token) && (token.size() < 3 || perceivedLength(token) < 3))
            continue;
        tokens.append(token);
    }
    return tokens;
}

// Lengths are counted in user-perceived characters, so a cut does not split one. The result can
// exceed excerptLength by an ellipsis at each end.
QString ConversationMemory::excerpt(const QString& body, const QStringList& queryTokens)
{
    const QString text = collapsed(body);
    const QList<qsizetype> starts = clusterStarts(text);
    const qsizetype count = starts.size() - 1;
    if (count <= excerptLength)
        return text;

    // The first hit of any token, ignoring case and diacritics: the text is folded cluster
    // by cluster so that a hit maps back to the cluster it starts in.
    QString folded;
    folded.reserve(text.size());
    QList<qsizetype> clusterOf; // per code unit of `folded`
    clusterOf.reserve(text.size());
    for (qsizetype c = 0; c < count; ++c) {
        const QString piece = foldedCluster(QStringView(text).mid(starts[c], starts[c + 1] - starts[c]));
        folded.append(piece);
        // Folding may change a piece's length, so offsets in folded and text can drift apart; this
        // map leads back.
        for (qsizetype k = 0; k < piece.size(); ++k)
            clusterOf.append(c);
    }
    qsizetype first = -1;
    for (const QString& token : queryTokens) {
        const QString needle = TextAnalysis::folded(token);
        if (needle.isEmpty())
            continue;
        // A substring search: a hit may begin inside a longer word. The earliest hit in the text
        // wins, whatever the order of the tokens.
        const qsizetype at = folded.indexOf(needle);
        if (at >= 0 && (first < 0 || clusterOf[at] < first))
            first = clusterOf[at];
    }

    const auto window = [&](qsizetype from, qsizetype clusters) {
        const qsizetype to = std::min(count, from + clusters);
        return text.mid(starts[from], starts[to] - starts[from]);
    };
    if (first < 0)
        return window(0, excerptLength) + ellipsis;
    // With 1000 characters and a hit at 500, the window runs from 370 to 790 with an ellipsis on
    // both sides. With 600 characters it runs from 370 to 600 with only the leading one. A hit at
    // 50 gives start 0.
    const qsizetype start = std::max<qsizetype>(0, first - excerptLead);
    QString out;
    if (start > 0)
        out.append(ellipsis);
    out.append(window(start, excerptLength));
    if (start + excerptLength < count)
        out.append(ellipsis);
    return out;
}

void ConversationMemory::reload(const SampleReader& store, const std::function<void()>& beforePublish)
{
    quint64 mine = 0;
    {
        std::lock_guard lock(m_lock);
        if (m_wipeInProgress)
            return;
        // Taking a number makes this the newest reload. The atomic copy tells an older one to
        // stop, and lets the pool threads poll without the lock.
        mine = ++m_generation;
        m_latestGeneration.store(mine);
    }
    const auto overtaken = [&] { return m_latestGeneration.load() != mine; };

    // Read and decode one body at a time (the store's lock is held for that only), then
    // tokenize them all outside every lock, spread over the pool.
    const QList<StoredSample> samples = store.allSamples(); // empty while reads are blocked
    QList<Doc> docs;
    docs.reserve(samples.size());
    for (const StoredSample& sample : samples) {
        if (overtaken())
            return; // a newer reload or a wipe would drop this index anyway
        // Checked here as well as by the store: no reader is trusted to keep the rule.
        if (!SampleStore::hasSafeBodyPath(sample))
            continue;
        if (std::optional<QString> body = store.body(sample))
            docs.append({sample, std::move(*body)});
    }
    using Counts = QHash<QString, quint32>;
    // Runs on pool threads. Once overtaken it returns empty counts, which go unused: generations
    // only grow, so the check after the mapping returns too.
    const std::function<Counts(const Doc&)> count = [&](const Doc& doc) {
        Counts counts;
        if (!overtaken()) {
            for (const QString& token : tokenize(doc.body))
                ++counts[token];
        }
        return counts;
    };
    // blockingMapped keeps the input order, so perDoc[d] belongs to docs[d]; the posting numbers
    // rely on it.
    const QList<Counts> perDoc = QtConcurrent::blockingMapped<QList<Counts>>(docs, count);
    if (overtaken())
        return;

    auto index = std::make_shared<Index>();
    index->ready = true;
    for (qsizetype d = 0; d < perDoc.size(); ++d) {
        const Counts& counts = perDoc[d];
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            index->terms[it.key()].postings.push_back({quint32(d), it.value()});
    }
    index->docs = std::move(docs);

    if (beforePublish)
        beforePublish();

    {
        std::lock_guard lock(m_lock);
        // A reload or wipe may have come in since the last unlocked check, for example during
        // beforePublish. Testing and swapping under one lock keeps an index of wiped samples from
        // appearing after the wipe.
        if (m_wipeInProgress || m_generation != mine)
            return;
        m_index = std::move(index);
        m_published = mine;
    }
    // Sent after the lock is released: a directly connected receiver may call
    // publishedGeneration(), which takes the same non-recursive mutex.
    Q_EMIT published(mine);
}

// Reads the values under one lock so that they belong together. The returned pointer keeps its
// index alive after a reload replaces it.
std::shared_ptr<const ConversationMemory::Index> ConversationMemory::snapshot(quint64* generation, bool* wiping) const
{
    std::lock_guard lock(m_lock);
    if (generation)
        *generation = m_generation;
    if (wiping)
        *wiping = m_wipeInProgress;
    return m_index;
}

ConversationMemory::Answer ConversationMemory::searchMatches(const QString& query, int k,
                                                             const std::function<void()>& afterCopy) const
{
    quint64 startGeneration = 0;
    bool wiping = false;
    const std::shared_ptr<const Index> index = snapshot(&startGeneration, &wiping);
    if (afterCopy)
        afterCopy();
    if (wiping || !index->ready || index->docs.isEmpty() || k <= 0)
        return {};
    const QStringList queryTokens = tokenize(query);
    if (queryTokens.isEmpty())
        return {};

    // Distinct query tokens in their first order, with their counts.
    QStringList distinct;
    QHash<QString, int> queryCounts;
    for (const QString& token : queryTokens) {
        // The old count is 0 only at a token's first sight: "rent flat rent" gives rent, flat with
        // counts 2 and 1.
        if (queryCounts[token]++ == 0)
            distinct.append(token);
    }

    const double documents = double(index->docs.size());
    std::vector<double> scores(index->docs.size(), 0.0);
    for (const QString& token : distinct) {
        const auto found = index->terms.constFind(token);
        if (found == index->terms.cend())
            continue;
        const double df = double(found->postings.size());
        // Adding 1 inside the logarithm keeps the result above zero even for a token found in
        // every document. With 3 documents, df 1 gives ln(4 / 2 + 1), about 1.10, and df 3 gives
        // ln 2, about 0.69.
        const double idf = std::log((documents + 1) / (df + 1) + 1);
        const double weight = double(queryCounts.value(token)) * idf;
        // idf enters twice, from the query side and the document side: at idf 1.10, a token asked
        // once and found twice adds about 2.41. Body length plays no part.
        for (const Posting& posting : found->postings)
            scores[posting.doc] += weight * (double(posting.count) * idf);
    }

    std::vector<quint32> ranked;
    for (quint32 d = 0; d < scores.size(); ++d) {
        if (scores[d] > 0)
            ranked.push_back(d);
    }
    // Equal scores go newest first; the stable sort leaves any remaining ties in store order.
    std::stable_sort(ranked.begin(), ranked.end(), [&](quint32 a, quint32 b) {
        if (scores[a] != scores[b])
            return scores[a] > scores[b];
        return SampleStore::isNewer(index->docs[a].sample, index->docs[b].sample);
    });
    if (ranked.size() > size_t(k))
        ranked.resize(size_t(k));

    Answer answer;
    answer.matches.reserve(qsizetype(ranked.size()));
    for (const quint32 d : ranked) {
        const Doc& doc = index->docs[d];
        const StoredSample& s = doc.sample;
        ConversationMemoryMatch match;
        match.id = s.id;
        match.dateSent = s.dateSent;
        match.subject = s.sourceSubject;
        match.recipient = s.sourceRecipient;
        match.account = s.sourceAccount;
        match.excerpt = excerpt(doc.body, queryTokens);
        match.score = scores[d];
        match.messageID = s.sourceMessageID;
        match.accountID = s.sourceAccountID;
        match.mailboxName = s.sourceMailboxName;
        match.libraryID = s.sourceLibraryID;
        answer.matches.append(std::move(match));
    }

    // The ranking used a copy, so the state is tested again before anything leaves. A wipe that
    // began and ended meanwhile has cleared its flag but moved the generation by two, say from 5
    // to 7, and the second test catches it.
    std::lock_guard lock(m_lock);
    if (m_wipeInProgress)
        return {};
    if (m_generation != startGeneration)
        return Answer{{}, true, m_generation};
    return answer;
}

void ConversationMemory::beginWipeBarrier()
{
    std::lock_guard lock(m_lock);
    // The new number stops reloads under way and makes running searches drop their matches.
    m_latestGeneration.store(++m_generation);
    m_wipeInProgress = true;
    // Marked ready so that isReady() stays true through a wipe; the memory counts as loaded, with
    // no documents.
    auto empty = std::make_shared<Index>();
    empty->ready = true;
    m_index = std::move(empty);
}

void ConversationMemory::endWipeBarrier()
{
    quint64 generation = 0;
    {
        std::lock_guard lock(m_lock);
        // The empty index counts as a publication. Its number is at least as high as that of any
        // stale answer given so far, so a caller waiting for one can search again.
        generation = ++m_generation;
        m_latestGeneration.store(generation);
        auto empty = std::make_shared<Index>();
        empty->ready = true;
        m_index = std::move(empty);
        m_wipeInProgress = false;
        m_published = generation;
    }
    Q_EMIT published(generation);
}

quint64 ConversationMemory::publishedGeneration() const
{
    std::lock_guard lock(m_lock);
    return m_published;
}

bool ConversationMemory::isReady() const
{
    // False only until the first reload publishes or the first wipe begins.
    return snapshot(nullptr, nullptr)->ready;
}

qsizetype ConversationMemory::documentCount() const
{
    return snapshot(nullptr, nullptr)->docs.size();
}

} // namespace quorvane
