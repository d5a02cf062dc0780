#pragma once

// What the voice studio page shows and does for one sending account at a time: the accounts
// learned from sent mail, the selected one's voice controls (greeting, brevity, directness,
// warmth, phrases never to use), its sample cards with their example and exclusion decisions,
// and a one-sentence preview in the learned voice. Every change goes through the voice
// preferences store, which normalises it.
//
// The sample list and the preview are asynchronous and can be overtaken (another account,
// another change, re-learning that replaces the stored samples): each load and preview keeps
// the counter value it started under and its result is dropped once the counter has moved. A
// decision about a sample carries the store's sample generation of the cards it was made on,
// so a decision against replaced samples is refused and the cards reload from empty.
//
// The greeting field edits a draft here, never the store: the draft is committed on submit,
// on losing focus, before the account changes and when the page goes, only when it differs.
// Main thread only.

#include "foundation/Cancellation.h"
#include "foundation/NotificationCenter.h"
#include "style/StyleIndexer.h"
#include "style/VoicePreferences.h"
#include "workspace/VoiceSampleCards.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>

namespace quorvane {

class StyleIndexerStatus;
class VoiceLearningCard;

class VoiceStudioViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList accounts READ accountRows NOTIFY accountsChanged)
    Q_PROPERTY(bool hasAccounts READ hasAccounts NOTIFY accountsChanged)
    Q_PROPERTY(bool showsAccountMenu READ showsAccountMenu NOTIFY accountsChanged)
    Q_PROPERTY(QString selectedAccount READ selectedAccount WRITE setSelectedAccount NOTIFY selectedAccountChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedAccountChanged)
    Q_PROPERTY(QString selectedDisplayName READ selectedDisplayName NOTIFY selectedAccountChanged)
    Q_PROPERTY(QString messagesLearnedText READ messagesLearnedText NOTIFY selectedAccountChanged)
    Q_PROPERTY(QString preferredGreeting READ preferredGreeting NOTIFY preferencesChanged)
    Q_PROPERTY(int brevity READ brevity NOTIFY preferencesChanged)
    Q_PROPERTY(int directness READ directness NOTIFY preferencesChanged)
    Q_PROPERTY(int warmth READ warmth NOTIFY preferencesChanged)
    Q_PROPERTY(QStringList neverUsePhrases READ neverUsePhrases NOTIFY preferencesChanged)
    Q_PROPERTY(QString greetingDraft READ greetingDraft WRITE setGreetingDraft NOTIFY greetingDraftChanged)
    Q_PROPERTY(bool greetingFocused READ greetingFocused WRITE setGreetingFocused NOTIFY greetingFocusedChanged)
    Q_PROPERTY(QAbstractItemModel* sampleCards READ sampleCards CONSTANT)
    Q_PROPERTY(bool isLoadingSamples READ isLoadingSamples NOTIFY isLoadingSamplesChanged)
    Q_PROPERTY(bool showsSamplesSpinner READ showsSamplesSpinner NOTIFY samplesStateChanged)
    Q_PROPERTY(bool showsSamplesEmpty READ showsSamplesEmpty NOTIFY samplesStateChanged)
    Q_PROPERTY(QString previewText READ previewText NOTIFY previewTextChanged)
    Q_PROPERTY(bool isGeneratingPreview READ isGeneratingPreview NOTIFY isGeneratingPreviewChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(QObject* learning READ learningObject CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    // The header's symbol filled with the brand gradient (a PNG data address, 44 px square).
    Q_PROPERTY(QUrl brandSymbol READ brandSymbol CONSTANT)

public:
    struct AccountOption {
        QString accountID; // the style indexer's account key
        QString displayName;
        qint64 sampleCount = 0;
        bool operator==(const AccountOption&) const = default;
    };
    using Sample = StyleIndexer::VoiceStudioSample;

    // The three collaborators; an empty one gets its default over the shared style indexer.
    struct Collaborators {
        // The sending accounts, in the order to show (synchronous; cheap, in memory).
        std::function<QList<AccountOption>()> accounts;
        // The cards of one account; the default reads 12 of them on a worker at low priority.
        std::function<QCoro::Task<QList<Sample>>(QString account)> samples;
        // One sentence in the account's voice; may throw (a CancelledError ends quietly). The
        // token fires when the preview is abandoned, so its model request stops too.
        std::function<QCoro::Task<QString>(QString account, std::optional<QString> displayName,
                                           CancellationToken token)>
            preview;

        // All three over `indexer`, which must outlive every call.
        static Collaborators over(const StyleIndexer& indexer, StyleIndexer::VoicePreviewServices services = {});
    };

    // (No member initialisers: a default argument below value-initialises it to nulls.)
    struct Environment {
        // The learning status the card shows and whose version change reloads the page; the
        // shared one when null.
        StyleIndexerStatus* status;
        // Where the store posts its changes; the default centre when null.
        NotificationCenter* notifications;
    };

    static constexpr qint64 sampleLimit = 12;

    VoiceStudioViewModel(VoicePreferencesStore& store, Collaborators collaborators = {}, Environment environment = {},
                         QObject* parent = nullptr);
    // Commits a greeting draft that differs from the stored greeting (the page is going).
    ~VoiceStudioViewModel() override;

    // Pure: a slider position written back as a whole step, halves away from zero.
    static int roundedPosition(double position);
    // Pure: whether the add button is off for this field text (blank once trimmed).
    Q_INVOKABLE static bool isBlankPhrase(const QString& text);

    const QList<AccountOption>& accounts() const { return m_accounts; }
    QVariantList accountRows() const;
    bool hasAccounts() const { return !m_accounts.isEmpty(); }
    bool showsAccountMenu() const { return m_accounts.size() >= 2; }
    QString selectedAccount() const { return m_selectedAccount; }
    // A different value reloads the page for it; the current value again only publishes.
    void setSelectedAccount(const QString& account);
    int selectedIndex() const;
    QString selectedDisplayName() const;
    QString messagesLearnedText() const;

    const VoiceAccountPreferences& preferences() const { return m_preferences; }
    QString preferredGreeting() const { return m_preferences.preferredGreeting; }
    int brevity() const { return int(m_preferences.brevity); }
    int directness() const { return int(m_preferences.directness); }
    int warmth() const { return int(m_preferences.warmth); }
    QStringList neverUsePhrases() const { return m_preferences.neverUsePhrases; }

    const QList<Sample>& samples() const { return m_samples; }
    QAbstractItemModel* sampleCards() { return &m_cards; }
    const VoiceSampleCards& cards() const { return m_cards; }
    bool isLoadingSamples() const { return m_isLoadingSamples; }
    bool showsSamplesSpinner() const { return m_isLoadingSamples && m_samples.isEmpty(); }
    bool showsSamplesEmpty() const { return !m_isLoadingSamples && m_samples.isEmpty(); }
    QString previewText() const { return m_previewText; }
    bool isGeneratingPreview() const { return m_isGeneratingPreview; }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    bool hasError() const { return m_errorMessage.has_value(); }
    VoiceLearningCard& learning() { return *m_learning; }
    QObject* learningObject();
    QVariantMap texts() const;
    static QUrl brandSymbol();

    QString greetingDraft() const { return m_greetingDraft; }
    void setGreetingDraft(const QString& draft);
    bool greetingFocused() const { return m_greetingFocused; }
    // Losing focus commits the draft.
    void setGreetingFocused(bool focused);

    // Re-reads the account list and settles the selection.
    Q_INVOKABLE void refresh();
    // The account menu: commits the greeting draft, then selects.
    Q_INVOKABLE void chooseAccount(const QString& account);
    Q_INVOKABLE void chooseAccountAt(int index);
    // Writes the draft when it differs from the stored greeting, then shows the stored one.
    Q_INVOKABLE void commitGreeting();

    Q_INVOKABLE void setPreferredGreeting(const QString& text);
    Q_INVOKABLE void setBrevity(int value);
    Q_INVOKABLE void setDirectness(int value);
    Q_INVOKABLE void setWarmth(int value);
    // The slider's position, rounded (the page's sliders call these).
    Q_INVOKABLE void moveBrevity(double position) { setBrevity(roundedPosition(position)); }
    Q_INVOKABLE void moveDirectness(double position) { setDirectness(roundedPosition(position)); }
    Q_INVOKABLE void moveWarmth(double position) { setWarmth(roundedPosition(position)); }
    // Trimmed; a blank phrase changes nothing.
    Q_INVOKABLE void addNeverUsePhrase(const QString& text);
    // Every phrase equal to `text` ignoring case in the user's locale (not trimmed).
    Q_INVOKABLE void removeNeverUsePhrase(const QString& text);
    Q_INVOKABLE void toggleExemplar(const QString& sampleID);
    Q_INVOKABLE void toggleExcluded(const QString& sampleID);
    Q_INVOKABLE void generatePreview();

    // For tests: the counters that drop overtaken results.
    std::uint64_t sampleLoadGeneration() const { return m_sampleLoadGeneration; }
    std::uint64_t sampleDecisionGeneration() const { return m_sampleDecisionGeneration; }

Q_SIGNALS:
    void accountsChanged();
    void selectedAccountChanged();
    void preferencesChanged();
    void samplesChanged();
    void samplesStateChanged();
    void isLoadingSamplesChanged();
    void previewTextChanged();
    void isGeneratingPreviewChanged();
    void errorMessageChanged();
    void greetingDraftChanged();
    void greetingFocusedChanged();

private:
    using Change = VoicePreferencesStore::Mutation;

    void loadSelectedAccount();
    void refreshForPreferenceChange(const std::optional<QString>& accountKey);
    // False when nothing was written (no account, or the store failed and said so).
    bool update(const Change& change);
    void updateSampleDecision(const Change& change);
    void invalidatePreview(bool clearText);
    void invalidateSampleLoad(bool clearSamples);
    void startSampleLoad(const QString& account, bool clearSamples);
    static QCoro::Task<> runSampleLoad(QPointer<VoiceStudioViewModel> self, QCoro::Task<QList<Sample>> loading,
                                       QString account, std::uint64_t generation, std::uint64_t expected);
    using PreviewGenerator = std::function<QCoro::Task<QString>(QString, std::optional<QString>, CancellationToken)>;
    static QCoro::Task<> runPreview(QPointer<VoiceStudioViewModel> self, PreviewGenerator generator, QString account,
                                    std::optional<QString> name, std::uint64_t generation,
                                    CancellationToken token);

    void setPreferences(const VoiceAccountPreferences& preferences);
    void setSamples(const QList<Sample>& samples);
    void setLoadingSamples(bool loading);
    void setPreviewText(const QString& text);
    void setGeneratingPreview(bool generating);
    void setErrorMessage(const std::optional<QString>& message);
    void showSaveFailure(std::exception_ptr error);
    void resetDraftToStored();
    VoiceAccountPreferences defaultPreferences() const;

    VoicePreferencesStore& m_store;
    Collaborators m_collaborators;
    Environment m_env;

    QList<AccountOption> m_accounts;
    QString m_selectedAccount;
    VoiceAccountPreferences m_preferences;
    QList<Sample> m_samples;
    VoiceSampleCards m_cards;
    bool m_isLoadingSamples = false;
    QString m_previewText;
    bool m_isGeneratingPreview = false;
    std::optional<QString> m_errorMessage;
    QString m_greetingDraft;
    bool m_greetingFocused = false;

    std::uint64_t m_sampleLoadGeneration = 0;
    std::uint64_t m_sampleDecisionGeneration = 0;
    std::uint64_t m_previewGeneration = 0;
    // The running preview's request; cancelled whenever the preview is abandoned.
    std::optional<CancellationSource> m_previewCancel;

    VoiceLearningCard* m_learning = nullptr; // a child
    // Last, so it goes first: no notice reaches a half-destroyed model.
    NotificationObserver m_preferencesObserver;
};

} // namespace quorvane
