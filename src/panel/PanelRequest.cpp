/*
 * Drives the request side of the panel: the text box with its placeholder and dictation, the
 * action pills, the tone, length and translation choices, the unsubscribe row and the guidance
 * notes. Most getters read the view model afresh, so refresh mainly has to emit changed; the pills
 * and the unsubscribe match are cached and replaced when their source differs. User actions go the
 * other way, as calls into the model, whose change signals bring the new state back through
 * refresh. Links, alerts, settings panes and the voice manager come from an injected environment,
 * and some of these fall back to a shared instance when none is given.
 */
#include "panel/PanelRequest.h"

#include "drafting/PanelViewModel.h"
#include "drafting/ProviderKeyPresence.h"
#include "drafting/TranslationTargets.h"
#include "foundation/Localization.h"
#include "drafting/PanelModelSupport.h"
#include "panel/PanelView.h"
#include "panel/VoiceInputManager.h"
#include "shell/AlertPresenter.h"
#include "shell/Permissions.h"
#include "settings/AppSettings.h"
#include "style/StyleIndexerStatus.h"

#include <QPointer>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quorvane {

namespace {

// The names are plain ASCII, which is why callers may convert them with fromLatin1. A value
// outside the enum gives an empty name.
const char* symbolOf(PanelAction action)
{
    switch (action) {
    case PanelAction::reply: return "arrowshape.turn.up.left";
    case PanelAction::replyStyled: return "person.crop.square";
    case PanelAction::summarize: return "text.alignleft";
    case PanelAction::extractActions: return "checklist";
    case PanelAction::translate: return "character.bubble";
    case PanelAction::improveDraft: return "wand.and.stars";
    case PanelAction::freeform: return "plus";
    }
    return "";
}

// The longest dictation, in seconds.
constexpr double dictationLimitSeconds = 60;

// This platform names the shortcut modifier Ctrl.
QString shortcutName(int digit) { return QStringLiteral("Ctrl+%1").arg(digit); }

} // namespace

