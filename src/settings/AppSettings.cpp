/*
 * Keeps the user's settings in memory as a mirror of a DefaultsStore. The constructor loads all
 * values once, repairing a few on the way; after that the getters copy from memory under a lock
 * and never go back to the store. A setter changes memory, then the store, and then emits its
 * signal if the value differed. Each key is spelled once in load() and again in its setter, and
 * the two must match. Also here are the replacement of retired model names and the check for an
 * upgrade from an earlier build.
 */
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>

#ifndef QUORVANE_BUNDLE_VERSION
#define QUORVANE_BUNDLE_VERSION ""
#endif

namespace quorvane {

namespace {

constexpr qint64 minIndexedMessages = 100;
constexpr qint64 maxIndexedMessagesLimit = 2000;
// load() uses this without clamping, so it must stay between the two limits above.
constexpr qint64 defaultIndexedMessages = 200;
// Builds before this one predate the panel's simple layout.
constexpr qint64 firstBuildWithSimplePanel = 76;

const QString defaultOllamaBaseURL = QStringLiteral("http://127.0.0.1:11434");
const QString defaultLocalOpenAIBaseURL = QStringLiteral("http://127.0.0.1:8000");

// A row applies only when both the provider and the exact model name match, so the same name under
// another provider is left alone.
struct RetiredModel {
    AIProviderKind provider;
    const char* retired;
    const char* replacement;
};

// Replacements are final: they are not looked up again.
constexpr std::array<RetiredModel, 10> retiredModels = {{
    {AIProviderKind::groq, "llama-3.3-70b-versatile", "openai/gpt-oss-120b"},
    {AIProviderKind::grok, "grok-2-latest", "grok-4.3"},
    {AIProviderKind::openai, "gpt-4o", "gpt-5.4"},
    {AIProviderKind::gemini, "gemini-1.5-pro", "gemini-2.5-pro"},
    {AIProviderKind::gemini, "gemini-1.5-flash", "gemini-2.5-flash"},
    {AIProviderKind::gemini, "gemini-1.0-pro", "gemini-2.5-pro"},
    {AIProviderKind::gemini, "gemini-pro", "gemini-2.5-pro"},
    {AIProviderKind::deepseek, "deepseek-v4-flash", "deepseek-flash"},
    {AIProviderKind::deepseek, "deepseek-chat", "deepseek-flash"},
    {AIProviderKind::deepseek, "deepseek-reasoner", "deepseek-flash"},
}};

qint64 clampIndexedMessages(qint64 count)
{
    // 50 becomes 100, 5000 becomes 2000 and 200 stays.
    return std::clamp(count, minIndexedMessages, maxIndexedMessagesLimit);
}

QVariantMap storedForm(const ModelOverrides& overrides)
{
    // Keys are raw values, so the stored map does not depend on the order of the enumeration.
    // load() turns them back into kinds.
    QVariantMap out;
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        out.insert(rawValue(it.key()), it.value());
    return out;
}

// A whole number, whether stored as an integer or as a double without a fraction.
std::optional<qint64> wholeNumber(const QVariant& value)
{
    // Just these two variant types are accepted; a variant holding a plain int gives none.
    // setCompletionsByProvider() therefore stores qlonglong values.
    if (value.typeId() == QMetaType::LongLong)
        return value.toLongLong();
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        // 12.0 gives 12 and 12.5 gives none. NaN fails the first test and the infinities fail the
        // range. The range must be checked before the cast, which is undefined for values that do
        // not fit; the upper bound is exclusive because 2^63 is one more than qint64 can hold.
        if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<qint64>(d);
    }
    return std::nullopt;
}

} // namespace

AppSettings::AppSettings(DefaultsStore& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    load();
}

AppSettings::~AppSettings() = default;

AppSettings& AppSettings::shared()
{
    // Created on first use, with the language ensuring a single creation even if several threads
    // ask at once. It is never deleted, so the reference stays valid while static objects are
    // destroyed at exit.
    static AppSettings* settings = [] {
        // Created before any application object exists, it is not moved and stays with the thread
        // that asked for it.
        auto* created = new AppSettings(DefaultsStore::shared());
        // Its signals and queued work belong to the main thread, whoever asked first.
        if (QCoreApplication* app = QCoreApplication::instance(); app && app->thread() != QThread::currentThread())
            created->moveToThread(app->thread());
        return created;
    }();
    return *settings;
}

