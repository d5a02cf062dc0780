/*
 * Runs the voice page: account selection, per-account preferences, sample cards, a generated
 * preview and a greeting draft. Changes go through update() or updateSampleDecision(), which write
 * to the store, publish the value it returns and read the samples again. Sample loads and previews
 * are coroutines that may finish late, so each carries the generation it started with and is
 * dropped if that has moved on. Signals are emitted by the setters at the end and only on a real
 * change. The store must outlive the model, whose destructor may still write to it.
 */
#include "workspace/VoiceStudioViewModel.h"
#include "foundation/DetachedTask.h"

#include "foundation/Cancellation.h"
#include "foundation/Localization.h"
#include "foundation/Log.h"
#include "platform/text/TextAnalysis.h"
#include "foundation/PoolTask.h"
#include "providers/ProviderKeyValidation.h"
#include "style/StyleIndexerStatus.h"
#include "ui/Symbols.h"
#include "ui/TovrelDesign.h"
#include "workspace/VoiceLearningCard.h"

#include <QBuffer>

#include <QCollator>
#include <QLocale>
#include <QMetaObject>
#include <QThread>

#include <cmath>

namespace quorvane {

namespace {


// Lowers the worker's priority for one read, and gives it back to the pool as it was.
class LowPriorityScope {
public:
    // Must be created and destroyed on the thread it slows down, since both ends act on the
    // current thread. No co_await belongs inside its scope.
    LowPriorityScope()
        : m_previous(QThread::currentThread()->priority())
    {
        QThread::currentThread()->setPriority(QThread::LowPriority);
    }
    ~LowPriorityScope()
    {
        // InheritPriority is not a value setPriority() accepts, so there is nothing to put back in
        // that case.
        if (m_previous != QThread::InheritPriority)
            QThread::currentThread()->setPriority(m_previous);
    }
    // A copy would restore the priority a second time, possibly while the first scope is still at
    // work.
    LowPriorityScope(const LowPriorityScope&) = delete;
    LowPriorityScope& operator=(const LowPriorityScope&) = delete;

private:
    QThread::Priority m_previous;
};

} // namespace

// The returned functions keep a reference to the indexer, so it has to outlive them; the services
// are stored by value inside the preview function.
VoiceStudioViewModel::Collaborators VoiceStudioViewModel::Collaborators::over(const StyleIndexer& indexer,
                                                                                StyleIndexer::VoicePreviewServices services)
{
    Collaborators c;
    // Runs synchronously on the caller's thread, unlike the other two, because refresh() needs the
    // list at once.
    c.accounts = [&indexer] {
        QList<AccountOption> options;
        for (const StyleIndexer::AccountBreakdown& row : indexer.accountBreakdown())
            options.append({row.accountID, row.displayName, row.sampleCount});
        return options;
    };
    c.samples = [&indexer](QString account) -> QCoro::Task<QList<Sample>> {
        // Decompressing bodies: never on the main thread.
        QCoro::Task<QList<Sample>> reading = runInPool([&indexer, account] {
            LowPriorityScope lower;
            return indexer.voiceStudioSamples(account, sampleLimit);
        });
        co_return co_await std::move(reading);
    };
    c.preview = [&indexer, services = std::move(services)](QString account, std::optional<QString> name,
                                                           CancellationToken token) -> QCoro::Task<QString> {
        QCoro::Task<QString> asking =
            indexer.generateVoicePreview(std::move(account), std::move(name), services, std::move(token));
        co_return co_await std::move(asking);
    };
    return c;
}

VoiceStudioViewModel::VoiceStudioViewModel(VoicePreferencesStore& store, Collaborators collaborators,
                                           Environment environment, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_collaborators(std::move(collaborators))
    , m_env(environment)
    , m_cards(this)
{
    // Only the functions left empty are replaced, so a caller may supply one of the three and get
    // the shared indexer for the others.
    if (!m_collaborators.accounts || !m_collaborators.samples || !m_collaborators.preview) {
        // The shared indexer, made on the first call of one of them, never here.
        Collaborators shared;
        // On the main thread the list is empty until the indexer is made; the samples and the
        // preview wait for it on a pool thread.
        shared.accounts = [] {
            // Asks for the indexer without waiting for it. A null result gives an empty list, and
            // a later refresh() asks again.
            const StyleIndexer* indexer = StyleIndexer::sharedUnlessMaking();
            return indexer ? Collaborators::over(*indexer).accounts() : QList<AccountOption>();
        };
        shared.samples = [](QString account) -> QCoro::Task<QList<Sample>> {
            // Making the shared indexer is pushed to the pool so that a first call cannot hold up
            // the main thread.
            QCoro::Task<StyleIndexer*> making = runInPool([] { return &StyleIndexer::shared(); });
            StyleIndexer* indexer = co_await std::move(making);
            QCoro::Task<QList<Sample>> reading = Collaborators::over(*indexer).samples(std::move(account));
            co_return co_await std::move(reading);
        };
        shared.preview = [](QString account, std::optional<QString> name,
                            CancellationToken token) -> QCoro::Task<QString> {
            QCoro::Task<StyleIndexer*> making = runInPool([] { return &StyleIndexer::shared(); });
            StyleIndexer* indexer = co_await std::move(making);
            QCoro::Task<QString> asking =
                Collaborators::over(*indexer).preview(std::move(account), std::move(name), std::move(token));
            co_return co_await std::move(asking);
        };
        if (!m_collaborators.accounts)
            m_collaborators.accounts = shared.accounts;
        if (!m_collaborators.samples)
            m_collaborators.samples = shared.samples;
        if (!m_collaborators.preview)
            m_collaborators.preview = shared.preview;
    }
    // Gives the getters a valid value before refresh() has read anything from the store.
    m_preferences = defaultPreferences();

    // The environment may bring its own status and notification centre; the process-wide ones are
    // used where it does not.
    StyleIndexerStatus& status = m_env.status ? *m_env.status : StyleIndexerStatus::shared();
    m_learning = new VoiceLearningCard(status, this);
    // New learning results, or the learned data cleared: everything is read again.
    connect(&status, &StyleIndexerStatus::versionChanged, this, &VoiceStudioViewModel::refresh);

    NotificationCenter& centre = m_env.notifications ? *m_env.notifications : NotificationCenter::defaultCenter();
    // The observer and the queued call can both run after the model is gone. The guarded pointer
    // turns null then, so each checks it before use.
    QPointer<VoiceStudioViewModel> self(this);
    m_preferencesObserver = centre.addObserver(
        QString::fromLatin1(VoicePreferencesStore::changedNotification), nullptr, NotificationDelivery::MainThread,
        [self](const Notification& note) {
            if (!self)
                return;
            const QVariant key = note.userInfo.value(QStringLiteral("account"));
            // A notice whose account is missing or not a string becomes an empty optional, which
            // refreshForPreferenceChange() takes as a change to the whole store.
            const std::optional<QString> accountKey =
                key.typeId() == QMetaType::QString ? std::optional<QString>(key.toString()) : std::nullopt;
            // Queued: a notice caused by this model's own write is handled after that write
            // has returned and published the stored value.
            QMetaObject::invokeMethod(
                self.data(),
                [self, accountKey] {
                    if (self)
                        self->refreshForPreferenceChange(accountKey);
                },
                Qt::QueuedConnection);
        });

    // Comes after the connections, so a change during this first read is not missed.
    refresh();
    // With no accounts, refresh() never passes through setSelectedAccount(), so the draft is
    // matched to the default greeting here.
    resetDraftToStored();
}

VoiceStudioViewModel::~VoiceStudioViewModel()
{
    // The observer goes first, so that the greeting written below sends no notice back into a
    // model being destroyed.
    m_preferencesObserver.remove();
    if (m_previewCancel)
        m_previewCancel->cancel(); // a preview nobody will see costs nothing more
    // Leaving the page saves an edited greeting; nothing is published any more.
    if (m_selectedAccount.isEmpty() || m_greetingDraft == m_preferences.preferredGreeting)
        return;
    // Writes to the store directly instead of through update(), which would emit signals and start
    // a sample load on an object that is going away. An exception leaving a destructor would end
    // the program, hence the log line.
    try {
        const QString draft = m_greetingDraft;
        m_store.update(m_selectedAccount, std::nullopt,
                       [&draft](VoiceAccountPreferences& p) { p.preferredGreeting = draft; });
    } catch (const std::exception& error) {
        logLine(QStringLiteral("The greeting could not be saved on leaving the voice page: %1")
                    .arg(QString::fromUtf8(error.what())));
    }
}

// Rounds halves away from zero: 1.5 becomes 2 and -0.5 becomes -1. Values that are not finite
// become 0, and the clamp keeps the rest within int.
int VoiceStudioViewModel::roundedPosition(double position)
{
    if (!std::isfinite(position))
        return 0;
    return int(std::lround(std::clamp(position, -1e6, 1e6)));
}

// Trims as addNeverUsePhrase() does, so whatever counts as blank here is also what that method
// ignores.
bool VoiceStudioViewModel::isBlankPhrase(const QString& text)
{
    return TextAnalysis::trimmed(text).isEmpty();
}

// Used when no account is selected. It goes through normalize() without touching the store.
VoiceAccountPreferences VoiceStudioViewModel::defaultPreferences() const
{
    VoiceAccountPreferences preferences;
    preferences.updatedAt = QDateTime::currentDateTimeUtc();
    preferences.normalize();
    return preferences;
}

QObject* VoiceStudioViewModel::learningObject()
{
    return m_learning;
}

QVariantList VoiceStudioViewModel::accountRows() const
{
    QVariantList rows;
    for (const AccountOption& option : m_accounts) {
        rows.append(QVariantMap{{QStringLiteral("accountID"), option.accountID},
                                {QStringLiteral("displayName"), option.displayName},
                                {QStringLiteral("sampleCount"), option.sampleCount}});
    }
    return rows;
}

// Looks the id up on every call instead of remembering a position, since refresh() may reorder or
// shorten the list. An id that is no longer listed gives -1, and the texts below are then empty.
int VoiceStudioViewModel::selectedIndex() const
{
    for (qsizetype i = 0; i < m_accounts.size(); ++i) {
        if (m_accounts.at(i).accountID == m_selectedAccount)
            return int(i);
    }
    return -1;
}

QString VoiceStudioViewModel::selectedDisplayName() const
{
    const int index = selectedIndex();
    return index < 0 ? QString() : m_accounts.at(index).displayName;
}

QString VoiceStudioViewModel::messagesLearnedText() const
{
    const int index = selectedIndex();
    return index < 0 ? QString() : qtTrId("voice_studio.messages_learned", int(m_accounts.at(index).sampleCount));
}

// The keys are the names the page reads; several ids are shared with the settings, setup and style
// screens. Each call translates the whole set again.
QVariantMap VoiceStudioViewModel::texts() const
{
    const auto t = [](const char* id) { return quorvane::tr(id); };
    return {
        {QStringLiteral("title"), t("voice_studio.title")},
        {QStringLiteral("subtitle"), t("voice_studio.subtitle")},
        {QStringLiteral("localOnly"), t("voice_studio.local_only")},
        {QStringLiteral("learningTitle"), t("setup.reindex_title")},
        {QStringLiteral("learningBody"), t("setup.reindex_body")},
        {QStringLiteral("reindexNow"), t("settings.reindex_now")},
        {QStringLiteral("reindexStop"), t("settings.reindex_stop")},
        {QStringLiteral("noAccountsTitle"), t("voice_studio.no_accounts_title")},
        {QStringLiteral("noAccountsBody"), t("voice_studio.no_accounts_body")},
        {QStringLiteral("accountLabel"), t("voice_studio.account_label")},
        {QStringLiteral("controlsTitle"), t("voice_studio.controls_title")},
        {QStringLiteral("controlsBody"), t("voice_studio.controls_body")},
        {QStringLiteral("preferredGreeting"), t("voice_studio.preferred_greeting")},
        {QStringLiteral("greetingPlaceholder"), t("voice_studio.preferred_greeting_placeholder")},
        {QStringLiteral("brevity"), t("voice_studio.brevity")},
        {QStringLiteral("moreDetailed"), t("voice_studio.more_detailed")},
        {QStringLiteral("moreConcise"), t("voice_studio.more_concise")},
        {QStringLiteral("directness"), t("voice_studio.directness")},
        {QStringLiteral("softer"), t("voice_studio.softer")},
        {QStringLiteral("moreDirect"), t("voice_studio.more_direct")},
        {QStringLiteral("warmth"), t("voice_studio.warmth")},
        {QStringLiteral("moreReserved"), t("voice_studio.more_reserved")},
        {QStringLiteral("warmer"), t("voice_studio.warmer")},
        {QStringLiteral("learnedDefault"), t("voice_studio.learned_default")},
        {QStringLiteral("neverUseTitle"), t("voice_studio.never_use_title")},
        {QStringLiteral("neverUseBody"), t("voice_studio.never_use_body")},
        {QStringLiteral("neverUsePlaceholder"), t("voice_studio.never_use_placeholder")},
        {QStringLiteral("addPhrase"), t("voice_studio.add_phrase")},
        {QStringLiteral("remove"), t("settings.remove")},
        {QStringLiteral("samplesTitle"), t("voice_studio.samples_title")},
        {QStringLiteral("samplesBody"), t("voice_studio.samples_body")},
        {QStringLiteral("samplesEmpty"), t("voice_studio.samples_empty")},
        {QStringLiteral("previewTitle"), t("mystyle.preview_title")},
        {QStringLiteral("previewBody"), t("mystyle.preview_body")},
        {QStringLiteral("previewButton"), t("mystyle.preview_button")},
        {QStringLiteral("previewLoading"), t("mystyle.preview_loading")},
    };
}

// Draws the symbol once per process and keeps it as a PNG inside a data URL, so QML can load it as
// an image source without a file or an image provider.
QUrl VoiceStudioViewModel::brandSymbol()
{
    static const QUrl address = [] {
        const QImage image =
            gradientSymbolImage(QStringLiteral("waveform.and.person.filled"), 44, TovrelDesign::brandGradient());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
    }();
    return address;
}

// --- Selection and loading ---

void VoiceStudioViewModel::refresh()
{
    // May be empty while the shared indexer is still being made.
    QList<AccountOption> accounts = m_collaborators.accounts();
    if (accounts != m_accounts) {
        m_accounts = std::move(accounts);
        Q_EMIT accountsChanged();
        // The count beside the selection may have changed with the list.
        Q_EMIT selectedAccountChanged();
    }
    // Keeps the selection if it is still listed and otherwise takes the first account. With b
    // selected, a list that shrinks from a, b to a selects a; a list that becomes empty clears the
    // selection and loads the defaults.
    if (!m_accounts.isEmpty()) {
        if (selectedIndex() >= 0)
            loadSelectedAccount();
        else
            setSelectedAccount(m_accounts.first().accountID);
    } else if (!m_selectedAccount.isEmpty()) {
        setSelectedAccount(QString());
    } else {
        loadSelectedAccount();
    }
    if (m_store.loadRecoveryWarning())
        setErrorMessage(quorvane::tr("voice_studio.load_recovered"));
}

// Does not save the draft: chooseAccount() does that first when the user switches.
void VoiceStudioViewModel::setSelectedAccount(const QString& account)
{
    if (account == m_selectedAccount) {
        // Emitted even though nothing changed, so that bindings read the selection again. Nothing
        // is reloaded and the draft is left alone.
        Q_EMIT selectedAccountChanged();
        return;
    }
    m_selectedAccount = account;
    // Loaded before the signal, so that whoever reacts to the new selection already finds its
    // preferences.
    loadSelectedAccount();
    Q_EMIT selectedAccountChanged();
    // Resets even a focused field. setPreferences() would leave that one alone, and text typed for
    // the previous account would then be saved to this one.
    resetDraftToStored();
}

void VoiceStudioViewModel::chooseAccount(const QString& account)
{
    // The draft belongs to the account shown until now.
    commitGreeting();
    setSelectedAccount(account);
}

void VoiceStudioViewModel::chooseAccountAt(int index)
{
    // Ignores an index outside the list, such as the -1 a picker reports when nothing is selected.
    if (index >= 0 && index < m_accounts.size())
        chooseAccount(m_accounts.at(index).accountID);
}

void VoiceStudioViewModel::loadSelectedAccount()
{
    // Both running operations are cut off before the preferences change, so a late preview or
    // sample list of the previous account cannot land in the new one.
    invalidatePreview(true);
    invalidateSampleLoad(true);
    if (!m_selectedAccount.isEmpty()) {
        setPreferences(m_store.preferences(m_selectedAccount));
        // No clearing is asked for, as the cards were emptied a few lines above.
        startSampleLoad(m_selectedAccount, false);
    } else {
        setPreferences(defaultPreferences());
    }
    // Replaces whatever message stood there: an error of the previous account goes away, and only
    // the recovery warning can take its place.
    setErrorMessage(m_store.loadRecoveryWarning() ? std::optional<QString>(quorvane::tr("voice_studio.load_recovered"))
                                                  : std::nullopt);
}

void VoiceStudioViewModel::refreshForPreferenceChange(const std::optional<QString>& accountKey)
{
    if (!accountKey) {
        // The store was cleared.
        loadSelectedAccount();
        return;
    }
    // The store's own key form: accents folded as well as case, so a name with accents is
    // recognised as the shown account.
    if (*accountKey != VoiceAccountPreferences::accountKey(m_selectedAccount))
        return;
    if (m_selectedAccount.isEmpty())
        return;
    // After this model's own write the stored value equals the published one, so the reload, which
    // would empty the cards and start over, is skipped. A write made elsewhere differs and is
    // loaded.
    const VoiceAccountPreferences stored = m_store.preferences(m_selectedAccount);
    if (stored != m_preferences || m_store.loadRecoveryWarning())
        loadSelectedAccount();
}

// Raising the generation is what makes a late answer harmless: a request started as 4 finds 5 here
// and is dropped. Cancelling merely saves the work that remains.
void VoiceStudioViewModel::invalidatePreview(bool clearText)
{
    ++m_previewGeneration;
    if (m_previewCancel) {
        m_previewCancel->cancel();
        m_previewCancel.reset();
    }
    setGeneratingPreview(false);
    if (clearText)
        setPreviewText(QString());
}

// The pool read is not stopped, since it has no token; its result is discarded by the generation
// check in runSampleLoad(). The loading flag falls here because the dropped load will not lower
// it.
void VoiceStudioViewModel::invalidateSampleLoad(bool clearSamples)
{
    ++m_sampleLoadGeneration;
    setLoadingSamples(false);
    if (clearSamples)
        setSamples({});
}

// With clearSamples false the current cards stay visible during the read, which is what a
// preference change wants.
void VoiceStudioViewModel::startSampleLoad(const QString& account, bool clearSamples)
{
    invalidateSampleLoad(clearSamples);
    setLoadingSamples(true);
    // Taken after invalidateSampleLoad() has raised it; an earlier copy would make this load look
    // outdated on arrival.
    const std::uint64_t generation = m_sampleLoadGeneration;
    // Noted before the read begins. If re-learning replaces the samples meanwhile, the store's
    // number no longer matches and the result is not used.
    const std::uint64_t expected = m_store.sampleGeneration();
    detach(runSampleLoad(QPointer<VoiceStudioViewModel>(this), m_collaborators.samples(account), account, generation,
                         expected));
}

// Static, with its parameters held by value, because the model may be destroyed while the
// coroutine is suspended. Nothing of the model is touched after the wait until self has been
// checked.
QCoro::Task<> VoiceStudioViewModel::runSampleLoad(QPointer<VoiceStudioViewModel> self,
                                                  QCoro::Task<QList<Sample>> loading, QString account,
                                                  std::uint64_t generation, std::uint64_t expected)
{
    QList<Sample> samples;
    try {
        samples = co_await std::move(loading);
    } catch (const std::exception& error) {
        // Nothing readable shows as no cards; the load ends.
        logLine(QStringLiteral("Voice samples could not be read: %1").arg(QString::fromUtf8(error.what())));
    }
    // Drops the result if the model is gone, a newer load has started or another account is
    // selected. Whatever replaced this load owns the loading flag, so it is left alone.
    if (!self || self->m_sampleLoadGeneration != generation || self->m_selectedAccount != account)
        co_return;
    if (self->m_store.sampleGeneration() == expected) {
        // Remembers which generation the cards on the page come from. updateSampleDecision()
        // passes it back to the store with the user's next choice.
        self->m_sampleDecisionGeneration = expected;
        // Published before the loading flag falls, so the page does not show "no samples" for a
        // moment between the two signals.
        self->setSamples(samples);
        self->setLoadingSamples(false);
        co_return;
    }
    // Re-learning replaced the samples while they were read: read them again, from empty.
    self->startSampleLoad(account, true);
}

// --- Changes ---

bool VoiceStudioViewModel::update(const Change& change)
{
    if (m_selectedAccount.isEmpty())
        return false;
    // A shown or running preview was made with the old preferences, so it goes even if the write
    // then fails.
    invalidatePreview(true);
    try {
        // Publishes what the store returns, not what was asked for, since storing may normalise
        // the values. The empty generation says that this change does not depend on particular
        // samples.
        setPreferences(m_store.update(m_selectedAccount, std::nullopt, change));
    } catch (...) {
        showSaveFailure(std::current_exception());
        // Lets commitGreeting() keep the typed text. The published preferences and the cards are
        // unchanged at this point.
        return false;
    }
    startSampleLoad(m_selectedAccount, false);
    setErrorMessage(std::nullopt);
    return true;
}

// Differs from update() in tying the write to the generation of the cards shown, because a sample
// id is meaningful only within the set it was learned in.
void VoiceStudioViewModel::updateSampleDecision(const Change& change)
{
    if (m_selectedAccount.isEmpty())
        return;
    invalidatePreview(true);
    try {
        setPreferences(m_store.update(m_selectedAccount, m_sampleDecisionGeneration, change));
    } catch (const VoicePreferencesError&) {
        // The cards were made on samples that re-learning has replaced: no message, the
        // account is read again and its cards reload from empty.
        setPreferences(m_store.preferences(m_selectedAccount));
        startSampleLoad(m_selectedAccount, true);
        setErrorMessage(std::nullopt);
        return;
    } catch (...) {
        // Any other failure leaves the cards as they are, as no new sample set is involved.
        showSaveFailure(std::current_exception());
        return;
    }
    startSampleLoad(m_selectedAccount, false);
    setErrorMessage(std::nullopt);
}

void VoiceStudioViewModel::showSaveFailure(std::exception_ptr error)
{
    setErrorMessage(trFormat("voice_studio.save_failed", providerErrorDescription(error)));
}

void VoiceStudioViewModel::setPreferredGreeting(const QString& text)
{
    update([text](VoiceAccountPreferences& p) { p.preferredGreeting = text; });
}

// Each call is a complete change: one store write, a dropped preview and a new sample read. The
// page should call it for settled positions rather than for every pixel of a drag.
void VoiceStudioViewModel::setBrevity(int value)
{
    update([value](VoiceAccountPreferences& p) { p.brevity = value; });
}

void VoiceStudioViewModel::setDirectness(int value)
{
    update([value](VoiceAccountPreferences& p) { p.directness = value; });
}

void VoiceStudioViewModel::setWarmth(int value)
{
    update([value](VoiceAccountPreferences& p) { p.warmth = value; });
}

void VoiceStudioViewModel::addNeverUsePhrase(const QString& text)
{
    // Trimmed before it is stored, so " kind regards " is saved as "kind regards" and spaces alone
    // write nothing.
    const QString phrase = TextAnalysis::trimmed(text);
    if (phrase.isEmpty())
        return;
    update([phrase](VoiceAccountPreferences& p) { p.neverUsePhrases.append(phrase); });
}

void VoiceStudioViewModel::removeNeverUsePhrase(const QString& text)
{
    update([text](VoiceAccountPreferences& p) {
        QCollator collator{QLocale()};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Compares by the locale's collation without regard to case and removes every match: "Kind
        // Regards" takes out "kind regards" as well.
        p.neverUsePhrases.removeIf([&](const QString& phrase) { return collator.compare(phrase, text) == 0; });
    });
}

// A sample is an exemplar, excluded or neither. Choosing it as an exemplar removes it from the
// excluded list within the same store write, so the two lists do not both gain it.
void VoiceStudioViewModel::toggleExemplar(const QString& sampleID)
{
    updateSampleDecision([sampleID](VoiceAccountPreferences& p) {
        if (p.exemplarSampleIDs.contains(sampleID)) {
            p.exemplarSampleIDs.removeOne(sampleID);
        } else {
            p.excludedSampleIDs.removeAll(sampleID);
            p.exemplarSampleIDs.append(sampleID);
        }
    });
}

// The mirror image of toggleExemplar(): excluding a sample withdraws it as an exemplar, and a
// second press returns it to neither.
void VoiceStudioViewModel::toggleExcluded(const QString& sampleID)
{
    updateSampleDecision([sampleID](VoiceAccountPreferences& p) {
        if (p.excludedSampleIDs.contains(sampleID)) {
            p.excludedSampleIDs.removeOne(sampleID);
        } else {
            p.exemplarSampleIDs.removeAll(sampleID);
            p.excludedSampleIDs.append(sampleID);
        }
    });
}

// --- Preview ---

void VoiceStudioViewModel::generatePreview()
{
    // A second press while a preview is running is ignored instead of restarting it.
    if (m_selectedAccount.isEmpty() || m_isGeneratingPreview)
        return;
    // Empties the old text and raises the generation, which must happen before that number is
    // handed to runPreview() below.
    invalidatePreview(true);
    setGeneratingPreview(true);
    setErrorMessage(std::nullopt);
    // Stays empty if the selected account is not in the list, so the generator can tell a missing
    // name from an empty one.
    std::optional<QString> name;
    const int index = selectedIndex();
    if (index >= 0)
        name = m_accounts.at(index).displayName;
    // A fresh source for each request, so cancelling this one cannot affect a later one.
    m_previewCancel.emplace();
    detach(runPreview(QPointer<VoiceStudioViewModel>(this), m_collaborators.preview, m_selectedAccount, name,
                      m_previewGeneration, m_previewCancel->token()));
}

// Receives its own copy of the generator, which keeps that function alive for the whole wait even
// if the model is destroyed.
QCoro::Task<> VoiceStudioViewModel::runPreview(QPointer<VoiceStudioViewModel> self, PreviewGenerator generator,
                                               QString account, std::optional<QString> name,
                                               std::uint64_t generation, CancellationToken token)
{
    std::optional<QString> answer;
    std::exception_ptr failure;
    bool cancelled = false;
    try {
        QCoro::Task<QString> asking = generator(account, name, token);
        answer = co_await std::move(asking);
    } catch (const CancelledError&) {
        // Kept apart from other failures, because a cancelled request should show no error.
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // An invalidated request stops here, and invalidatePreview() has already lowered the flag for
    // it. Past this point the cancellation source and the flag still belong to this request.
    if (!self || self->m_previewGeneration != generation || self->m_selectedAccount != account)
        co_return;
    self->m_previewCancel.reset();
    if (cancelled) {
        // Said nothing, but ends: the button must not stay off.
    } else if (answer) {
        // An answer of nothing but white space counts as empty and gets a message, as the page
        // would otherwise show no result and no reason.
        const QString text = TextAnalysis::trimmed(*answer);
        self->setPreviewText(text);
        if (text.isEmpty())
            self->setErrorMessage(quorvane::tr("voice_studio.preview_empty"));
    } else {
        self->setErrorMessage(trFormat("voice_studio.preview_failed", providerErrorDescription(failure)));
    }
    // Reached by all three outcomes, so the next request is possible after success, failure or
    // cancellation.
    self->setGeneratingPreview(false);
}

// --- Greeting draft ---

void VoiceStudioViewModel::setGreetingDraft(const QString& draft)
{
    // The early return ends the loop between a text field that writes its text here and the signal
    // that writes it back.
    if (draft == m_greetingDraft)
        return;
    m_greetingDraft = draft;
    Q_EMIT greetingDraftChanged();
}

// Leaving the field saves the greeting. The flag is lowered before the save, so setPreferences()
// already sees an unfocused field and may replace the draft with the stored form.
void VoiceStudioViewModel::setGreetingFocused(bool focused)
{
    if (focused == m_greetingFocused)
        return;
    m_greetingFocused = focused;
    Q_EMIT greetingFocusedChanged();
    if (!focused)
        commitGreeting();
}

void VoiceStudioViewModel::commitGreeting()
{
    // Nothing typed means no write, so losing focus does not drop a preview or reload the samples.
    if (m_greetingDraft == m_preferences.preferredGreeting)
        return;
    const QString draft = m_greetingDraft;
    // A failed write keeps what the user typed (the error line says why).
    if (update([draft](VoiceAccountPreferences& p) { p.preferredGreeting = draft; }))
        setGreetingDraft(m_preferences.preferredGreeting); // the stored, normalised form
}

void VoiceStudioViewModel::resetDraftToStored()
{
    setGreetingDraft(m_preferences.preferredGreeting);
}

// --- Published state ---

void VoiceStudioViewModel::setPreferences(const VoiceAccountPreferences& preferences)
{
    // Compared before the assignment below, after which both sides would be equal.
    const bool greetingChanged = preferences.preferredGreeting != m_preferences.preferredGreeting;
    if (!(preferences == m_preferences)) {
        m_preferences = preferences;
        // The cards take the new decisions before the signal, so a listener finds both in step.
        m_cards.sync(m_samples, m_preferences.exemplarSampleIDs, m_preferences.excludedSampleIDs);
        Q_EMIT preferencesChanged();
    }
    // While the field has focus the user's typing stays.
    if (greetingChanged && !m_greetingFocused)
        resetDraftToStored();
}

void VoiceStudioViewModel::setSamples(const QList<Sample>& samples)
{
    // Noted before the list is replaced, for the comparison at the end.
    const bool wasEmpty = m_samples.isEmpty();
    if (samples == m_samples)
        return;
    m_samples = samples;
    m_cards.sync(m_samples, m_preferences.exemplarSampleIDs, m_preferences.excludedSampleIDs);
    Q_EMIT samplesChanged();
    // Signals the state only when the list becomes empty or stops being so: 0 to 12 samples does,
    // 12 to 9 does not.
    if (wasEmpty != m_samples.isEmpty())
        Q_EMIT samplesStateChanged();
}

void VoiceStudioViewModel::setLoadingSamples(bool loading)
{
    if (loading == m_isLoadingSamples)
        return;
    m_isLoadingSamples = loading;
    Q_EMIT isLoadingSamplesChanged();
    // Emitted here too, because the samples' state depends on whether a load is running as well as
    // on whether there are cards.
    Q_EMIT samplesStateChanged();
}

void VoiceStudioViewModel::setPreviewText(const QString& text)
{
    if (text == m_previewText)
        return;
    m_previewText = text;
    Q_EMIT previewTextChanged();
}

void VoiceStudioViewModel::setGeneratingPreview(bool generating)
{
    if (generating == m_isGeneratingPreview)
        return;
    m_isGeneratingPreview = generating;
    Q_EMIT isGeneratingPreviewChanged();
}

// An empty optional clears the message. Setting the same text again emits nothing, so callers may
// repeat the recovery warning freely.
void VoiceStudioViewModel::setErrorMessage(const std::optional<QString>& message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

} // namespace quorvane
