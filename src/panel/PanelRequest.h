#pragma once

// What the panel's request sections decide: the request box (placeholder, Return, recent
// cues, dictated text, the unsubscribe row), the action pills with their shortcuts, the
// tone, length and translate-to menus, and the guidance rows under them. Every value is
// computed here from the model so QML only lays it out; none of it reads the keyring (the
// pills' gating answers from the key-presence cache). Main thread.

#include "drafting/PanelAction.h"
#include "drafting/UnsubscribeHelper.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <optional>

namespace quorvane {

class AppSettings;
class PanelView;
class PanelViewModel;
class ProviderKeyPresence;
class StyleIndexerStatus;
class VoiceInputManager;
class AlertPresenter;

struct PanelRequestEnvironment {
    // Holds whether the one-time default swap note was seen.
    AppSettings* settings = nullptr;
    // Opens a web page through the desktop's handler (never a shell).
    std::function<void(const QUrl&)> openLink;
    // The sent-mail indexer's progress; may be none.
    StyleIndexerStatus* indexerStatus = nullptr;
    // Starts learning the user's voice again; may be empty.
    std::function<void()> reindex;
    // Saved and deleted keys redraw the pills; may be none.
    ProviderKeyPresence* keyPresence = nullptr;
    // Dictation's service; none means the process's.
    VoiceInputManager* voice = nullptr;
    // Shows the microphone alert; none means the application's presenter.
    std::shared_ptr<AlertPresenter> alerts;
    // Opens a privacy pane (modern anchor, legacy anchor); none means the shell's opener.
    std::function<void(const QString&, const QString&)> openSettingsPane;
};

class PanelRequest : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
    Q_PROPERTY(bool hasRecentCues READ hasRecentCues NOTIFY changed)
    Q_PROPERTY(bool hasUnsubscribe READ hasUnsubscribe NOTIFY changed)
    Q_PROPERTY(QVariantList pills READ pills NOTIFY pillsChanged)
    Q_PROPERTY(QString modifierKind READ modifierKind NOTIFY changed)
    Q_PROPERTY(QVariantList toneItems READ toneItems CONSTANT)
    Q_PROPERTY(QVariantList lengthItems READ lengthItems CONSTANT)
    Q_PROPERTY(QVariantList translateItems READ translateItems CONSTANT)
    Q_PROPERTY(QString toneValue READ toneValue NOTIFY changed)
    Q_PROPERTY(QString lengthValue READ lengthValue NOTIFY changed)
    Q_PROPERTY(QString translateValue READ translateValue NOTIFY changed)
    Q_PROPERTY(QString whyText READ whyTextOrEmpty NOTIFY changed)
    Q_PROPERTY(QString whySymbol READ whySymbol NOTIFY changed)
    Q_PROPERTY(bool showVoiceDependency READ showVoiceDependency NOTIFY changed)
    Q_PROPERTY(QString voiceDependencyMessage READ voiceDependencyMessage NOTIFY changed)
    Q_PROPERTY(QString voiceDependencyProgress READ voiceDependencyProgress NOTIFY changed)
    Q_PROPERTY(bool voiceLearning READ voiceLearning NOTIFY changed)
    Q_PROPERTY(bool showSwapNote READ showSwapNote NOTIFY changed)
    Q_PROPERTY(bool showFreeformBack READ showFreeformBack NOTIFY changed)
    // The microphone button's hover text: what it does, or that it understands English only.
    Q_PROPERTY(QString dictationHelp READ dictationHelp NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    PanelRequest(PanelView& view, PanelViewModel& model, PanelRequestEnvironment environment,
                 QObject* parent = nullptr);

    // The request box.
    QString placeholder() const;
    bool hasRecentCues() const;
    // Return in the editor: true when the model took it (nothing is typed).
    Q_INVOKABLE bool composerReturn(bool shiftHeld);
    Q_INVOKABLE void chooseRecentCue(const QString& cue);
    // The microphone button: starts a dictation, or stops the running one (its text still
    // arrives and is merged). Returns at once; the recording runs elsewhere. Where the locale
    // is not English it only says that dictation understands English only.
    Q_INVOKABLE void toggleDictation();
    QString dictationHelp() const;
    // Refused microphone access: an alert offering the two privacy settings. Main thread.
    void presentMicPermissionAlert();
    // `input` with recognised text added: one space between, or the trimmed text alone.
    static QString mergedRequest(const QString& input, const QString& recognised);
    void mergeRecognised(const QString& recognised);

    // The unsubscribe row: searched once per shown message.
    bool hasUnsubscribe() const { return m_unsubscribe.has_value(); }
    std::optional<UnsubscribeAction> unsubscribe() const { return m_unsubscribe; }
    Q_INVOKABLE void openUnsubscribe();

    // The pills: {action, digit, iconOnly, symbol, label, selectOnly, reason, recheck,
    // disabled, selected, help, accessibleName, accessibleHint} in shortcut order. Evaluated
    // again on every change of the model; QML hears of it only when a pill changed, so a
    // keystroke does not rebuild the row.
    QVariantList pills() const { return m_pills; }
    static QVariantList pillStates(const PanelViewModel& model);
    static QVariantMap pillState(const PanelViewModel& model, PanelAction action, int digit);
    Q_INVOKABLE void clickPill(int action);
    // Ctrl+digit: true when a pill has that digit.
    Q_INVOKABLE bool triggerShortcut(int digit);

    // The modifier row: "toneLength", "translate" or "".
    QString modifierKind() const;
    static QVariantList toneItems();
    static QVariantList lengthItems();
    static QVariantList translateItems();
    QString toneValue() const;
    QString lengthValue() const;
    QString translateValue() const;
    Q_INVOKABLE void pickTone(int index);
    Q_INVOKABLE void pickLength(int index);
    Q_INVOKABLE void pickTranslateTarget(int index);
    // The display name of a translation target: the locale's name of the matching row's
    // language, else the target as typed.
    static QString localizedTranslationTarget(const QString& target, const QLocale& locale);

    // Guidance rows.
    std::optional<QString> whyText() const;
    QString whyTextOrEmpty() const { return whyText().value_or(QString()); }
    QString whySymbol() const;
    bool showVoiceDependency() const;
    QString voiceDependencyMessage() const;
    QString voiceDependencyProgress() const;
    bool voiceLearning() const;
    Q_INVOKABLE void teachVoice();
    Q_INVOKABLE void usePlainReply();
    bool showSwapNote() const;
    Q_INVOKABLE void dismissSwapNote();
    bool showFreeformBack() const;

    static QVariantMap texts();

Q_SIGNALS:
    void changed();
    void pillsChanged();

private Q_SLOTS:
    // Evaluates the pills again and tells the sections to redraw.
    void refresh();

private:
    void messageChanged();
    VoiceInputManager& voice();
    // Recognition exists for English only.
    bool dictationUnderstood() const;

    PanelView& m_view;
    PanelViewModel& m_vm;
    PanelRequestEnvironment m_env;
    QString m_unsubscribeKey;
    std::optional<UnsubscribeAction> m_unsubscribe;
    QVariantList m_pills;
    // Counts dictations, so that the end of an earlier one never resets a later one's button.
    quint64 m_dictationGeneration = 0;
};

} // namespace quorvane
