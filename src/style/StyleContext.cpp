// The style block of drafting prompts and the functions it is built with.

#include "style/StyleIndexer.h"

#include "foundation/Graphemes.h"
#include "platform/text/TextAnalysis.h"
#include "platform/text/WordClassTagger.h"
#include "style/StyleTokenizer.h"
#include "style/VoicePreferences.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane {

namespace {

// Passed to the store where a profile needs all matching samples and not just the latest few.
constexpr qsizetype noLimit = std::numeric_limits<qsizetype>::max();
// Counted in graphemes, for each example separately.
constexpr qsizetype exampleLength = 900;

// The examples come from other conversations and go into the system prompt: this header is
// what limits the model to their tone.
const QString examplesHeader = QStringLiteral(
    "STYLE EXAMPLES: earlier emails the user wrote in OTHER conversations. Use them ONLY for tone, cadence, "
    "greeting habits and sentence length. NEVER reuse their content: no sentences, facts, names, places, dates, "
    "plans or topics from them may appear in the reply. NEVER copy a closing or sign-off from them; the user's "
    "signature is appended automatically.");
const QString examplesEnd = QStringLiteral("--- end of style examples ---");

QString exampleBlock(qint64 number, const QString& text)
{
    return QStringLiteral("--- style example ") + QString::number(number)
           + QStringLiteral(" (tone only, do not reuse its content) ---\n") + text;
}

// Code point order, so that keys sort alike whatever the UTF-16 surrogates do.
bool scalarLess(const QString& a, const QString& b)
{
    // U+1F600 starts with the surrogate D83D and would sort before U+FF5E by UTF-16 units; by code
    // points it comes after it.
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

const IcuRegex& replyPrefix()
{
    static const IcuRegex regex(QStringLiteral("^\\s*(re|fw|fwd):\\s*"), true);
    return regex;
}

// Stands in for a body in the caches, which therefore need not keep the text. The seed is fixed so
// that equal bodies give equal stamps; an equal stamp is taken as an unchanged body.
StyleIndexer::BodyStamp bodyStamp(const QString& body)
{
    return {body.size(), qHash(body, size_t(0x9e3779b97f4a7c15ULL))};
}

void appendAll(SampleStore::Samples& to, const SampleStore::Samples& from)
{
    to.append(from);
}

} // namespace

// Builds a key that does not depend on word order: kept lemmas "review", "budget", "plan" and
// "april" give "april-budget-plan". Repeated words are kept. A subject with no usable word gives
// an empty string, which contextFor treats as no topic.
QString StyleIndexer::subjectTopic(const QString& subject)
{
    QString text = subject;
    // A search that times out leaves the subject as it is: a missing prefix only adds a word.
    const IcuRegex::Matches found = replyPrefix().matches(text);
    // Removes one prefix at the very start, so "Re: Fwd: Plan" goes on as "Fwd: Plan".
    if (!found.found.isEmpty() && found.found.first().start == 0) {
        const IcuRegex::Match& m = found.found.first();
        text.remove(m.start, m.end - m.start);
    }
    QStringList kept;
    for (const TextAnalysis::WordToken& word : TextAnalysis::words(text)) {
        const WordClassTagger::Tag tag = WordClassTagger::tag(word.text);
        if (tag.wordClass == WordClassTagger::WordClass::none)
            continue;
        const QString lemma = TextAnalysis::lowerCased(tag.lemma.isEmpty() ? word.text : tag.lemma);
        if (graphemeCount(lemma) >= 3)
            kept.append(lemma);
    }
    // Sorting comes before the cut to three, so the key holds the first three in code point order
    // and not the first three of the subject.
    std::stable_sort(kept.begin(), kept.end(), scalarLess);
    return QStringList(kept.mid(0, 3)).join(u'-');
}

// Puts the samples closest in length to the incoming mail first. Distance is the difference of
// logarithms, so it measures ratios: for a target of 100 words, 150 words are about 0.41 away,
// while 50 and 200 are both about 0.69 away.
SampleStore::Samples StyleIndexer::lengthRegisterRank(SampleStore::Samples pairs,
                                                      std::optional<qint64> targetWordCount, qsizetype limit)
{
    // A negative limit gives no samples, one beyond the list gives them all.
    const qsizetype count = std::clamp<qsizetype>(limit, 0, pairs.size());
    // Without a usable target the order of the store stands.
    if (!targetWordCount || *targetWordCount < 1)
        return pairs.mid(0, count);
    // Counts below 5 are treated as 5. This keeps the logarithm of zero out and stops tiny texts
    // from seeming far apart.
    const double target = std::log(double(std::max<qint64>(*targetWordCount, 5)));
    QList<std::pair<double, qsizetype>> order;
    order.reserve(pairs.size());
    for (qsizetype i = 0; i < pairs.size(); ++i)
        order.append({std::abs(std::log(double(std::max<qint64>(pairs[i].sample.wordCount, 5))) - target), i});
    // Only the distance is compared, and the sort is stable, so samples at equal distance stay in
    // the order the store gave them.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    SampleStore::Samples ranked;
    ranked.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        ranked.append(pairs[order[i].second]);
    return ranked;
}

// The two locks are taken one after the other and not nested, so no lock order arises that other
// code would have to follow.
void StyleIndexer::clearDerivedProfileCaches()
{
    {
        std::lock_guard lock(m_profileStateLock);
        m_filteredAccountProfileCache.clear();
    }
    std::lock_guard lock(m_messageProfileCacheLock);
    m_messageProfileCache.clear();
    m_mergedProfileCache.clear();
    m_descriptionCache.clear();
}

// An empty `memoKey` bypasses the cache of merged results; `remember` decides whether newly
// measured messages are kept. Excluded samples are dropped before the stamps are taken, so a
// change of the exclusions that affects these messages also misses the cache.
StyleProfile StyleIndexer::mergedProfile(const SampleStore::Samples& pairs, const QSet<QString>& excluding,
                                         const QString& memoKey, bool remember) const
{
    // Recipient and topic profiles are rebuilt from every matching message on every styled
    // reply; measuring a body is the costly part, so each message's own profile is kept by
    // sample id with the length and hash of the body it was measured from (a replaced body
    // is measured again). Merging in the same order keeps the result exactly as without it.
    QList<const SampleStore::SampleWithBody*> used;
    // Holds pointers into `pairs`, which must stay unchanged until the merge is done.
    used.reserve(pairs.size());
    for (const auto& pair : pairs) {
        if (!excluding.contains(pair.sample.id))
            used.append(&pair);
    }
    // The same messages (ids and bodies, in order) merge into the same profile: a repeated
    // question returns the earlier result itself, whose shared maps also let its rendered
    // block be reused.
    QList<std::pair<QString, BodyStamp>> stamps;
    if (!memoKey.isEmpty()) {
        stamps.reserve(used.size());
        for (const auto* pair : used)
            stamps.append({pair->sample.id, bodyStamp(pair->body)});
        std::lock_guard lock(m_messageProfileCacheLock);
        const auto it = m_mergedProfileCache.constFind(memoKey);
        if (it != m_mergedProfileCache.cend() && it->first == stamps)
            return it->second;
    }
    // The lock covers the lookup only, and missing bodies are measured after its release, so a
    // long measurement does not hold up other callers. Two threads may then measure the same body,
    // and the later insert replaces the earlier.
    QList<std::optional<StyleProfile>> single(used.size());
    {
        std::lock_guard lock(m_messageProfileCacheLock);
        for (qsizetype i = 0; i < used.size(); ++i) {
            const auto it = m_messageProfileCache.constFind(used[i]->sample.id);
            if (it != m_messageProfileCache.cend() && it->first == bodyStamp(used[i]->body))
                single[i] = it->second;
        }
    }
    QList<std::pair<QString, std::pair<BodyStamp, StyleProfile>>> measured;
    for (qsizetype i = 0; i < used.size(); ++i) {
        if (single[i])
            continue;
        single[i] = StyleTokenizer::extract(used[i]->body);
        measured.append({used[i]->sample.id, {bodyStamp(used[i]->body), *single[i]}});
    }
    // The account-wide rebuild only reads the cache: keeping a profile of every message of an
    // account would hold tens of megabytes for one rebuild per change of the exclusions.
    if (!measured.isEmpty() && remember) {
        std::lock_guard lock(m_messageProfileCacheLock);
        // Bounded: a store far larger than any recipient or topic starts the cache afresh.
        if (m_messageProfileCache.size() + measured.size() > maxCachedMessageProfiles)
            m_messageProfileCache.clear();
        for (auto& [id, entry] : measured)
            m_messageProfileCache.insert(id, std::move(entry));
    }
    StyleProfile merged;
    // Every entry has a value by now, from the cache or from the loop above.
    for (const auto& profile : single)
        merged.merge(*profile);
    if (!memoKey.isEmpty()) {
        std::lock_guard lock(m_messageProfileCacheLock);
        if (m_mergedProfileCache.size() >= maxCachedDerivedEntries)
            m_mergedProfileCache.clear();
        // The stored copy shares its maps with the returned profile, which describe relies on to
        // recognise it later.
        m_mergedProfileCache.insert(memoKey, {std::move(stamps), merged});
    }
    return merged;
}

// Keeps one rendered text per label. Another profile under the same label is rendered afresh and
// takes the place of the old entry.
QString StyleIndexer::describe(const StyleProfile& profile, const QString& label) const
{
    // Rendering sorts the whole phrase map, which for an account or all mail holds tens of
    // thousands of entries. A profile whose maps are still shared with the one rendered
    // before (copies of the same learned or cached profile) is that very profile.
    const auto same = [](const StyleProfile& a, const StyleProfile& b) {
        // Compares whether the maps use the same storage, not their contents. Equal maps built
        // separately count as different, which costs a rendering but never returns a wrong text.
        return a.greetings.isSharedWith(b.greetings) && a.signoffs.isSharedWith(b.signoffs)
               && a.openings.isSharedWith(b.openings) && a.phraseTokens.isSharedWith(b.phraseTokens)
               && a.sampleCount == b.sampleCount && a.avgSentenceLength == b.avgSentenceLength
               && a.avgParagraphCount == b.avgParagraphCount && a.commaPerSentence == b.commaPerSentence
               && a.exclamationRate == b.exclamationRate && a.questionRate == b.questionRate
               && a.formalityScore == b.formalityScore && a.avgWordsPerEmail == b.avgWordsPerEmail
               && a.emojiRate == b.emojiRate && a.firstNameOnSignoff == b.firstNameOnSignoff;
    };
    // Empty maps share nothing to compare by; such profiles render cheaply anyway.
    if (profile.phraseTokens.isEmpty())
        return profile.promptDescription(label);
    {
        std::lock_guard lock(m_messageProfileCacheLock);
        const auto it = m_descriptionCache.constFind(label);
        if (it != m_descriptionCache.cend() && same(it->first, profile))
            return it->second;
    }
    // Rendered without the lock, as this is the slow part.
    QString text = profile.promptDescription(label);
    std::lock_guard lock(m_messageProfileCacheLock);
    if (m_descriptionCache.size() >= maxCachedDerivedEntries)
        m_descriptionCache.clear();
    // The entry keeps a copy of the profile, so the shared storage stays alive and its address
    // cannot pass to another map while the entry exists.
    m_descriptionCache.insert(label, {profile, text});
    return text;
}

// Rebuilds an account's profile without the excluded samples and keeps one result per account. It
// is reused as long as the fingerprint is equal.
StyleProfile StyleIndexer::filteredAccountProfile(const QString& accountKey, const QSet<QString>& excluding) const
{
    const QList<StoredSample> records = m_store->allSamples();
    QStringList excluded(excluding.cbegin(), excluding.cend());
    // The order of a QSet is not fixed; without sorting, the same exclusions could give different
    // fingerprints.
    std::sort(excluded.begin(), excluded.end(), scalarLess);
    // With 120 records, last id "m9" and exclusions a and b this is "120:m9:a,b". Count and last
    // id come from the whole store, so a new sample in another account also causes a rebuild.
    const QString fingerprint = QString::number(records.size()) + u':'
                                + (records.isEmpty() ? QStringLiteral("none") : records.last().id) + u':'
                                + excluded.join(u',');
    {
        std::lock_guard lock(m_profileStateLock);
        const auto it = m_filteredAccountProfileCache.constFind(accountKey);
        if (it != m_filteredAccountProfileCache.cend() && it->first == fingerprint)
            return it->second;
    }
    // Runs without m_profileStateLock, so other readers of the profile state do not wait for the
    // rebuild.
    StyleProfile profile = mergedProfile(m_store->samplesForAccount(accountKey, noLimit), excluding, {}, false);
    std::lock_guard lock(m_profileStateLock);
    m_filteredAccountProfileCache.insert(accountKey, {fingerprint, profile});
    return profile;
}

// Joins the blocks in a fixed order: account or global profile, recipient, topic, examples, then
// the account's instructions. With an account id, each profile and example is drawn from that
// account alone; without one, the profiles learned over all mail are used. An empty result means
// that the prompt gets no style block.
QString StyleIndexer::contextFor(const std::optional<QString>& recipient, const std::optional<QString>& subject,
                                 const std::optional<QString>& account, const std::optional<QString>& accountID,
                                 bool requireAccountIsolation, std::optional<qint64> incomingWordCount,
                                 qint64 maxExamples) const
{
    try {
        StyleProfile global;
        StyleProfileMap accounts;
        StyleProfileMap recipients;
        StyleProfileMap topics;
        bool voiceBlocked = false;
        bool accountBlocked = false;
        {
            // Everything is copied under one lock, so profiles and block flags belong to the same
            // state and the rest can run without it.
            std::lock_guard lock(m_profileStateLock);
            global = m_globalProfile;
            accounts = m_perAccountProfile;
            recipients = m_perRecipient;
            topics = m_perSubjectTopic;
            voiceBlocked = m_voiceContextReadsBlocked;
            accountBlocked = m_accountContextReadsBlocked;
        }
        if (voiceBlocked)
            return {};

        std::optional<QString> key;
        std::optional<VoiceAccountPreferences> preferences;
        QSet<QString> excluded;
        if (accountID) {
            key = TextAnalysis::lowerCased(TextAnalysis::trimmed(*accountID));
            // An id that is blank after trimming cannot select an account. Returning nothing here
            // keeps the call from falling back to mail of all accounts.
            if (key->isEmpty() || accountBlocked)
                return {};
            preferences = m_preferences.preferences(*key);
            excluded = QSet<QString>(preferences->excludedSampleIDs.cbegin(), preferences->excludedSampleIDs.cend());
        } else if (account || requireAccountIsolation) {
            // An account name without an id is not enough to separate the accounts, so no style is
            // given rather than the global one.
            return {};
        }

        QStringList blocks;
        const std::optional<QString> recipientKey =
            recipient ? std::optional<QString>(TextAnalysis::lowerCased(*recipient)) : std::nullopt;
        if (key) {
            const QString trimmedAccount = account ? TextAnalysis::trimmed(*account) : QString();
            const QString label = QStringLiteral("account ") + (trimmedAccount.isEmpty() ? *key : trimmedAccount);
            // The learned account profile still counts the excluded samples, so with exclusions it
            // has to be rebuilt. If they cover all samples, the count is 0 and the block is left
            // out.
            if (!excluded.isEmpty()) {
                const StyleProfile filtered = filteredAccountProfile(*key, excluded);
                if (filtered.sampleCount >= 1)
                    blocks.append(describe(filtered, label + QStringLiteral(", exclusions applied")));
            } else if (const auto it = accounts.constFind(*key); it != accounts.cend() && it->sampleCount >= 1) {
                blocks.append(describe(*it, label));
            }
            if (recipientKey) {
                // The learned recipient map is not used here, since this profile must come from
                // one account and respect its exclusions. The prefix in the memo key keeps a
                // recipient and a topic with the same text apart.
                const StyleProfile profile =
                    mergedProfile(m_store->samplesForRecipient(*recipientKey, key, noLimit), excluded,
                                  QStringLiteral("recipient\n") + *key + u'\n' + *recipientKey);
                // One message says too little about a habit, so recipient and topic profiles need
                // at least two.
                if (profile.sampleCount >= 2)
                    blocks.append(describe(profile, QStringLiteral("recipient ") + *recipientKey));
            }
        } else {
            blocks.append(describe(global, QStringLiteral("global")));
            if (recipientKey) {
                if (const auto it = recipients.constFind(*recipientKey); it != recipients.cend() && it->sampleCount >= 2)
                    blocks.append(describe(*it, QStringLiteral("recipient ") + *recipientKey));
            }
        }

        const QString topic = subject ? subjectTopic(*subject) : QString();
        if (!topic.isEmpty()) {
            const QString label = QStringLiteral("topic ") + topic;
            if (key) {
                const StyleProfile profile =
                    mergedProfile(m_store->samplesForSubjectTopic(topic, key, noLimit), excluded,
                                  QStringLiteral("topic\n") + *key + u'\n' + topic);
                if (profile.sampleCount >= 2)
                    blocks.append(describe(profile, label));
            } else if (const auto it = topics.constFind(topic); it != topics.cend() && it->sampleCount >= 2) {
                blocks.append(describe(*it, label));
            }
        }

        // More candidates are fetched than used, so that the ranking by length has a choice: 3 of
        // up to 9 for the recipient and 2 of up to 6 for the topic. Only if both give nothing are
        // 3 of up to 9 other samples taken.
        SampleStore::Samples examples;
        if (recipient)
            appendAll(examples, lengthRegisterRank(m_store->samplesForRecipient(*recipient, key, 9), incomingWordCount, 3));
        if (!topic.isEmpty())
            appendAll(examples, lengthRegisterRank(m_store->samplesForSubjectTopic(topic, key, 6), incomingWordCount, 2));
        if (examples.isEmpty()) {
            examples = lengthRegisterRank(key ? m_store->samplesForAccount(*key, 9) : m_store->recentSamples(9),
                                          incomingWordCount, 3);
        }
        if (key) {
            // Pinned samples go first, so they are the last to fall to the limit on shown
            // examples. `preferences` is set whenever `key` is.
            SampleStore::Samples pinned = m_store->samples(preferences->exemplarSampleIDs, key);
            pinned.append(examples);
            examples.clear();
            // Exclusions apply to pinned samples too. They are removed after the ranking and not
            // replaced, so fewer examples may remain.
            for (auto& pair : pinned) {
                if (!excluded.contains(pair.sample.id))
                    examples.append(std::move(pair));
            }
        }
        // A message can come in as pinned, by recipient and by topic. The first occurrence stays,
        // which keeps the pinned ones in front.
        QSet<QString> seen;
        SampleStore::Samples unique;
        for (auto& pair : examples) {
            if (!seen.contains(pair.sample.id)) {
                seen.insert(pair.sample.id);
                unique.append(std::move(pair));
            }
        }

        if (!unique.isEmpty()) {
            blocks.append(examplesHeader);
            // A negative maxExamples counts as 0. With 5 samples and a maximum of 3, the first 3
            // are shown.
            const qsizetype shown = std::min<qsizetype>(unique.size(), std::max<qint64>(maxExamples, 0));
            for (qsizetype i = 0; i < shown; ++i) {
                // Quotes are removed before the cut, so that the 900 graphemes are spent on the
                // text left after that. Cutting by graphemes does not split an emoji or an
                // accented letter.
                const QString text = graphemePrefix(StyleTokenizer::stripQuotedReplies(unique[i].body), exampleLength);
                blocks.append(exampleBlock(i + 1, text));
            }
            blocks.append(examplesEnd);
        }

        // Preferences exist only with an account id, so a prompt without one gets no instructions.
        if (preferences) {
            if (const std::optional<QString> instructions = preferences->promptInstructions())
                blocks.append(*instructions);
        }
        return blocks.join(QStringLiteral("\n\n"));
    } catch (...) {
        // A prompt is never failed by its style block.
        return {};
    }
}

} // namespace quorvane
