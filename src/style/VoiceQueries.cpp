// What the voice screens read per sending account, and the one-sentence voice preview.

#include "style/StyleIndexer.h"

#include "foundation/Graphemes.h"
#include "platform/text/TextAnalysis.h"
#include "providers/AIRouter.h"
#include "foundation/PoolTask.h"
#include "style/StyleTokenizer.h"
#include "style/VoicePreferences.h"

#include <algorithm>

namespace quorvane {

namespace {

// Applied after whitespace is folded, so a run of blank lines costs one space of this budget.
constexpr qsizetype snippetLength = 320;

// Quoted replies go first, so the length limit is spent on the sender's own words. simplified()
// then folds the blanks: "Hi,\r\n\r\nyes" ends as "Hi, yes".
QString oneLineSnippet(const QString& body)
{
    QString text = StyleTokenizer::stripQuotedReplies(body);
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return graphemePrefix(text.simplified(), snippetLength);
}

} // namespace

// Rows come from the profile alone; the stored samples only lend display names. An account with
// samples but no profile entry gets no row, and one without a usable name is shown by its key.
QList<StyleIndexer::AccountBreakdown> StyleIndexer::accountBreakdown() const
{
    const StyleProfileMap accounts = perAccountProfile();
    QHash<QString, QString> names;
    for (const StoredSample& sample : m_store->allSamples()) {
        if (!sample.sourceAccountID)
            continue;
        const QString key = TextAnalysis::lowerCased(*sample.sourceAccountID);
        if (key.isEmpty() || !sample.sourceAccount)
            continue;
        const QString name = TextAnalysis::trimmed(*sample.sourceAccount);
        // insert() replaces, so the last sample that carries a non-blank name decides.
        if (!name.isEmpty())
            names.insert(key, name);
    }
    QList<AccountBreakdown> rows;
    rows.reserve(accounts.size());
    for (auto it = accounts.cbegin(); it != accounts.cend(); ++it)
        rows.append({it.key(), names.value(it.key(), it.key()), it.value().sampleCount});
    // Accounts with equal counts keep the order in which the profile map listed them.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.sampleCount > b.sampleCount; });
    return rows;
}

// Samples the user has pinned or excluded come first and are all kept, even beyond the limit; the
// account's other samples fill the places left.
QList<StyleIndexer::VoiceStudioSample> StyleIndexer::voiceStudioSamples(const QString& accountID, qint64 limit) const
{
    const VoiceAccountPreferences preferences = m_preferences.preferences(accountID);
    SampleStore::Samples entries =
        m_store->samples(preferences.exemplarSampleIDs + preferences.excludedSampleIDs, accountID);
    // Must be taken before the append below. It counts the excluded samples found as well as the
    // pinned ones.
    const qsizetype pinnedCount = entries.size();
    entries.append(m_store->samplesForAccount(accountID, std::max<qint64>(limit, 1)));
    QSet<QString> seen;
    QList<VoiceStudioSample> result;
    // With limit 10 and 3 decided samples, 10 rows are kept, 3 of them decided. With limit 2 and 5
    // decided, keep is 5. A zero or negative limit leaves room for the decided ones only.
    const qsizetype keep = std::max<qsizetype>(std::max<qint64>(limit, 0), pinnedCount);
    for (const auto& entry : entries) {
        if (result.size() >= keep)
            break;
        // The account's list can return a decided sample again. Its first place stands, and the
        // repeat uses up no row.
        if (seen.contains(entry.sample.id))
            continue;
        seen.insert(entry.sample.id);
        result.append({entry.sample.id, entry.sample.dateSent, entry.sample.wordCount, oneLineSnippet(entry.body)});
    }
    return result;
}

QCoro::Task<QString> StyleIndexer::generateVoicePreview(std::optional<QString> accountID,
                                                        std::optional<QString> displayName,
                                                        VoicePreviewServices services,
                                                        CancellationToken token) const
{
    // Before anything else: a provider switched off by its maker fails here, with no context built.
    const std::shared_ptr<AIProvider> provider =
        services.activeProvider ? services.activeProvider() : AIRouter::active();
    // A supplied builder replaces contextFor. The fallback captures this, so the indexer must
    // outlive the task.
    auto build = services.buildContext;
    if (!build) {
        build = [this](const std::optional<QString>& recipient, const std::optional<QString>& subject,
                       const std::optional<QString>& account, const std::optional<QString>& id, bool isolation,
                       std::optional<qint64> words, qint64 examples) {
            return contextFor(recipient, subject, account, id, isolation, words, examples);
        };
    }
    // Decompressing and measuring stored mail: not on the caller's (possibly the main) thread.
    // (A named task: GCC 12 may destroy a temporary awaited in place twice.)
    QCoro::Task<QString> building = runInPool([build, accountID, displayName] {
        // The subject matches the sentence requested below. Isolation is on only when an account
        // was given, and five examples are asked for.
        return build(std::nullopt, QStringLiteral("Meeting reschedule"), displayName, accountID,
                     accountID.has_value(), std::nullopt, 5);
    });
    const QString context = co_await std::move(building);
    // The builder gets no token, so a cancellation during the build takes effect here, before the
    // provider is called.
    token.throwIfCancelled();
    const QString system = QStringLiteral("Write exactly one sentence confirming a meeting time moved to next "
                                          "Tuesday.\nMatch the user's writing style from the profile below. "
                                          "Plain text only \u2014 no sign-off.\n\n")
                           + context;
    AIConversation messages{
        AIMessage{AIMessage::Role::user,
                  QStringLiteral("Write one sentence confirming a meeting time moved to next Tuesday.")}};
    co_return co_await provider->completeTracked(system, std::move(messages), AICompletionConstraints{},
                                                 std::move(token), services.tracking);
}

// A missing, blank or unknown account counts as 0. The key is prepared before the lock is taken,
// which then covers just the lookup.
qint64 StyleIndexer::accountSampleCount(const std::optional<QString>& accountID) const
{
    if (!accountID)
        return 0;
    const QString key = TextAnalysis::lowerCased(TextAnalysis::trimmed(*accountID));
    if (key.isEmpty())
        return 0;
    std::lock_guard lock(m_profileStateLock);
    const auto it = m_perAccountProfile.constFind(key);
    return it == m_perAccountProfile.cend() ? 0 : it->sampleCount;
}

} // namespace quorvane