QString AppSettings::currentBundleVersion()
{
    // The macro has to expand to a string literal, since QStringLiteral accepts nothing else.
    return QStringLiteral(QUORVANE_BUNDLE_VERSION);
}

QString AppSettings::currentBuild()
{
    const QString build = currentBundleVersion();
    // An empty version is reported as "0", which keeps the result a number that
    // isUpgradeFromEarlierBuild() can parse.
    return build.isEmpty() ? QStringLiteral("0") : build;
}

void AppSettings::load()
{
    // Values are written here without m_lock, which holds because the constructor makes this call
    // before another thread can have the object. No setter is used, so loading emits no signals.
    Values& v = m_values;

    // 1. The active provider: an exact raw value, else ollama (an unknown text stays stored).
    if (const auto stored = m_defaults.string(QStringLiteral("activeProvider")))
        v.activeProvider = aiProviderKindFromRawValue(*stored).value_or(AIProviderKind::ollama);

    // 2. Model overrides: only a map of texts counts; unknown providers are dropped, retired
    // models replaced, and the map written back only when a replacement happened.
    if (const auto stored = m_defaults.map(QStringLiteral("modelOverrides"))) {
        // One value that is not text discards the whole map, and the overrides keep their initial
        // value. The stored map is left as it is.
        const bool allText = std::all_of(stored->begin(), stored->end(),
                                         [](const QVariant& value) { return value.typeId() == QMetaType::QString; });
        if (allText) {
            ModelOverrides kept;
            for (auto it = stored->begin(); it != stored->end(); ++it) {
                if (const auto kind = aiProviderKindFromRawValue(it.key()))
                    kept.insert(*kind, it.value().toString());
            }
            const ModelOverrides migrated = migratingRetiredModelOverrides(kept);
            // The migrated map no longer has the unknown providers, so writing it back removes
            // them from the store as well. Without a replacement they remain stored.
            if (migrated != kept)
                m_defaults.setMap(QStringLiteral("modelOverrides"), storedForm(migrated));
            v.modelOverrides = migrated;
        }
    }

    // 3, 4. Indexing: the account, and the message limit (a stored number, clamped).
    v.indexFromAccount = m_defaults.string(QStringLiteral("indexFromAccount")).value_or(QString());
    if (const auto stored = m_defaults.integerNumber(QStringLiteral("maxIndexedMessages"))) {
        const qint64 clamped = clampIndexedMessages(*stored);
        // The corrected limit is written back so that store and memory agree. When no number is
        // stored, the default is used in memory and nothing is written.
        if (clamped != *stored)
            m_defaults.setInteger(QStringLiteral("maxIndexedMessages"), clamped);
        v.maxIndexedMessages = clamped;
    } else {
        v.maxIndexedMessages = defaultIndexedMessages;
    }

    // 5. Texts and flags.
    v.userSignature = m_defaults.string(QStringLiteral("userSignature")).value_or(QString());
    // The default applies only when the store returns no text at all; value_or does not look at
    // what a returned text contains.
    v.ollamaBaseURL = m_defaults.string(QStringLiteral("ollamaBaseURL")).value_or(defaultOllamaBaseURL);
    v.localOpenAIBaseURL = m_defaults.string(QStringLiteral("localOpenAIBaseURL")).value_or(defaultLocalOpenAIBaseURL);
    v.telemetryOptedIn = m_defaults.boolean(QStringLiteral("telemetryOptedIn"));
    v.hasCompletedOnboarding = m_defaults.boolean(QStringLiteral("hasCompletedOnboarding"));
    v.subscribeToBetaUpdates = m_defaults.boolean(QStringLiteral("subscribeToBetaUpdates"));
    v.maskPersonalDetails = m_defaults.boolean(QStringLiteral("maskPersonalDetails"));
    v.userDisplayName = m_defaults.string(QStringLiteral("userDisplayName")).value_or(QString());
    v.userPrimaryEmail = m_defaults.string(QStringLiteral("userPrimaryEmail")).value_or(QString());

    // 6. On unless a Boolean false is stored.
    v.globalHotkeyEnabled = m_defaults.storedBoolean(QStringLiteral("globalHotkeyEnabled")).value_or(true);
    v.prewarmReplyWindow = m_defaults.storedBoolean(QStringLiteral("prewarmReplyWindow")).value_or(true);

    // 7.
    v.defaultReplyActionOverride = m_defaults.string(QStringLiteral("defaultReplyActionOverride"));
    // Counts are all or nothing: {"groq": 3, "claude": 1.5} is ignored entirely, since 1.5 is not
    // whole. Keys stay plain text and are not checked against the known providers, so counts under
    // other names survive the next write.
    if (const auto stored = m_defaults.map(QStringLiteral("completionsByProvider"))) {
        CompletionCounts counts;
        bool allWhole = true;
        for (auto it = stored->begin(); it != stored->end() && allWhole; ++it) {
            if (const auto n = wholeNumber(it.value()))
                counts.insert(it.key(), *n);
            else
                allWhole = false;
        }
        if (allWhole)
            v.completionsByProvider = counts;
    }
    v.claudeUpgradeTipDismissed = m_defaults.boolean(QStringLiteral("claudeUpgradeTipDismissed"));
    v.hasShownInsertHint = m_defaults.boolean(QStringLiteral("hasShownInsertHint"));
    v.hasShownMenubarHint = m_defaults.boolean(QStringLiteral("hasShownMenubarHint"));
    v.hasSeenMyStyleDefaultNote = m_defaults.boolean(QStringLiteral("hasSeenMyStyleDefaultNote"));

    // 8.
    m_previousRunBuild = m_defaults.string(QStringLiteral("lastRunBuild"));

    // 9.
    v.panelSimpleMode = m_defaults.storedBoolean(QStringLiteral("panel.simpleMode"));
    v.panelGraduationOffered = m_defaults.boolean(QStringLiteral("panel.graduationOffered"));
    v.calendarEventsFolder = m_defaults.string(QStringLiteral("calendarEventsFolder")).value_or(QString());
    v.calendarRemindersFolder = m_defaults.string(QStringLiteral("calendarRemindersFolder")).value_or(QString());

    // 10.
    m_panelSimpleModeAtLaunch = !FirstRunDecisions::isUpgradeFromEarlierBuild(m_previousRunBuild)
        && m_defaults.integer(QStringLiteral("panel.insertCount")) == 0;
}

