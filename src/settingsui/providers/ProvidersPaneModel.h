#pragma once

// The providers group of the settings window: the nine provider cards, the active provider,
// the switch-off banner, the cloud keys being edited and the status line of each kind.
// QML holds layout and bindings only; everything it shows is read here.
//
// Keys never leave this object except to the keyring (through one lane per kind, off the
// main thread) and to the key test. They are dropped when the group disappears and loaded
// again when it appears; nothing of the group is stored, and nothing of it is logged.
// Lives on the main thread.

#include "foundation/NotificationCenter.h"
#include "providers/ProviderKeyValidation.h"
#include "settings/AIProviderKind.h"
#include "settingsui/providers/KeyringLanes.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvane {

class AppSettings;
class LocalProviderReadinessStore;
class ProviderCardModel;
class RemoteConfig;

class ProvidersPaneModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> cards READ cardObjects CONSTANT)
    Q_PROPERTY(QString activeProvider READ activeProviderRaw WRITE setActiveProviderRaw NOTIFY activeProviderChanged)
    Q_PROPERTY(QString expanded READ expandedRaw NOTIFY expandedChanged)
    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerReason READ bannerReason NOTIFY bannerChanged)

public:
    struct Status {
        QString text;
        bool ok = false;
        bool operator==(const Status&) const = default;
    };

    // What the group reaches outside the settings and the readiness store.
    struct Environment {
        // The provider a key test talks to; empty: the router's.
        ProviderKeyValidation::ProviderSource providerSource;
        // The clipboard's plain text; nothing when it holds none.
        std::function<std::optional<QString>()> clipboardText;
        // Opens an address with the desktop's handler.
        std::function<void(const QUrl&)> openURL;
        // Runs `work` on the main thread after `delay`, unless `context` is gone by then.
        std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)> schedule;
        // Where focus requests arrive; null: the default centre.
        NotificationCenter* center = nullptr;

        static Environment system();
    };

    // How long a focus request waits before it opens its card.
    static constexpr std::chrono::milliseconds focusDelay{200};
    // How long a local server's address must stay unchanged before it is checked.
    static constexpr std::chrono::milliseconds addressSettleDelay{500};

    // What a card's header says of its key: none stored; stored (read back from the
    // keyring) but not proven; its last test failed; proven by a test and unchanged since.
    enum class KeyState { none, stored, testFailed, connected };

    // `remoteConfig` may be null (no switch-off document). All three must outlive the model.
    ProvidersPaneModel(AppSettings& settings, RemoteConfig* remoteConfig, LocalProviderReadinessStore& readiness,
                       Environment environment = Environment::system(), QObject* parent = nullptr);
    ~ProvidersPaneModel() override;

    // The group came into view: loads every key (off the main thread), then refreshes the
    // three local kinds' readiness, unforced.
    Q_INVOKABLE void appeared();
    // The group left the view (the window hid): the loaded and typed keys are dropped.
    Q_INVOKABLE void disappeared();
    bool isShown() const { return m_shown; }

    ProviderCardModel* card(AIProviderKind kind) const;
    QList<QObject*> cardObjects() const;

    AIProviderKind activeProvider() const;
    QString activeProviderRaw() const;
    void setActiveProviderRaw(const QString& kind);
    void makeActive(AIProviderKind kind);

    std::optional<AIProviderKind> expanded() const { return m_expanded; }
    QString expandedRaw() const;
    // Opens the card, or closes it when it is the one opened.
    void toggle(AIProviderKind kind);
    bool isExpanded(AIProviderKind kind) const;

    bool bannerVisible() const { return m_bannerReason.has_value(); }
    QString bannerReason() const { return m_bannerReason.value_or(QString()); }

    // The key text of the kind ("" when none), as loaded or typed.
    QString key(AIProviderKind kind) const { return m_keys.value(kind); }
    // Whether the kind's load has answered since the group appeared.
    bool isKeyLoaded(AIProviderKind kind) const { return m_loaded.contains(kind); }
    void setKey(AIProviderKind kind, const QString& text);
    // What the keyring holds for the kind as last read (after a load, or read back after a
    // write); nothing before the load.
    std::optional<QString> storedKey(AIProviderKind kind) const;
    KeyState keyState(AIProviderKind kind) const;
    // Save (and Return in the field) only once the stored key has been read.
    bool canSave(AIProviderKind kind) const;
    // The clipboard's text, trimmed, into the key field; saves nothing.
    void paste(AIProviderKind kind);

    std::optional<Status> status(AIProviderKind kind) const;
    bool isBusy(AIProviderKind kind) const { return m_busy.contains(kind); }
    bool isSaving(AIProviderKind kind) const { return m_pendingSaves.value(kind) > 0; }
    bool isRemoving(AIProviderKind kind) const { return m_pendingRemoves.value(kind) > 0; }

    // The three key actions. Each queues its keyring step on the kind's lane and writes its
    // status line when the keyring (and, for the test, the provider) has answered.
    void saveKey(AIProviderKind kind);
    void testKey(AIProviderKind kind);
    void removeKey(AIProviderKind kind);

    // The model field: the override when there is one (even empty), else the default.
    QString modelText(AIProviderKind kind) const;
    void setModelText(AIProviderKind kind, const QString& text);

    void openKeyPage(AIProviderKind kind);
    // A forced readiness probe of a local kind.
    void refresh(AIProviderKind kind);
    // A local server's address changed: a forced probe once it has stayed unchanged for
    // addressSettleDelay (the newest edit wins).
    void addressEdited(AIProviderKind kind);

    AppSettings& settings() const { return m_settings; }
    LocalProviderReadinessStore& readiness() const { return m_readiness; }

