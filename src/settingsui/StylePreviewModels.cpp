/*
 * Reads what style learning has found and asks for sample texts in the learned voice, for two
 * models a view can show. Both work in coroutines that read the indexer on a pool thread, hold
 * their model through a QPointer and announce finished results with changed(). The profile model
 * starts loading when it is made; the voice model starts on generate() and also passes on the
 * profile's changed(). The sources are replaceable functions: a missing read counts as nothing
 * learned, a missing voice request as a failure.
 */
#include "settingsui/StylePreviewModels.h"

#include "foundation/Localization.h"
#include "platform/text/TextAnalysis.h"
#include "foundation/PoolTask.h"
#include "providers/ProviderKeyValidation.h"

#include <QVariantMap>

namespace quorvane {

StylePreviewSources StylePreviewSources::system()
{
    StylePreviewSources sources;
    // This read and the next run on the caller's thread, which is why load() and run() call them
    // inside a pool task.
    sources.globalProfile = [] { return StyleIndexer::shared().globalProfile(); };
    sources.accountBreakdown = [] { return StyleIndexer::shared().accountBreakdown(); };
    sources.generateVoicePreview = [](std::optional<QString> accountID,
                                      std::optional<QString> displayName) -> QCoro::Task<QString> {
        // The shared indexer lives as long as the process, as the call asks; it is waited for
        // on a pool thread, never on the main thread.
        QCoro::Task<StyleIndexer*> making = runInPool([] { return &StyleIndexer::shared(); });
        const StyleIndexer* indexer = co_await std::move(making);
        QCoro::Task<QString> asking = indexer->generateVoicePreview(std::move(accountID), std::move(displayName));
        co_return co_await std::move(asking);
    };
    return sources;
}

// What was learned.

StyleProfilePreviewModel::StyleProfilePreviewModel(StylePreviewSources sources, QObject* parent)
    : QObject(parent)
{
    // Construction starts the load itself, so the model begins empty and fills in when the
    // coroutine ends.
    load(QPointer<StyleProfilePreviewModel>(this), std::move(sources));
}

// One sample is enough for a description; with a count of 0 the text is empty.
QString StyleProfilePreviewModel::globalDescription(const StyleProfile& profile)
{
    return profile.sampleCount >= 1 ? profile.promptDescription(QStringLiteral("global")) : QString();
}

QCoro::Task<> StyleProfilePreviewModel::load(QPointer<StyleProfilePreviewModel> model, StylePreviewSources sources)
{
    // Carries both results out of the pool as one value, so the model receives either both or,
    // after a failure, neither.
    struct Learned {
        QString description;
        QList<StyleIndexer::AccountBreakdown> accounts;
    };
    Learned learned;
    try {
        // The account names are read from the stored samples: not on the main thread.
        QCoro::Task<Learned> reading = runInPool([sources] {
            Learned read;
            // A copy: the indexer's lock is held only while it is taken, not while it is described.
            const StyleProfile global = sources.globalProfile ? sources.globalProfile() : StyleProfile{};
            read.description = globalDescription(global);
            if (sources.accountBreakdown)
                read.accounts = sources.accountBreakdown();
            return read;
        });
        learned = co_await std::move(reading);
    } catch (...) {
        learned = {}; // nothing readable reads as nothing learned
    }
    if (!model)
        co_return;
    model->m_description = learned.description;
    model->m_accounts = learned.accounts;
    // Set after a failure too, so an empty result can be told from one that is still on its way.
    model->m_loaded = true;
    Q_EMIT model->changed();
}

QVariantList StyleProfilePreviewModel::accountRows() const
{
    QVariantList rows;
    for (const StyleIndexer::AccountBreakdown& account : m_accounts) {
        // Plain digits: no grouping, whatever the locale.
        rows.append(QVariantMap{
            {QStringLiteral("name"), account.displayName},
            {QStringLiteral("count"), trFormat("mystyle.per_account_count", QString::number(account.sampleCount))}});
    }
    return rows;
}

// Voice previews.

VoicePreviewSectionModel::VoicePreviewSectionModel(StylePreviewSources sources,
                                                   const StyleProfilePreviewModel& profile, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_profile(profile)
{
    // The profile is held by reference and must outlive this section. Its change is repeated as
    // this model's own, so bindings here are read again when the profile has loaded.
    connect(&m_profile, &StyleProfilePreviewModel::changed, this, &VoicePreviewSectionModel::changed);
}

QVariantList VoicePreviewSectionModel::sampleRows() const
{
    QVariantList rows;
    for (const Sample& sample : m_samples)
        rows.append(QVariantMap{{QStringLiteral("label"), sample.label}, {QStringLiteral("text"), sample.text}});
    return rows;
}

void VoicePreviewSectionModel::generate()
{
    if (!canGenerate())
        return;
    // The old samples and error go before the new request starts, and the loading flag is raised
    // before the coroutine could lower it.
    m_loading = true;
    m_error.clear();
    m_samples.clear();
    Q_EMIT changed();
    run(QPointer<VoicePreviewSectionModel>(this), m_sources);
}

QCoro::Task<> VoicePreviewSectionModel::run(QPointer<VoicePreviewSectionModel> model, StylePreviewSources sources)
{
    QList<Sample> samples;
    std::optional<QString> failure;
    try {
        QCoro::Task<QList<StyleIndexer::AccountBreakdown>> reading = runInPool([sources] {
            return sources.accountBreakdown ? sources.accountBreakdown() : QList<StyleIndexer::AccountBreakdown>{};
        });
        const QList<StyleIndexer::AccountBreakdown> accounts = co_await std::move(reading);

        // The label is only for the row shown; the account ID and display name go into the
        // request.
        struct Target {
            QString label;
            std::optional<QString> accountID;
            std::optional<QString> displayName;
        };
        QList<Target> targets;
        // Fewer than two accounts give one global preview, asked for without ID or name. Otherwise
        // the first two accounts, in the breakdown's order, get one each: 0 or 1 account means one
        // request, 2 or 5 accounts mean two.
        if (accounts.size() < 2) {
            targets.append({quorvane::tr("mystyle.preview_global"), std::nullopt, std::nullopt});
        } else {
            for (qsizetype i = 0; i < 2; ++i)
                targets.append({accounts[i].displayName, accounts[i].accountID, accounts[i].displayName});
        }
        // One request at a time: the next starts when the previous has answered.
        for (const Target& target : targets) {
            // A missing function ends in the same handler as a provider's failure and so becomes
            // an error text.
            if (!sources.generateVoicePreview)
                throw std::runtime_error("no model");
            QCoro::Task<QString> asking = sources.generateVoicePreview(target.accountID, target.displayName);
            const QString answer = co_await std::move(asking);
            // A newer section took this one's place: nothing more is asked for it.
            if (!model || model->m_retired)
                co_return;
            samples.append({target.label, TextAnalysis::trimmed(answer)});
        }
    } catch (...) {
        // Described inside the handler, because current_exception() refers to this failure only
        // there.
        failure = providerErrorDescription(std::current_exception());
        samples.clear(); // all or nothing
    }
    // Tested again because a failure jumps past the test in the loop, and a retired section must
    // not be written to.
    if (!model || model->m_retired)
        co_return;
    // Samples, error and loading flag all change before the one signal, so a reader does not see
    // loading ended without its outcome. After a success the error is empty.
    model->m_samples = samples;
    model->m_error = failure.value_or(QString());
    model->m_loading = false;
    Q_EMIT model->changed();
}

} // namespace quorvane