template <typename T>
T AppSettings::get(T Values::*field) const
{
    // The return value is copied while the lock is held, so callers never hold a reference into
    // m_values.
    std::lock_guard lock(m_lock);
    return m_values.*field;
}

template <typename T>
bool AppSettings::exchange(T Values::*field, const T& value, T* previous)
{
    // Comparing and replacing under one lock lets the caller learn whether this very call changed
    // the value. The lock is released on return, before any signal goes out, so a slot may call
    // the getters. The old value is handed out even when nothing changes.
    std::lock_guard lock(m_lock);
    if (previous)
        *previous = m_values.*field;
    if (m_values.*field == value)
        return false;
    m_values.*field = value;
    return true;
}

void AppSettings::setFlag(bool Values::*field, const char* key, bool value, void (AppSettings::*changed)())
{
    // The signal comes last so that slots find the new value in memory and already passed to the
    // store. The store is written even without a change: setting globalHotkeyEnabled to true when
    // it is on by default records the choice but emits nothing.
    const bool didChange = exchange(field, value);
    m_defaults.setBool(QString::fromLatin1(key), value);
    if (didChange)
        Q_EMIT(this->*changed)();
}

void AppSettings::setText(QString Values::*field, const char* key, const QString& value,
                          void (AppSettings::*changed)())
{
    // Follows the same order as setFlag(): memory, store, signal.
    const bool didChange = exchange(field, value);
    m_defaults.setString(QString::fromLatin1(key), value);
    if (didChange)
        Q_EMIT(this->*changed)();
}