Q_SIGNALS:
    void activeProviderChanged();
    void expandedChanged();
    void bannerChanged();
    // A focus request opened the card: the view scrolls it to the top.
    void scrollToCardRequested(const QString& kind);
    // The last of the keys that this appearance loaded has answered.
    void keysLoaded();

private:
    void setExpanded(std::optional<AIProviderKind> kind);
    void setStatus(AIProviderKind kind, Status status);
    void updateBanner();
    void onActiveProviderChanged();
    void cardChanged(AIProviderKind kind);
    void allCardsChanged();
    void refreshUnforced(AIProviderKind kind);

    QCoro::Task<> load(AIProviderKind kind, int appearance);
    QCoro::Task<> save(AIProviderKind kind, QString trimmed, int action);
    QCoro::Task<> test(AIProviderKind kind, QString trimmed, int actionsBefore);
    QCoro::Task<> remove(AIProviderKind kind, int action);
    // Whether a completion may still write the key text of `kind`: the group is shown in the
    // same appearance, and no later save or remove of the kind started.
    bool mayWriteKeyBack(AIProviderKind kind, int appearance, int action) const;

    AppSettings& m_settings;
    RemoteConfig* m_remoteConfig;
    LocalProviderReadinessStore& m_readiness;
    Environment m_environment;
    KeyringLanes m_lanes;
    NotificationObserver m_focusObserver;
    QList<ProviderCardModel*> m_cards;

    QMap<AIProviderKind, QString> m_keys;
    // What the keyring was last seen to hold, per kind.
    QMap<AIProviderKind, QString> m_stored;
    // Kinds whose last test failed, until their key changes.
    QSet<AIProviderKind> m_failedTests;
    QMap<AIProviderKind, int> m_addressEdits;
    QMap<AIProviderKind, Status> m_status;
    QSet<AIProviderKind> m_busy;
    std::optional<AIProviderKind> m_expanded;
    std::optional<QString> m_bannerReason;

    bool m_shown = false;
    int m_appearance = 0;
    QSet<AIProviderKind> m_loaded;
    // Kinds the user typed into since the group appeared: a late load must not replace them.
    QSet<AIProviderKind> m_edited;
    int m_loadsPending = 0;
    // Per kind, the number of saves and removes started so far.
    QMap<AIProviderKind, int> m_keyActions;
    QMap<AIProviderKind, int> m_pendingSaves;
    QMap<AIProviderKind, int> m_pendingRemoves;
};

