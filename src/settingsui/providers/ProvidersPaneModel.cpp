#include "settingsui/providers/ProvidersPaneModel.h"
#include "foundation/DetachedTask.h"

#include "foundation/Localization.h"
#include "providers/LocalProviderReadinessStore.h"
#include "providers/ProviderCatalogue.h"
#include "providers/ProviderKeyVerdicts.h"
#include "providers/RemoteConfig.h"
#include "settings/AppSettings.h"
#include "settings/KeychainStore.h"
#include "settings/SettingsTab.h"
#include "settingsui/providers/KeyPresentation.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace quorvane {

namespace {


QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const KeychainError& e) {
        return e.localizedDescription();
    } catch (...) {
        // Anything unexpected shows as the keyring's generic failure, never with the
        // exception's own text.
        return KeychainError(secretInternalError).localizedDescription();
    }
}

// What a save found in the keyring: whether a key was there before, and what it holds after
// the write, read back.
struct KeyWriteReadBack {
    bool hadKey = false;
    std::optional<QString> after;
};

} // namespace

bool isFreeProvider(AIProviderKind kind)
{
    switch (kind) {
    case AIProviderKind::apple:
    case AIProviderKind::ollama:
    case AIProviderKind::localopenai:
    case AIProviderKind::groq:
    case AIProviderKind::gemini:
        return true;
    default:
        return false;
    }
}

ProvidersPaneModel::Environment ProvidersPaneModel::Environment::system()
{
    Environment environment;
    environment.clipboardText = []() -> std::optional<QString> {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data || !data->hasText())
            return std::nullopt;
        return data->text();
    };
    environment.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    environment.schedule = [](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
        QTimer::singleShot(delay, context, std::move(work));
    };
    return environment;
}