// Each getter locks on its own, so two calls in a row may straddle a change and do not form one
// snapshot.
AIProviderKind AppSettings::activeProvider() const { return get(&Values::activeProvider); }
ModelOverrides AppSettings::modelOverrides() const { return get(&Values::modelOverrides); }
QString AppSettings::indexFromAccount() const { return get(&Values::indexFromAccount); }
qint64 AppSettings::maxIndexedMessages() const { return get(&Values::maxIndexedMessages); }
QString AppSettings::userSignature() const { return get(&Values::userSignature); }
QString AppSettings::ollamaBaseURL() const { return get(&Values::ollamaBaseURL); }
QString AppSettings::localOpenAIBaseURL() const { return get(&Values::localOpenAIBaseURL); }
bool AppSettings::telemetryOptedIn() const { return get(&Values::telemetryOptedIn); }
bool AppSettings::hasCompletedOnboarding() const { return get(&Values::hasCompletedOnboarding); }
bool AppSettings::subscribeToBetaUpdates() const { return get(&Values::subscribeToBetaUpdates); }
bool AppSettings::maskPersonalDetails() const { return get(&Values::maskPersonalDetails); }
QString AppSettings::userDisplayName() const { return get(&Values::userDisplayName); }
QString AppSettings::userPrimaryEmail() const { return get(&Values::userPrimaryEmail); }
bool AppSettings::globalHotkeyEnabled() const { return get(&Values::globalHotkeyEnabled); }
bool AppSettings::prewarmReplyWindow() const { return get(&Values::prewarmReplyWindow); }
std::optional<QString> AppSettings::defaultReplyActionOverride() const { return get(&Values::defaultReplyActionOverride); }
CompletionCounts AppSettings::completionsByProvider() const { return get(&Values::completionsByProvider); }
bool AppSettings::claudeUpgradeTipDismissed() const { return get(&Values::claudeUpgradeTipDismissed); }
bool AppSettings::hasShownInsertHint() const { return get(&Values::hasShownInsertHint); }
bool AppSettings::hasShownMenubarHint() const { return get(&Values::hasShownMenubarHint); }
bool AppSettings::hasSeenMyStyleDefaultNote() const { return get(&Values::hasSeenMyStyleDefaultNote); }
std::optional<bool> AppSettings::panelSimpleMode() const { return get(&Values::panelSimpleMode); }
bool AppSettings::panelGraduationOffered() const { return get(&Values::panelGraduationOffered); }
QString AppSettings::calendarEventsFolder() const { return get(&Values::calendarEventsFolder); }
QString AppSettings::calendarRemindersFolder() const { return get(&Values::calendarRemindersFolder); }

void AppSettings::setActiveProvider(AIProviderKind provider)
{
    AIProviderKind previous = provider;
    // The replaced value is captured under the same lock that stores the new one, so the telemetry
    // event names the provider that was really replaced.
    const bool didChange = exchange(&Values::activeProvider, provider, &previous);
    m_defaults.setString(QStringLiteral("activeProvider"), rawValue(provider));
    if (!didChange)
        return;
    Q_EMIT activeProviderChanged();
    // Recorded after the assignment has returned, on the main thread.
    QMetaObject::invokeMethod(
        this,
        [this, previous, provider] {
            // The recorder is looked up when the queued call runs, so one installed after the
            // change but before that moment still receives the event. Without a recorder the event
            // is dropped. As this object is the call's context, Qt discards the call if the object
            // is destroyed first.
            if (m_telemetry)
                m_telemetry(TelemetryEvent::providerChanged(previous, provider));
        },
        Qt::QueuedConnection);
}

void AppSettings::setModelOverrides(const ModelOverrides& overrides)
{
    // Replaces the whole map, so providers left out lose their override. Retired names are not
    // replaced here but at the next load().
    const bool didChange = exchange(&Values::modelOverrides, overrides);
    m_defaults.setMap(QStringLiteral("modelOverrides"), storedForm(overrides));
    if (didChange)
        Q_EMIT modelOverridesChanged();
}

void AppSettings::setIndexFromAccount(const QString& account)
{
    setText(&Values::indexFromAccount, "indexFromAccount", account, &AppSettings::indexFromAccountChanged);
}

void AppSettings::setMaxIndexedMessages(qint64 count)
{
    const qint64 clamped = clampIndexedMessages(count);
    // Compared after clamping: with the limit at 2000, asking for 5000 changes nothing and emits
    // nothing.
    const bool didChange = exchange(&Values::maxIndexedMessages, clamped);
    m_defaults.setInteger(QStringLiteral("maxIndexedMessages"), clamped);
    if (didChange)
        Q_EMIT maxIndexedMessagesChanged();
}

void AppSettings::setUserSignature(const QString& signature)
{
    setText(&Values::userSignature, "userSignature", signature, &AppSettings::userSignatureChanged);
}

void AppSettings::setOllamaBaseURL(const QString& url)
{
    setText(&Values::ollamaBaseURL, "ollamaBaseURL", url, &AppSettings::ollamaBaseURLChanged);
}

void AppSettings::setLocalOpenAIBaseURL(const QString& url)
{
    setText(&Values::localOpenAIBaseURL, "localOpenAIBaseURL", url, &AppSettings::localOpenAIBaseURLChanged);
}