PanelRequest::PanelRequest(PanelView& view, PanelViewModel& model, PanelRequestEnvironment environment,
                           QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_vm(model)
    , m_env(std::move(environment))
{
    PanelView::refreshOnEveryModelChange(m_vm, this);
    connect(&m_view, &PanelView::layoutChanged, this, &PanelRequest::refresh);
    connect(&m_vm, &PanelViewModel::pinnedMessageChanged, this, &PanelRequest::messageChanged);
    connect(&m_vm, &PanelViewModel::liveMessageChanged, this, &PanelRequest::messageChanged);
    if (m_env.indexerStatus) {
        connect(m_env.indexerStatus, &StyleIndexerStatus::isRunningChanged, this, &PanelRequest::refresh);
        // Progress ticks emit changed directly: they move only the progress text, so the pills
        // need not be worked out again for each one.
        connect(m_env.indexerStatus, &StyleIndexerStatus::progressCurrentChanged, this, &PanelRequest::changed);
        connect(m_env.indexerStatus, &StyleIndexerStatus::progressTotalChanged, this, &PanelRequest::changed);
        // Learning committed (or its results were cleared): the voice row and a stale "teach
        // your voice" error follow what is learned now.
        connect(m_env.indexerStatus, &StyleIndexerStatus::versionChanged, this,
                [this] { m_vm.refreshVoiceForSelection(); });
    }
    if (m_env.keyPresence)
        connect(m_env.keyPresence, &ProviderKeyPresence::changed, this, &PanelRequest::refresh);
    // The signals connected above report later changes only, so the pills and the message already
    // there are read once here.
    m_pills = pillStates(m_vm);
    messageChanged();
}

void PanelRequest::refresh()
{
    QVariantList pills = pillStates(m_vm);
    // The pills have their own signal, so a model change that leaves each of them as it was does
    // not announce a new list to the view.
    if (pills != m_pills) {
        m_pills = std::move(pills);
        Q_EMIT pillsChanged();
    }
    // Sent even when the pills are equal, because the other getters read the model live and keep
    // no old value to compare with.
    Q_EMIT changed();
}

// The request box.

QString PanelRequest::placeholder() const
{
    const PanelAction action = m_vm.currentAction();
    const bool replying = action == PanelAction::reply || action == PanelAction::replyStyled;
    // In the simple layout both reply actions share one prompt, so this test has to come before
    // the switch.
    if (m_view.usesSimpleLayout() && replying)
        return quorvane::tr("panel.placeholder_simple_reply");
    switch (action) {
    case PanelAction::reply:
    case PanelAction::replyStyled: return quorvane::tr("panel.placeholder_reply");
    case PanelAction::summarize: return quorvane::tr("panel.placeholder_summarize");
    case PanelAction::extractActions: return quorvane::tr("panel.placeholder_actions");
    case PanelAction::translate: return quorvane::tr("panel.placeholder_translate");
    case PanelAction::improveDraft: return quorvane::tr("panel.placeholder_improve");
    case PanelAction::freeform: return quorvane::tr("panel.placeholder_freeform");
    }
    return {};
}

bool PanelRequest::hasRecentCues() const { return !m_vm.recentCues().isEmpty(); }

bool PanelRequest::composerReturn(bool shiftHeld) { return m_vm.handleComposerReturn(shiftHeld); }

void PanelRequest::chooseRecentCue(const QString& cue)
{
    m_vm.setInput(cue);
    // The permission concerns the current input, so it is given after the cue has become that
    // input.
    m_vm.setCurrentInputMayPersist(true);
}

VoiceInputManager& PanelRequest::voice() { return m_env.voice ? *m_env.voice : VoiceInputManager::shared(); }

bool PanelRequest::dictationUnderstood() const
{
    // The process's manager reads the default locale; it is not made just to be asked.
    const QLocale locale = m_env.voice ? m_env.voice->currentLocale() : QLocale();
    // Only the language counts, not the region: en_US and en_GB both pass, de_DE does not.
    return locale.language() == QLocale::English;
}

QString PanelRequest::dictationHelp() const
{
    return quorvane::tr(dictationUnderstood() ? "panel.dictate_help" : "panel.dictate_english_only");
}

void PanelRequest::toggleDictation()
{
    if (m_vm.dictating()) {
        // Also while authorization is still asked: the manager keeps the stop for then.
        voice().stopAndDeliver();
        m_vm.setDictating(false);
        return;
    }
    if (!dictationUnderstood()) {
        // English words from the recogniser would only garble a request in another language.
        m_vm.setLastError(quorvane::tr("panel.dictate_english_only"));
        return;
    }
    m_vm.setDictating(true);
    // Numbers this dictation. If number 1 is stopped and number 2 starts before the queued reset
    // of number 1 runs, that reset finds 2 here and leaves the dictating flag on.
    const quint64 generation = ++m_dictationGeneration;
    // The lambda captures nothing and takes all it needs as parameters, because parameters are
    // kept in the coroutine's frame, while the captures of this temporary lambda would be gone
    // after the first suspension.
    detach([](QPointer<PanelRequest> self, VoiceInputManager* manager, quint64 generation) -> QCoro::Task<> {
        std::optional<QString> text;
        std::optional<VoiceInputError> failure;
        try {
            QCoro::Task<QString> listening = manager->transcribeOneShot(dictationLimitSeconds);
            text = co_await std::move(listening);
        } catch (const VoiceInputFailure& error) {
            failure = error.error();
        } catch (const std::exception&) {
            // Any other exception becomes an ordinary voice error, so it reaches the user as a
            // message and the dictating flag is still reset below.
            failure = VoiceInputError::audioEngineFailed;
        }
        if (!self)
            co_return;
        // Either text or failure is set by now, since each catch fills failure; that is what makes
        // the dereference in the last branch valid. A cancelled dictation matches no branch and
        // stays silent.
        if (text) {
            self->mergeRecognised(*text);
        } else if (failure == VoiceInputError::permissionDenied) {
            self->presentMicPermissionAlert();
        } else if (failure != VoiceInputError::cancelled) {
            self->m_vm.setLastError(localizedDescription(*failure));
        }
        // Queued, so that it follows whatever the result set off; a later dictation that
        // started meanwhile keeps its button.
        if (self)
            QMetaObject::invokeMethod(self, [self, generation] {
                if (self && self->m_dictationGeneration == generation)
                    self->m_vm.setDictating(false);
            }, Qt::QueuedConnection);
    }(QPointer<PanelRequest>(this), &voice(), generation));
}

void PanelRequest::presentMicPermissionAlert()
{
    AlertSpec alert;
    alert.style = AlertSpec::Style::warning;
    alert.id = QStringLiteral("voice.alert_denied_title");
    alert.informativeText = quorvane::tr("voice.alert_denied_body");
    alert.buttons = {quorvane::tr("voice.alert_open_mic"), quorvane::tr("voice.alert_open_speech"),
                     quorvane::tr("alert.cancel")};
    alert.activates = true;
    const std::shared_ptr<AlertPresenter> presenter = m_env.alerts ? m_env.alerts : AlertPresenter::shared();
    // The result is an index into the buttons above: 0 opens the microphone pane, 1 the speech
    // pane, and cancel or any other value opens nothing.
    const int chosen = AlertPresenter::run(presenter, alert);
    auto open = [this](const QString& anchor) {
        if (m_env.openSettingsPane)
            m_env.openSettingsPane(anchor, anchor);
        else
            Permissions::openSettingsPane(anchor, anchor);
    };
    // This desktop has no such panes: the opener says so, and nothing more happens here.
    if (chosen == 0)
        open(QStringLiteral("Privacy_Microphone"));
    else if (chosen == 1)
        open(QStringLiteral("Privacy_SpeechRecognition"));
}

QString PanelRequest::mergedRequest(const QString& input, const QString& recognised)
{
    // Only the recognised part is trimmed; what the user typed is kept as it is. "Thank him" with
    // " and decline " becomes "Thank him and decline".
    const QString text = recognised.trimmed();
    if (text.isEmpty())
        return input;
    if (input.isEmpty())
        return text;
    return input + u' ' + text;
}

void PanelRequest::mergeRecognised(const QString& recognised)
{
    const QString merged = mergedRequest(m_vm.input(), recognised);
    // When nothing was heard the merge equals the input, and the model is not told of an edit that
    // did not happen.
    if (merged != m_vm.input())
        m_vm.setInput(merged);
}

// The unsubscribe row.

void PanelRequest::messageChanged()
{
    // A pinned message takes precedence over the live selection, so moving the selection does not
    // change the row while a message is pinned.
    const std::optional<MailMessageRef>& message = m_vm.pinnedMessage() ? m_vm.pinnedMessage() : m_vm.liveMessage();
    // The body is searched once per message, not on every redraw.
    const QString key = message ? message->id + u'\x1f' + QString::number(qHash(message->content)) : QString();
    // The key joins the id with a hash of the body, so a body that changes under the same id is
    // searched again. Without a message the key is empty, like the starting one, and the early
    // return then also needs that no match is left to clear.
    if (key == m_unsubscribeKey && (message.has_value() || !m_unsubscribe))
        return;
    m_unsubscribeKey = key;
    m_unsubscribe = message ? UnsubscribeHelper::detectFromBody(message->content) : std::nullopt;
    Q_EMIT changed();
}

void PanelRequest::openUnsubscribe()
{
    // A detected link must still pass this check before it is opened, and without an opener in the
    // environment the click does nothing.
    if (!m_unsubscribe || !UnsubscribeHelper::isSafeToOpen(m_unsubscribe->url) || !m_env.openLink)
        return;
    m_env.openLink(m_unsubscribe->url);
}

// The pills.

QVariantMap PanelRequest::pillState(const PanelViewModel& model, PanelAction action, int digit)
{
    // With nothing typed for it yet, the freeform pill has no request to run, so a click only
    // switches to it and puts the cursor in the box. Spaces alone count as nothing typed.
    const bool selectOnly = action == PanelAction::freeform && model.currentAction() != PanelAction::freeform &&
                            model.inputValue(PanelAction::freeform).trimmed().isEmpty();
    const std::optional<QString> reason = model.reasonDisabled(action, !selectOnly, false);
    const bool selectable = action == PanelAction::reply || action == PanelAction::replyStyled ||
                            action == PanelAction::summarize || action == PanelAction::extractActions ||
                            action == PanelAction::translate;
    // When the only obstacle is that no mail is selected, the pill stays clickable so that a click
    // can try again. The reason is a translated string, so the test compares it with the
    // translation of the same key; if the model reported this state through another key, the pill
    // would turn disabled instead.
    const bool recheck = selectable && !model.pinnedMessage() && !model.liveMessage() && reason &&
                         *reason == quorvane::tr("panel.disabled.select_email");
    const bool disabled = reason.has_value() && !recheck;
    const QString labelText = label(action);
    const std::optional<QString> whyText = why(action);

    // Recheck comes first because its reason is also set and would otherwise be shown as a plain
    // refusal. With an explanation the text has the form "label — why (Ctrl+1)", without one
    // "label — Ctrl+1".
    QString help;
    if (recheck)
        help = quorvane::tr("panel.selection_recheck_help");
    else if (disabled)
        help = *reason;
    else if (whyText)
        help = labelText + QStringLiteral(" — ") + *whyText + QStringLiteral(" (") + shortcutName(digit) + u')';
    else
        help = labelText + QStringLiteral(" — ") + shortcutName(digit);

    // Unlike the help text, the accessible hint gives the reason itself even for a recheck pill.
    QString hint;
    if (reason)
        hint = *reason;
    else if (whyText)
        hint = *whyText;
    else
        hint = trFormat("a11y.panel_action_shortcut_hint", digit);

    // refresh compares these maps whole, so whatever should make the pills signal a change has to
    // be an entry here.
    return {
        {QStringLiteral("action"), int(action)},
        {QStringLiteral("digit"), digit},
        {QStringLiteral("iconOnly"), action == PanelAction::freeform},
        {QStringLiteral("symbol"), QString::fromLatin1(symbolOf(action))},
        {QStringLiteral("label"), labelText},
        {QStringLiteral("selectOnly"), selectOnly},
        {QStringLiteral("reason"), reason.value_or(QString())},
        {QStringLiteral("recheck"), recheck},
        {QStringLiteral("disabled"), disabled},
        {QStringLiteral("selected"), model.currentAction() == action},
        {QStringLiteral("help"), help},
        {QStringLiteral("accessibleName"), trFormat("a11y.panel_pill_action", labelText)},
        {QStringLiteral("accessibleHint"), hint},
    };
}

QVariantList PanelRequest::pillStates(const PanelViewModel& model)
{
    QVariantList list;
    // Digits follow the order of allPanelActions from 1. clickPill and triggerShortcut rely on an
    // action's enum value being its index in that list: Ctrl+1 becomes clickPill(0), which
    // rebuilds the pill with digit 1. Reordering only the list or only the enum would break this.
    int digit = 1;
    for (PanelAction action : allPanelActions)
        list.append(pillState(model, action, digit++));
    return list;
}

void PanelRequest::clickPill(int actionValue)
{
    // The value comes from outside as a plain int, so it is checked before the cast to the enum.
    if (actionValue < 0 || actionValue >= int(allPanelActions.size()))
        return;
    const auto action = PanelAction(actionValue);
    // Read before the pick is noted, so the choice below rests on the state in which the pill was
    // clicked.
    const QVariantMap state = pillState(m_vm, action, actionValue + 1);
    m_vm.noteManualActionPick(action);
    if (state.value(QStringLiteral("reason")).toString().isEmpty() && state.value(QStringLiteral("selectOnly")).toBool()) {
        m_vm.selectAction(PanelAction::freeform);
        m_view.setInputFocused(true);
        return;
    }
    // Pills that carry a reason come here too, so a recheck click, or a shortcut for a disabled
    // pill, is answered by run.
    m_vm.run(action);
}

bool PanelRequest::triggerShortcut(int digit)
{
    // False tells the caller that the shortcut was not taken: the digit has no pill, or the simple
    // layout is in use. True says only that the digit was passed to a pill, not that a run began.
    if (digit < 1 || digit > int(allPanelActions.size()) || m_view.usesSimpleLayout())
        return false;
    clickPill(digit - 1);
    return true;
}

// The modifier row.

QString PanelRequest::modifierKind() const
{
    switch (m_vm.currentAction()) {
    case PanelAction::reply:
    case PanelAction::replyStyled:
    case PanelAction::improveDraft: return QStringLiteral("toneLength");
    case PanelAction::translate: return QStringLiteral("translate");
    // An empty kind means that the action has no modifier row.
    default: return {};
    }
}

QVariantList PanelRequest::toneItems()
{
    // A position in this list is what pickTone gets back, so both must use allPanelTones in the
    // same order; lengthItems and pickLength are paired in the same way.
    QVariantList list;
    for (PanelTone tone : allPanelTones)
        list.append(label(tone));
    return list;
}

QVariantList PanelRequest::lengthItems()
{
    QVariantList list;
    for (PanelLength length : allPanelLengths)
        list.append(label(length));
    return list;
}

QVariantList PanelRequest::translateItems()
{
    QVariantList list;
    const QLocale locale;
    for (const auto& option : TranslationTargets::options())
        list.append(localizedTranslationTarget(option.prompt, locale));
    return list;
}

QString PanelRequest::toneValue() const { return label(m_vm.tone()); }
QString PanelRequest::lengthValue() const { return label(m_vm.length()); }

QString PanelRequest::translateValue() const
{
    // The translation target has no field of its own: it is the request input. An empty input
    // shows the preferred target instead, without writing it to the model.
    const QString target = m_vm.input().isEmpty() ? TranslationTargets::preferredTranslationTarget() : m_vm.input();
    return localizedTranslationTarget(target, QLocale());
}

void PanelRequest::pickTone(int index)
{
    if (index >= 0 && index < int(allPanelTones.size()))
        m_vm.setTone(allPanelTones[size_t(index)]);
}

void PanelRequest::pickLength(int index)
{
    if (index >= 0 && index < int(allPanelLengths.size()))
        m_vm.setLength(allPanelLengths[size_t(index)]);
}

void PanelRequest::pickTranslateTarget(int index)
{
    const auto& options = TranslationTargets::options();
    // Writes the untranslated prompt, which translateValue later matches against the options to
    // find the name to show.
    if (index >= 0 && index < int(options.size()))
        m_vm.setInput(options[size_t(index)].prompt);
}

QString PanelRequest::localizedTranslationTarget(const QString& target, const QLocale& locale)
{
    for (const auto& option : TranslationTargets::options()) {
        // Case is ignored, so a target typed by hand in other capitals still finds its option.
        // Text that matches none is returned unchanged at the end.
        if (option.prompt.compare(target, Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray code = option.code.toLatin1();
        const QByteArray display = locale.name().toLatin1();
        icu::UnicodeString name;
        icu::Locale(code.constData()).getDisplayName(icu::Locale(display.constData()), name);
        // Without a usable name from ICU, the prompt is shown so that the entry is never blank for
        // lack of a translation.
        if (name.isBogus() || name.isEmpty())
            return option.prompt;
        // Both string types hold UTF-16, so the units can be copied as they are. The length is
        // passed because the ICU buffer need not end in a null, and the copy outlives the local
        // name.
        return QString(reinterpret_cast<const QChar*>(name.getBuffer()), name.length());
    }
    return target;
}

// Guidance rows.

std::optional<QString> PanelRequest::whyText() const
{
    const PanelAction action = m_vm.currentAction();
    if (action == PanelAction::replyStyled && m_vm.accountResolvedForSelection() && m_vm.voiceIndexedForSelection()) {
        // The named sentence needs both an account label and at least one sample; if either is
        // missing, the general one is used.
        if (m_vm.voiceAccountLabel() && m_vm.voiceSampleCount() > 0)
            return trFormat("panel.why_reply_styled_learned_named", *m_vm.voiceAccountLabel(),
                            QString::number(m_vm.voiceSampleCount()));
        return quorvane::tr("panel.why_reply_styled_learned");
    }
    return why(action);
}

QString PanelRequest::whySymbol() const { return QString::fromLatin1(symbolOf(m_vm.currentAction())); }

bool PanelRequest::showVoiceDependency() const
{
    // Waits until the account is resolved, so the row does not claim a missing voice while it is
    // still unknown whose voice is meant.
    return m_vm.currentAction() == PanelAction::replyStyled && m_vm.accountResolvedForSelection() &&
           !m_vm.voiceIndexedForSelection();
}

bool PanelRequest::voiceLearning() const { return m_env.indexerStatus && m_env.indexerStatus->isRunning(); }

QString PanelRequest::voiceDependencyMessage() const
{
    // Running learning is tested first, since it outranks whatever earlier learning found; the
    // other messages describe a finished or absent one.
    if (voiceLearning())
        return quorvane::tr("panel.my_style_learning_now");
    // Learning that ran and found too little for this account is not "never learned".
    if (m_vm.voiceLearnedAnywhere()) {
        if (m_vm.voiceAccountLabel())
            return trFormat("panel.my_style_too_few_named", *m_vm.voiceAccountLabel());
        return quorvane::tr("panel.my_style_too_few");
    }
    if (m_vm.voiceAccountLabel())
        return trFormat("panel.my_style_needs_voice_named", *m_vm.voiceAccountLabel());
    return quorvane::tr("panel.my_style_needs_voice");
}

QString PanelRequest::voiceDependencyProgress() const
{
    // voiceLearning also checks that the status object exists, so it must stay first: the calls
    // after it dereference that pointer. A total below 1 gives no text, which avoids a line such
    // as 0 of 0.
    if (!voiceLearning() || m_env.indexerStatus->progressTotal() < 1)
        return {};
    return trFormat("panel.my_style_learning_progress", m_env.indexerStatus->progressCurrent(),
                    m_env.indexerStatus->progressTotal());
}

void PanelRequest::teachVoice()
{
    if (m_env.reindex)
        m_env.reindex();
}

void PanelRequest::usePlainReply()
{
    // As in clickPill, the pick is noted before the action changes. run is not called here, so
    // this only switches the action.
    m_vm.noteManualActionPick(PanelAction::reply);
    m_vm.selectAction(PanelAction::reply);
}

bool PanelRequest::showSwapNote() const
{
    // Without settings there is no record of the note having been seen, and the model's flag alone
    // decides.
    return m_vm.showMyStyleDefaultNote() && !(m_env.settings && m_env.settings->hasSeenMyStyleDefaultNote());
}

void PanelRequest::dismissSwapNote()
{
    // The flag hides the note now; the setting, when there is one, keeps showSwapNote false even
    // if the model raises the flag again.
    m_vm.setShowMyStyleDefaultNote(false);
    if (m_env.settings)
        m_env.settings->setHasSeenMyStyleDefaultNote(true);
}

bool PanelRequest::showFreeformBack() const
{
    return m_vm.currentAction() == PanelAction::freeform && m_view.usesSimpleLayout();
}

QVariantMap PanelRequest::texts()
{
    QVariantMap map;
    // The view can read only the keys listed here, with dots turned into underscores, so a new
    // fixed text in the request area needs an entry.
    for (const char* key :
         {"panel.dictate_help", "panel.placeholder_recent", "panel.contextual_unsubscribe",
          "panel.contextual_unsubscribe_help", "panel.modifier_tone", "panel.modifier_length",
          "panel.modifier_translate_to", "panel.my_style_teach_button", "panel.my_style_use_plain_reply",
          "panel.my_style_default_note_title", "panel.my_style_default_note_body",
          "panel.my_style_default_note_got_it", "panel.freeform_context_excluded", "panel.pill_reply"})
        map.insert(QString::fromLatin1(key).replace(u'.', u'_'), quorvane::tr(key));
    return map;
}

} // namespace quorvane