ProvidersPaneModel::ProvidersPaneModel(AppSettings& settings, RemoteConfig* remoteConfig,
                                       LocalProviderReadinessStore& readiness, Environment environment,
                                       QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_remoteConfig(remoteConfig)
    , m_readiness(readiness)
    , m_environment(std::move(environment))
{
    for (const AIProviderKind kind : allAIProviderKinds)
        m_cards.append(new ProviderCardModel(*this, kind));

    connect(&m_settings, &AppSettings::activeProviderChanged, this, &ProvidersPaneModel::onActiveProviderChanged);
    connect(&m_settings, &AppSettings::modelOverridesChanged, this, [this] {
        updateBanner();
        allCardsChanged();
    });
    connect(&m_settings, &AppSettings::ollamaBaseURLChanged, this, [this] { cardChanged(AIProviderKind::ollama); });
    connect(&m_settings, &AppSettings::localOpenAIBaseURLChanged, this,
            [this] { cardChanged(AIProviderKind::localopenai); });
    connect(&m_readiness, &LocalProviderReadinessStore::statesChanged, this, [this] {
        for (const AIProviderKind kind : allAIProviderKinds) {
            if (!isCloudProvider(kind))
                cardChanged(kind);
        }
    });
    if (m_remoteConfig)
        connect(m_remoteConfig, &RemoteConfig::versionChanged, this, &ProvidersPaneModel::updateBanner);

    NotificationCenter& center = m_environment.center ? *m_environment.center : NotificationCenter::defaultCenter();
    QPointer<ProvidersPaneModel> self(this);
    m_focusObserver = center.addObserver(
        notifications::aiPaneFocusProvider, nullptr, NotificationDelivery::MainThread,
        [self](const Notification& notification) {
            const std::optional<AIProviderKind> kind = aiProviderKindFromNotificationObject(notification.object);
            if (!kind || !self)
                return;
            self->m_environment.schedule(focusDelay, self.data(), [self, kind = *kind] {
                if (!self)
                    return;
                self->setExpanded(kind);
                Q_EMIT self->scrollToCardRequested(rawValue(kind));
            });
        });
    updateBanner();
}

ProvidersPaneModel::~ProvidersPaneModel()
{
    m_focusObserver.remove();
    qDeleteAll(m_cards);
}

ProviderCardModel* ProvidersPaneModel::card(AIProviderKind kind) const
{
    return m_cards.value(static_cast<qsizetype>(kind));
}

QList<QObject*> ProvidersPaneModel::cardObjects() const
{
    QList<QObject*> objects;
    for (ProviderCardModel* card : m_cards)
        objects.append(card);
    return objects;
}

void ProvidersPaneModel::appeared()
{
    m_shown = true;
    const int appearance = ++m_appearance;
    m_loaded.clear();
    m_edited.clear();
    m_loadsPending = int(allAIProviderKinds.size());
    for (const AIProviderKind kind : allAIProviderKinds)
        detach(load(kind, appearance));
    allCardsChanged();
    for (const AIProviderKind kind : {AIProviderKind::apple, AIProviderKind::ollama, AIProviderKind::localopenai})
        refreshUnforced(kind);
}

void ProvidersPaneModel::disappeared()
{
    m_shown = false;
    ++m_appearance;
    // Overwritten before release, so that the texts do not linger in freed memory.
    for (QString& text : m_keys)
        text.fill(QChar(0));
    m_keys.clear();
    for (QString& text : m_stored)
        text.fill(QChar(0));
    m_stored.clear();
    m_failedTests.clear();
    m_loaded.clear();
    m_edited.clear();
    allCardsChanged();
}

QCoro::Task<> ProvidersPaneModel::load(AIProviderKind kind, int appearance)
{
    QPointer<ProvidersPaneModel> self(this);
    QString text;
    try {
        QCoro::Task<std::optional<QString>> reading
            = m_lanes.run(kind, [account = keychainKey(kind)] { return KeychainStore::read(account); });
        text = (co_await std::move(reading)).value_or(QString());
    } catch (...) {
        // Shown as no key, like a missing one.
    }
    if (!self || appearance != m_appearance)
        co_return;
    if (!m_edited.contains(kind))
        m_keys.insert(kind, text);
    m_stored.insert(kind, text);
    m_loaded.insert(kind);
    cardChanged(kind);
    if (--m_loadsPending == 0)
        Q_EMIT keysLoaded();
}

void ProvidersPaneModel::refreshUnforced(AIProviderKind kind)
{
    QCoro::Task<ProviderReadinessState> refreshing = m_readiness.refresh(kind, false);
    (void)refreshing;
}

void ProvidersPaneModel::addressEdited(AIProviderKind kind)
{
    // Checked once the typing pauses; an edit made meanwhile starts the wait again.
    const int edit = ++m_addressEdits[kind];
    if (!m_environment.schedule)
        return;
    QPointer<ProvidersPaneModel> self(this);
    m_environment.schedule(addressSettleDelay, this, [self, kind, edit] {
        if (self && self->m_addressEdits.value(kind) == edit)
            self->refresh(kind);
    });
}

void ProvidersPaneModel::refresh(AIProviderKind kind)
{
    QCoro::Task<ProviderReadinessState> refreshing = m_readiness.refresh(kind, true);
    (void)refreshing;
}

AIProviderKind ProvidersPaneModel::activeProvider() const
{
    return m_settings.activeProvider();
}

QString ProvidersPaneModel::activeProviderRaw() const
{
    return rawValue(activeProvider());
}

void ProvidersPaneModel::setActiveProviderRaw(const QString& kind)
{
    if (const std::optional<AIProviderKind> parsed = aiProviderKindFromRawValue(kind))
        makeActive(*parsed);
}

void ProvidersPaneModel::makeActive(AIProviderKind kind)
{
    m_settings.setActiveProvider(kind);
}

void ProvidersPaneModel::onActiveProviderChanged()
{
    updateBanner();
    allCardsChanged();
    Q_EMIT activeProviderChanged();
    if (m_shown) {
        QCoro::Task<ProviderReadinessState> refreshing = m_readiness.refresh(activeProvider(), true);
        (void)refreshing;
    }
}

QString ProvidersPaneModel::expandedRaw() const
{
    return m_expanded ? rawValue(*m_expanded) : QString();
}

void ProvidersPaneModel::toggle(AIProviderKind kind)
{
    setExpanded(m_expanded == kind ? std::nullopt : std::optional<AIProviderKind>(kind));
}

bool ProvidersPaneModel::isExpanded(AIProviderKind kind) const
{
    return m_expanded == kind || activeProvider() == kind;
}

void ProvidersPaneModel::setExpanded(std::optional<AIProviderKind> kind)
{
    if (m_expanded == kind)
        return;
    const std::optional<AIProviderKind> previous = std::exchange(m_expanded, kind);
    if (previous)
        cardChanged(*previous);
    if (kind)
        cardChanged(*kind);
    Q_EMIT expandedChanged();
}

void ProvidersPaneModel::updateBanner()
{
    std::optional<QString> reason;
    if (m_remoteConfig) {
        const AIProviderKind active = activeProvider();
        if (const std::optional<BrokenProviderRule> rule = m_remoteConfig->isBroken(active, m_settings.model(active)))
            reason = rule->reason;
    }
    if (reason == m_bannerReason)
        return;
    m_bannerReason = std::move(reason);
    Q_EMIT bannerChanged();
}

void ProvidersPaneModel::setKey(AIProviderKind kind, const QString& text)
{
    if (m_keys.contains(kind) && m_keys.value(kind) == text)
        return;
    m_keys.insert(kind, text);
    if (m_shown)
        m_edited.insert(kind);
    cardChanged(kind);
}

bool ProvidersPaneModel::canSave(AIProviderKind kind) const
{
    // Until the stored key has been read the field is empty, and saving it would delete it.
    return isKeyLoaded(kind) && !isSaving(kind);
}

std::optional<QString> ProvidersPaneModel::storedKey(AIProviderKind kind) const
{
    const auto found = m_stored.constFind(kind);
    if (found == m_stored.constEnd())
        return std::nullopt;
    return *found;
}

ProvidersPaneModel::KeyState ProvidersPaneModel::keyState(AIProviderKind kind) const
{
    const QString stored = m_stored.value(kind);
    if (stored.trimmed().isEmpty())
        return KeyState::none;
    if (ProviderKeyVerdicts::hasPassed(kind, stored))
        return KeyState::connected;
    if (m_failedTests.contains(kind))
        return KeyState::testFailed;
    return KeyState::stored;
}

void ProvidersPaneModel::paste(AIProviderKind kind)
{
    if (!m_environment.clipboardText)
        return;
    if (const std::optional<QString> text = m_environment.clipboardText())
        setKey(kind, text->trimmed());
}

std::optional<ProvidersPaneModel::Status> ProvidersPaneModel::status(AIProviderKind kind) const
{
    const auto found = m_status.constFind(kind);
    if (found == m_status.constEnd())
        return std::nullopt;
    return *found;
}

void ProvidersPaneModel::setStatus(AIProviderKind kind, Status status)
{
    m_status.insert(kind, std::move(status));
    cardChanged(kind);
}

bool ProvidersPaneModel::mayWriteKeyBack(AIProviderKind kind, int appearance, int action) const
{
    return m_shown && appearance == m_appearance && m_keyActions.value(kind) == action;
}

void ProvidersPaneModel::saveKey(AIProviderKind kind)
{
    if (!isKeyLoaded(kind))
        return;
    const int action = ++m_keyActions[kind];
    ++m_pendingSaves[kind];
    cardChanged(kind);
    detach(save(kind, m_keys.value(kind).trimmed(), action));
}

QCoro::Task<> ProvidersPaneModel::save(AIProviderKind kind, QString trimmed, int action)
{
    QPointer<ProvidersPaneModel> self(this);
    const int appearance = m_appearance;
    std::exception_ptr failure;
    KeyWriteReadBack written;
    try {
        // The write is believed only once the keyring gives the key back.
        QCoro::Task<KeyWriteReadBack> writing = m_lanes.run(kind, [account = keychainKey(kind), trimmed] {
            KeyWriteReadBack result;
            try {
                result.hadKey = !KeychainStore::read(account).value_or(QString()).isEmpty();
            } catch (...) {
                // Not knowing what was there only changes the wording below.
            }
            KeychainStore::write(account, trimmed);
            result.after = KeychainStore::read(account);
            return result;
        });
        written = co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    --m_pendingSaves[kind];
    if (failure) {
        setStatus(kind, {trFormat("providers.save_failed", describe(failure)), false});
        co_return;
    }
    const QString after = written.after.value_or(QString());
    if (after != trimmed) {
        setStatus(kind, {quorvane::tr("providers.save_not_kept"), false});
        co_return;
    }
    m_stored.insert(kind, trimmed);
    m_failedTests.remove(kind);
    if (mayWriteKeyBack(kind, appearance, action))
        m_keys.insert(kind, trimmed);
    if (!trimmed.isEmpty())
        setStatus(kind, {trFormat("providers.saved_keychain", trimmed.size()), true});
    else if (written.hadKey)
        setStatus(kind, {quorvane::tr("providers.cleared"), true});
    else
        setStatus(kind, {quorvane::tr("providers.saved_no_key"), true});
}

void ProvidersPaneModel::testKey(AIProviderKind kind)
{
    // The test stores the field first: before the load that would delete the stored key.
    if (!isKeyLoaded(kind))
        return;
    m_busy.insert(kind);
    setStatus(kind, {quorvane::tr("providers.testing"), true});
    detach(test(kind, m_keys.value(kind).trimmed(), m_keyActions.value(kind)));
}

QCoro::Task<> ProvidersPaneModel::test(AIProviderKind kind, QString trimmed, int actionsBefore)
{
    QPointer<ProvidersPaneModel> self(this);
    const int appearance = m_appearance;
    // The write takes its turn on the kind's lane now, so that a save or remove asked for
    // later reaches the keyring after it. The test then replays that write's outcome.
    SecretStatus written = secretSuccess;
    std::optional<QString> readBack;
    try {
        QCoro::Task<std::optional<QString>> writing
            = m_lanes.run(kind, [account = keychainKey(kind), trimmed] {
                  KeychainStore::write(account, trimmed);
                  return KeychainStore::read(account);
              });
        readBack = co_await std::move(writing);
    } catch (const KeychainError& e) {
        written = e.status();
    } catch (...) {
        written = secretInternalError;
    }
    if (!self)
        co_return;
    const auto replay = [written](const auto&...) { return written; };
    KeychainStore::MutationBackend replayed{replay, replay, replay};
    QCoro::Task<ProviderKeyValidation::Outcome> testing
        = ProviderKeyValidation::saveAndTest(kind, trimmed, m_environment.providerSource, std::move(replayed));
    const ProviderKeyValidation::Outcome outcome = co_await std::move(testing);
    if (!self)
        co_return;
    m_busy.remove(kind);
    if (written == secretSuccess)
        m_stored.insert(kind, readBack.value_or(QString()));
    if (outcome.kind == ProviderKeyValidation::Outcome::Kind::failure) {
        m_failedTests.insert(kind);
        // A keyring failure keeps its own words; a provider's failure says what happened.
        const QString reason = written == secretSuccess && outcome.cause.kind != ProviderFailure::Kind::other
                                   ? outcome.cause.message(kind)
                                   : outcome.text;
        setStatus(kind, {trFormat("providers.test_failed", reason), false});
        co_return;
    }
    m_failedTests.remove(kind);
    if (mayWriteKeyBack(kind, appearance, actionsBefore))
        m_keys.insert(kind, trimmed);
    setStatus(kind, {trFormat("providers.test_ok", displayName(kind), outcome.text), true});
}

void ProvidersPaneModel::removeKey(AIProviderKind kind)
{
    const int action = ++m_keyActions[kind];
    ++m_pendingRemoves[kind];
    cardChanged(kind);
    detach(remove(kind, action));
}

QCoro::Task<> ProvidersPaneModel::remove(AIProviderKind kind, int action)
{
    QPointer<ProvidersPaneModel> self(this);
    const int appearance = m_appearance;
    std::exception_ptr failure;
    try {
        // A missing item counts as removed.
        QCoro::Task<> deleting = m_lanes.run(kind, [account = keychainKey(kind)] { KeychainStore::deleteItem(account); });
        co_await std::move(deleting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    --m_pendingRemoves[kind];
    if (failure) {
        setStatus(kind, {trFormat("providers.remove_failed", describe(failure)), false});
        co_return;
    }
    if (mayWriteKeyBack(kind, appearance, action))
        m_keys.insert(kind, QString());
    m_stored.insert(kind, QString());
    m_failedTests.remove(kind);
    setStatus(kind, {quorvane::tr("providers.removed_keychain"), true});
}

QString ProvidersPaneModel::modelText(AIProviderKind kind) const
{
    return m_settings.model(kind);
}

void ProvidersPaneModel::setModelText(AIProviderKind kind, const QString& text)
{
    ModelOverrides overrides = m_settings.modelOverrides();
    if (overrides.contains(kind) && overrides.value(kind) == text)
        return;
    overrides.insert(kind, text);
    m_settings.setModelOverrides(overrides);
}

void ProvidersPaneModel::openKeyPage(AIProviderKind kind)
{
    if (m_environment.openURL)
        m_environment.openURL(keyURL(kind));
}

void ProvidersPaneModel::cardChanged(AIProviderKind kind)
{
    if (ProviderCardModel* changed = card(kind))
        Q_EMIT changed->changed();
}

void ProvidersPaneModel::allCardsChanged()
{
    for (ProviderCardModel* changed : m_cards)
        Q_EMIT changed->changed();
}

// --- ProviderCardModel ---------------------------------------------------------------

ProviderCardModel::ProviderCardModel(ProvidersPaneModel& pane, AIProviderKind kind)
    : m_pane(pane)
    , m_kind(kind)
{
}

QString ProviderCardModel::kindRaw() const
{
    return rawValue(m_kind);
}

QString ProviderCardModel::displayName() const
{
    return quorvane::displayName(m_kind);
}

bool ProviderCardModel::isCloud() const
{
    return isCloudProvider(m_kind);
}

bool ProviderCardModel::isFree() const
{
    return isFreeProvider(m_kind);
}

QString ProviderCardModel::pickerLabel() const
{
    return isFree() ? displayName() + quorvane::tr("panel.footer_free_suffix") : displayName();
}

QColor ProviderCardModel::brandColor() const
{
    return quorvane::brandColor(m_kind);
}

QString ProviderCardModel::signInHint() const
{
    return quorvane::signInHint(m_kind);
}

QString ProviderCardModel::privacyNote() const
{
    return quorvane::privacyNote(m_kind);
}

QString ProviderCardModel::privacySymbol() const
{
    switch (m_kind) {
    case AIProviderKind::apple:
    case AIProviderKind::ollama:
    case AIProviderKind::localopenai:
        return QStringLiteral("lock.shield.fill");
    case AIProviderKind::gemini:
    case AIProviderKind::deepseek:
        return QStringLiteral("info.circle");
    default:
        return QStringLiteral("checkmark.shield");
    }
}

QString ProviderCardModel::privacyTone() const
{
    switch (m_kind) {
    case AIProviderKind::apple:
    case AIProviderKind::ollama:
    case AIProviderKind::localopenai:
        return QStringLiteral("green");
    case AIProviderKind::gemini:
    case AIProviderKind::deepseek:
        return QStringLiteral("orange");
    default:
        return QStringLiteral("blue");
    }
}

bool ProviderCardModel::isActive() const
{
    return m_pane.activeProvider() == m_kind;
}

bool ProviderCardModel::isExpanded() const
{
    return m_pane.isExpanded(m_kind);
}

QString ProviderCardModel::keyText() const
{
    return m_pane.key(m_kind);
}

void ProviderCardModel::setKeyText(const QString& text)
{
    m_pane.setKey(m_kind, text);
}

bool ProviderCardModel::isKeyLoaded() const
{
    return m_pane.isKeyLoaded(m_kind);
}

bool ProviderCardModel::isConnected() const
{
    return m_pane.keyState(m_kind) == ProvidersPaneModel::KeyState::connected;
}

QString ProviderCardModel::keyState() const
{
    switch (m_pane.keyState(m_kind)) {
    case ProvidersPaneModel::KeyState::none:
        return QStringLiteral("none");
    case ProvidersPaneModel::KeyState::stored:
        return QStringLiteral("stored");
    case ProvidersPaneModel::KeyState::testFailed:
        return QStringLiteral("testFailed");
    case ProvidersPaneModel::KeyState::connected:
        break;
    }
    return QStringLiteral("connected");
}

QString ProviderCardModel::keyStateLabel() const
{
    switch (m_pane.keyState(m_kind)) {
    case ProvidersPaneModel::KeyState::none:
        return quorvane::tr("providers.not_connected");
    case ProvidersPaneModel::KeyState::stored:
        return quorvane::tr("providers.key_stored");
    case ProvidersPaneModel::KeyState::testFailed:
        return quorvane::tr("providers.key_test_failed");
    case ProvidersPaneModel::KeyState::connected:
        break;
    }
    return quorvane::tr("providers.connected");
}

bool ProviderCardModel::canSave() const
{
    return m_pane.canSave(m_kind);
}

QString ProviderCardModel::preview() const
{
    // What the keyring holds, as read back; never the text being typed.
    return maskedKeyPreview(m_kind, m_pane.storedKey(m_kind).value_or(QString())).value_or(QString());
}

QString ProviderCardModel::warning() const
{
    return keyPrefixWarning(m_kind, m_pane.storedKey(m_kind).value_or(QString())).value_or(QString());
}

bool ProviderCardModel::hasStatus() const
{
    return m_pane.status(m_kind).has_value();
}

QString ProviderCardModel::statusText() const
{
    const auto status = m_pane.status(m_kind);
    return status ? status->text : QString();
}

bool ProviderCardModel::statusOk() const
{
    const auto status = m_pane.status(m_kind);
    return status && status->ok;
}

bool ProviderCardModel::isBusy() const
{
    return m_pane.isBusy(m_kind);
}

bool ProviderCardModel::isSaving() const
{
    return m_pane.isSaving(m_kind);
}

bool ProviderCardModel::isRemoving() const
{
    return m_pane.isRemoving(m_kind);
}

bool ProviderCardModel::canTest() const
{
    if (m_kind == AIProviderKind::ollama)
        return true;
    if (m_pane.isBusy(m_kind) || !m_pane.isKeyLoaded(m_kind))
        return false;
    return m_kind == AIProviderKind::localopenai || !m_pane.key(m_kind).isEmpty();
}

QString ProviderCardModel::modelText() const
{
    return m_pane.modelText(m_kind);
}

void ProviderCardModel::setModelText(const QString& text)
{
    m_pane.setModelText(m_kind, text);
}

QString ProviderCardModel::defaultModelLabel() const
{
    return trFormat("providers.default_label", defaultModel(m_kind));
}

QString ProviderCardModel::baseURL() const
{
    if (m_kind == AIProviderKind::ollama)
        return m_pane.settings().ollamaBaseURL();
    if (m_kind == AIProviderKind::localopenai)
        return m_pane.settings().localOpenAIBaseURL();
    return {};
}

void ProviderCardModel::setBaseURL(const QString& text)
{
    // Stored as typed; the loopback rule applies where the address is used.
    if (m_kind == AIProviderKind::ollama)
        m_pane.settings().setOllamaBaseURL(text);
    else if (m_kind == AIProviderKind::localopenai)
        m_pane.settings().setLocalOpenAIBaseURL(text);
    else
        return;
    m_pane.addressEdited(m_kind);
}

QString ProviderCardModel::readinessState() const
{
    switch (m_pane.readiness().state(m_kind).kind()) {
    case ProviderReadinessState::Kind::setupNeeded:
        return QStringLiteral("setupNeeded");
    case ProviderReadinessState::Kind::unavailable:
        return QStringLiteral("unavailable");
    case ProviderReadinessState::Kind::checking:
        return QStringLiteral("checking");
    case ProviderReadinessState::Kind::ready:
        break;
    }
    return QStringLiteral("ready");
}

QString ProviderCardModel::readinessLabel() const
{
    return m_pane.readiness().state(m_kind).localizedStatusLabel();
}

QString ProviderCardModel::readinessDetail() const
{
    return m_pane.readiness().state(m_kind).localizedDetail(m_kind);
}

void ProviderCardModel::toggle()
{
    m_pane.toggle(m_kind);
}

void ProviderCardModel::makeActive()
{
    m_pane.makeActive(m_kind);
}

void ProviderCardModel::save()
{
    m_pane.saveKey(m_kind);
}

void ProviderCardModel::test()
{
    m_pane.testKey(m_kind);
}

void ProviderCardModel::remove()
{
    m_pane.removeKey(m_kind);
}

void ProviderCardModel::paste()
{
    m_pane.paste(m_kind);
}

void ProviderCardModel::openKeyPage()
{
    m_pane.openKeyPage(m_kind);
}

void ProviderCardModel::refresh()
{
    m_pane.refresh(m_kind);
}

} // namespace quorvane