void AppSettings::setTelemetryOptedIn(bool optedIn)
{
    setFlag(&Values::telemetryOptedIn, "telemetryOptedIn", optedIn, &AppSettings::telemetryOptedInChanged);
}

void AppSettings::setHasCompletedOnboarding(bool completed)
{
    setFlag(&Values::hasCompletedOnboarding, "hasCompletedOnboarding", completed,
            &AppSettings::hasCompletedOnboardingChanged);
}

void AppSettings::setSubscribeToBetaUpdates(bool subscribe)
{
    setFlag(&Values::subscribeToBetaUpdates, "subscribeToBetaUpdates", subscribe,
            &AppSettings::subscribeToBetaUpdatesChanged);
}

void AppSettings::setMaskPersonalDetails(bool mask)
{
    setFlag(&Values::maskPersonalDetails, "maskPersonalDetails", mask, &AppSettings::maskPersonalDetailsChanged);
}

void AppSettings::setUserDisplayName(const QString& name)
{
    setText(&Values::userDisplayName, "userDisplayName", name, &AppSettings::userDisplayNameChanged);
}

void AppSettings::setUserPrimaryEmail(const QString& email)
{
    setText(&Values::userPrimaryEmail, "userPrimaryEmail", email, &AppSettings::userPrimaryEmailChanged);
}

void AppSettings::setGlobalHotkeyEnabled(bool enabled)
{
    setFlag(&Values::globalHotkeyEnabled, "globalHotkeyEnabled", enabled, &AppSettings::globalHotkeyEnabledChanged);
}

void AppSettings::setPrewarmReplyWindow(bool prewarm)
{
    setFlag(&Values::prewarmReplyWindow, "prewarmReplyWindow", prewarm, &AppSettings::prewarmReplyWindowChanged);
}

void AppSettings::setDefaultReplyActionOverride(const std::optional<QString>& action)
{
    const bool didChange = exchange(&Values::defaultReplyActionOverride, action);
    // No override is stored as a missing key, so that load() reads it back as none and not as some
    // text.
    if (action)
        m_defaults.setString(QStringLiteral("defaultReplyActionOverride"), *action);
    else
        m_defaults.remove(QStringLiteral("defaultReplyActionOverride"));
    if (didChange)
        Q_EMIT defaultReplyActionOverrideChanged();
}

void AppSettings::setCompletionsByProvider(const CompletionCounts& counts)
{
    const bool didChange = exchange(&Values::completionsByProvider, counts);
    QVariantMap stored;
    // The cast gives each variant the LongLong type that wholeNumber() accepts when the map is
    // loaded again.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        stored.insert(it.key(), static_cast<qlonglong>(it.value()));
    m_defaults.setMap(QStringLiteral("completionsByProvider"), stored);
    if (didChange)
        Q_EMIT completionsByProviderChanged();
}

void AppSettings::setClaudeUpgradeTipDismissed(bool dismissed)
{
    setFlag(&Values::claudeUpgradeTipDismissed, "claudeUpgradeTipDismissed", dismissed,
            &AppSettings::claudeUpgradeTipDismissedChanged);
}

void AppSettings::setHasShownInsertHint(bool shown)
{
    setFlag(&Values::hasShownInsertHint, "hasShownInsertHint", shown, &AppSettings::hasShownInsertHintChanged);
}

void AppSettings::setHasShownMenubarHint(bool shown)
{
    setFlag(&Values::hasShownMenubarHint, "hasShownMenubarHint", shown, &AppSettings::hasShownMenubarHintChanged);
}

void AppSettings::setHasSeenMyStyleDefaultNote(bool seen)
{
    setFlag(&Values::hasSeenMyStyleDefaultNote, "hasSeenMyStyleDefaultNote", seen,
            &AppSettings::hasSeenMyStyleDefaultNoteChanged);
}

void AppSettings::setPanelSimpleMode(const std::optional<bool>& simple)
{
    // There are three states: simple, not simple and undecided. Undecided removes the key, because
    // a stored false would come back from load() as a decision.
    const bool didChange = exchange(&Values::panelSimpleMode, simple);
    if (simple)
        m_defaults.setBool(QStringLiteral("panel.simpleMode"), *simple);
    else
        m_defaults.remove(QStringLiteral("panel.simpleMode"));
    if (didChange)
        Q_EMIT panelSimpleModeChanged();
}