// One card of the group, as its QML reads it. Every property notifies through changed().
class ProviderCardModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString kind READ kindRaw CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(bool cloud READ isCloud CONSTANT)
    Q_PROPERTY(bool free READ isFree CONSTANT)
    Q_PROPERTY(QString pickerLabel READ pickerLabel NOTIFY changed)
    Q_PROPERTY(QColor brandColor READ brandColor CONSTANT)
    Q_PROPERTY(QString signInHint READ signInHint NOTIFY changed)
    Q_PROPERTY(QString privacyNote READ privacyNote NOTIFY changed)
    Q_PROPERTY(QString privacySymbol READ privacySymbol CONSTANT)
    Q_PROPERTY(QString privacyTone READ privacyTone CONSTANT)
    Q_PROPERTY(bool active READ isActive NOTIFY changed)
    Q_PROPERTY(bool expanded READ isExpanded NOTIFY changed)
    Q_PROPERTY(QString keyText READ keyText WRITE setKeyText NOTIFY changed)
    Q_PROPERTY(bool keyLoaded READ isKeyLoaded NOTIFY changed)
    Q_PROPERTY(bool connected READ isConnected NOTIFY changed)
    Q_PROPERTY(QString keyState READ keyState NOTIFY changed)
    Q_PROPERTY(QString keyStateLabel READ keyStateLabel NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QString preview READ preview NOTIFY changed)
    Q_PROPERTY(QString warning READ warning NOTIFY changed)
    Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool statusOk READ statusOk NOTIFY changed)
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    Q_PROPERTY(bool saving READ isSaving NOTIFY changed)
    Q_PROPERTY(bool removing READ isRemoving NOTIFY changed)
    Q_PROPERTY(bool canTest READ canTest NOTIFY changed)
    Q_PROPERTY(QString modelText READ modelText WRITE setModelText NOTIFY changed)
    Q_PROPERTY(QString defaultModelLabel READ defaultModelLabel CONSTANT)
    Q_PROPERTY(QString baseURL READ baseURL WRITE setBaseURL NOTIFY changed)
    Q_PROPERTY(QString readinessState READ readinessState NOTIFY changed)
    Q_PROPERTY(QString readinessLabel READ readinessLabel NOTIFY changed)
    Q_PROPERTY(QString readinessDetail READ readinessDetail NOTIFY changed)

public:
    ProviderCardModel(ProvidersPaneModel& pane, AIProviderKind kind);

    AIProviderKind kind() const { return m_kind; }
    QString kindRaw() const;
    QString displayName() const;
    bool isCloud() const;
    bool isFree() const;
    // The picker's entry: the display name, with the free suffix for a free kind.
    QString pickerLabel() const;
    QColor brandColor() const;
    QString signInHint() const;
    QString privacyNote() const;
    // "checkmark.shield", "lock.shield.fill" or "info.circle".
    QString privacySymbol() const;
    // "blue", "green" or "orange".
    QString privacyTone() const;

    bool isActive() const;
    bool isExpanded() const;
    QString keyText() const;
    void setKeyText(const QString& text);
    bool isKeyLoaded() const;
    // Only a stored key that passed a test and has not changed since.
    bool isConnected() const;
    // "none", "stored", "testFailed" or "connected", and the header's words for it.
    QString keyState() const;
    QString keyStateLabel() const;
    bool canSave() const;
    // The stored key, masked; "" when there is none.
    QString preview() const;
    QString warning() const;
    bool hasStatus() const;
    QString statusText() const;
    bool statusOk() const;
    bool isBusy() const;
    bool isSaving() const;
    bool isRemoving() const;
    // Cloud kinds: loaded, not busy and a key typed (blanks count). The local server: loaded
    // and not busy. Ollama: always (its test may be pressed again while one runs).
    bool canTest() const;
    QString modelText() const;
    void setModelText(const QString& text);
    QString defaultModelLabel() const;
    // The server address of ollama and localopenai, as stored; "" for other kinds.
    QString baseURL() const;
    void setBaseURL(const QString& text);
    // "setupNeeded", "unavailable", "checking" or "ready".
    QString readinessState() const;
    QString readinessLabel() const;
    QString readinessDetail() const;

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void makeActive();
    Q_INVOKABLE void save();
    Q_INVOKABLE void test();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void paste();
    Q_INVOKABLE void openKeyPage();
    // A forced readiness probe (refresh button, Return in a URL or model field).
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void changed();

private:
    ProvidersPaneModel& m_pane;
    AIProviderKind m_kind;
};

// The kinds with a free tier: the local ones, groq and gemini.
bool isFreeProvider(AIProviderKind kind);

} // namespace quorvane