void AppSettings::setPanelGraduationOffered(bool offered)
{
    setFlag(&Values::panelGraduationOffered, "panel.graduationOffered", offered,
            &AppSettings::panelGraduationOfferedChanged);
}

void AppSettings::setCalendarEventsFolder(const QString& folder)
{
    setText(&Values::calendarEventsFolder, "calendarEventsFolder", folder, &AppSettings::calendarEventsFolderChanged);
}

void AppSettings::setCalendarRemindersFolder(const QString& folder)
{
    setText(&Values::calendarRemindersFolder, "calendarRemindersFolder", folder,
            &AppSettings::calendarRemindersFolderChanged);
}

QString AppSettings::model(AIProviderKind provider) const
{
    // The lock is held through the lookup because the iterator points into the shared map. An
    // override wins whatever its text; only a missing one leads to the default model.
    std::lock_guard lock(m_lock);
    const auto it = m_values.modelOverrides.constFind(provider);
    return it != m_values.modelOverrides.constEnd() ? *it : defaultModel(provider);
}

ModelOverrides AppSettings::migratingRetiredModelOverrides(const ModelOverrides& overrides)
{
    ModelOverrides out = overrides;
    // Walks the input while changing the copy, so the inserts cannot disturb the iteration. For
    // gemini, "gemini-pro" becomes "gemini-2.5-pro"; a name without a matching row is kept.
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        for (const RetiredModel& retired : retiredModels) {
            if (retired.provider == it.key() && it.value() == QLatin1String(retired.retired)) {
                out.insert(it.key(), QString::fromLatin1(retired.replacement));
                break;
            }
        }
    }
    return out;
}

void AppSettings::recordLaunchBuild(const QString& build)
{
    if (build.isEmpty())
        return;
    // Only the store changes. m_previousRunBuild keeps what load() read, so decisions in this run
    // still refer to the build that ran before.
    m_defaults.setString(QStringLiteral("lastRunBuild"), build);
}

void AppSettings::recordCompletion(AIProviderKind provider)
{
    CompletionCounts counts = completionsByProvider();
    // A provider without an entry starts at 0, so its first completion gives 1. The setter then
    // writes the whole map and emits the signal.
    counts[rawValue(provider)] += 1;
    setCompletionsByProvider(counts);
}

qint64 AppSettings::completionCount(AIProviderKind provider) const
{
    std::lock_guard lock(m_lock);
    // Counts are keyed by raw value, as in the store; a provider with no completions gives 0.
    return m_values.completionsByProvider.value(rawValue(provider), 0);
}

void AppSettings::setTelemetryRecorder(TelemetryRecorder recorder)
{
    // This member is not covered by m_lock, and the queued call in setActiveProvider() reads it on
    // this object's thread, so install the recorder from that thread.
    m_telemetry = std::move(recorder);
}

TelemetryEvent TelemetryEvent::providerChanged(AIProviderKind from, AIProviderKind to)
{
    // Both properties carry raw values: a switch from groq to claude gives "from" as "groq" and
    // "to" as "claude".
    return TelemetryEvent{QStringLiteral("provider.changed"),
                          QVariantMap{{QStringLiteral("from"), rawValue(from)}, {QStringLiteral("to"), rawValue(to)}}};
}

bool FirstRunDecisions::isUpgradeFromEarlierBuild(const std::optional<QString>& storedLastRunBuild)
{
    // No stored build means no earlier run is known, which is not an upgrade. Any stored text that
    // is not a number does count as one: "75" and "1.2" give true, "76" gives false. load()
    // negates the result when it decides on the simple panel at launch.
    if (!storedLastRunBuild)
        return false;
    // A whole decimal integer: an optional sign, then ASCII digits only, in 64 bits.
    const QString& text = *storedLastRunBuild;
    qsizetype digitsFrom = 0;
    if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')))
        digitsFrom = 1;
    // Nothing is left to parse in an empty text or a lone sign.
    if (digitsFrom >= text.size())
        return true;
    // Checked by hand because toLongLong() ignores surrounding whitespace, so " 80 " would
    // otherwise pass as a number.
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return true;
    }
    bool ok = false;
    const qint64 build = text.toLongLong(&ok, 10);
    // With the form already checked, this fails only for numbers beyond 64 bits, which are treated
    // like any other unreadable build.
    if (!ok)
        return true;
    return build < firstBuildWithSimplePanel;
}

} // namespace quorvane
