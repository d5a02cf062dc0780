/*
 * Turns the scratchpad's buttons into calls on its ScratchpadModel, and the model's signals into
 * view state. One fixed action list feeds both the button rows and runAction, tied together by the
 * position in that list. Text, busy, error and undo changes are passed on as a single
 * stateChanged, while a change of the pending rewrite replaces the diff sheet, whose decision
 * comes back through applyDiff or keepDiff.
 */
#include "workspace/ScratchpadViewModel.h"

#include "foundation/Localization.h"
#include "platform/compose/MailHostCompose.h"
#include "workspace/ScratchpadDiffSheet.h"
#include "workspace/TemplateStore.h"

namespace quorvane {

// Order matters: rewriteActionCount cuts this list into the rewrite row and the compose row, so an
// entry added to the first part needs the count raised with it. The reply cues entry alone turns
// validation off, so its answer gets the sign-off strip and blank check of safeProviderBody
// instead.
const QList<ScratchpadAction>& ScratchpadViewModel::actions()
{
    // The instructions are sent to the model as they stand, in English.
    static const QList<ScratchpadAction> list{
        {"scratch.btn_improve", "wand.and.stars",
         QStringLiteral("Proofread and tighten this email body. Keep the user's voice. Fix grammar and clarity issues."),
         false, true},
        {"scratch.btn_restyle", "person.text.rectangle",
         QStringLiteral(
             "Rewrite to match the user's style as captured in their past emails. Preserve all factual content."),
         true, true},
        {"scratch.btn_concise", "scissors", QString::fromUtf16(u"Make this 30\u201350% shorter without losing meaning."),
         false, true},
        {"scratch.btn_formal", "graduationcap", QStringLiteral("Make the tone more formal and professional."), false,
         true},
        {"scratch.btn_friendly", "heart", QStringLiteral("Make the tone warmer and more conversational."), false, true},
        {"scratch.compose_reply_cues", "text.bubble",
         QStringLiteral("Treat the existing scratchpad text as bullet-point cues for an email reply. Compose a "
                        "complete reply matching the cues."),
         true, false},
        {"scratch.compose_translate", "character.bubble",
         QStringLiteral("Translate to English, preserving meaning and register."), false, true},
    };
    return list;
}

namespace {

// Takes the range from up to but not including to. The index stored is the position in the whole
// list, so a range of 5 to 7 yields indexes 5 and 6, not 0 and 1, and runAction can use them
// directly.
QVariantList actionRows(qsizetype from, qsizetype to)
{
    QVariantList rows;
    const QList<ScratchpadAction>& all = ScratchpadViewModel::actions();
    for (qsizetype i = from; i < to; ++i) {
        rows.append(QVariantMap{{QStringLiteral("index"), int(i)},
                                {QStringLiteral("label"), quorvane::tr(all[i].labelKey)},
                                {QStringLiteral("symbol"), QString::fromLatin1(all[i].symbol)}});
    }
    return rows;
}

} // namespace

ScratchpadViewModel::ScratchpadViewModel(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_model(new ScratchpadModel(m_env.model, this))
{
    if (!m_env.copyText) {
        // Held by shared_ptr because std::function needs a callable that can be copied; the copies
        // share one pasteboard. The text is set only if the clear succeeded.
        m_env.copyText = [pasteboard = std::make_shared<QtPasteboard>()](const QString& text) {
            return pasteboard->clear() && pasteboard->setString(text);
        };
    }
    // These signals have the same signature, so their member pointers fit one list.
    for (auto signal : {&ScratchpadModel::textChanged, &ScratchpadModel::busyChanged,
                        &ScratchpadModel::lastErrorChanged, &ScratchpadModel::canUndoChanged})
        connect(m_model, signal, this, &ScratchpadViewModel::stateChanged);
    // Connected on its own, because the sheet has to be rebuilt before the view hears of the
    // change.
    connect(m_model, &ScratchpadModel::pendingChanged, this, &ScratchpadViewModel::pendingChanged);
}

ScratchpadViewModel::ScratchpadViewModel(QObject* parent)
    : ScratchpadViewModel(Environment{}, parent)
{
}

ScratchpadViewModel::~ScratchpadViewModel() = default;

QObject* ScratchpadViewModel::modelObject() const
{
    return m_model;
}

// Null while no rewrite waits for a decision.
QObject* ScratchpadViewModel::diffSheetObject() const
{
    return m_sheet.data();
}

QVariantMap ScratchpadViewModel::texts()
{
    return {
        {QStringLiteral("title"), quorvane::tr("scratchpad.title")},
        {QStringLiteral("subtitle"), quorvane::tr("scratch.subtitle")},
        {QStringLiteral("undo"), quorvane::tr("action.revert")},
        {QStringLiteral("send"), quorvane::tr("scratch.send_to_compose")},
        {QStringLiteral("sendHelp"), quorvane::tr("scratch.send_to_compose_help")},
        {QStringLiteral("copy"), quorvane::tr("scratchpad.copy_back")},
        {QStringLiteral("placeholder"), quorvane::tr("scratchpad.placeholder")},
        {QStringLiteral("sectionRewrite"), quorvane::tr("scratch.section_rewrite")},
        {QStringLiteral("sectionCompose"), quorvane::tr("scratch.section_compose")},
        {QStringLiteral("sectionTemplates"), quorvane::tr("scratch.section_templates")},
        {QStringLiteral("stop"), quorvane::tr("panel.stop")},
        {QStringLiteral("editor"), quorvane::tr("scratch.editor_name")},
    };
}

QVariantList ScratchpadViewModel::rewriteActionRows()
{
    return actionRows(0, rewriteActionCount);
}

QVariantList ScratchpadViewModel::composeActionRows()
{
    return actionRows(rewriteActionCount, actions().size());
}

// Must pick the same store as useTemplate, or the ids in these rows would be looked up in another
// one.
QAbstractListModel* ScratchpadViewModel::templates() const
{
    return (m_env.templates ? *m_env.templates : TemplateStore::shared()).rows();
}

// Blank is judged on the trimmed text, as sendToCompose does, so a text of spaces alone cannot be
// sent.
bool ScratchpadViewModel::sendEnabled() const
{
    return !m_model->isBusy() && !m_model->text().trimmed().isEmpty();
}

QString ScratchpadViewModel::progressLabel() const
{
    // The generic label stands in when the model has no action name set.
    return m_model->busyAction().value_or(quorvane::tr("scratch.busy_generic"));
}

void ScratchpadViewModel::runAction(int index)
{
    // The model itself would let a new rewrite replace the running one; this check makes a press
    // during a rewrite or delivery do nothing instead.
    if (index < 0 || index >= actions().size() || m_model->isBusy())
        return;
    const ScratchpadAction& action = actions()[index];
    m_model->startRewrite(action.intent, action.useStyle, quorvane::tr(action.labelKey), action.validateRewrite);
}

void ScratchpadViewModel::useTemplate(const QString& id)
{
    const TemplateStore& store = m_env.templates ? *m_env.templates : TemplateStore::shared();
    // An id that does not parse becomes the null QUuid, and when the store finds no template the
    // text stays. The replaced text goes into the undo history.
    if (const std::optional<EmailTemplate> chosen = store.find(QUuid::fromString(id)))
        m_model->replaceText(chosen->body);
}

void ScratchpadViewModel::undo()
{
    m_model->undo();
}

void ScratchpadViewModel::send()
{
    if (sendEnabled())
        m_model->sendToCompose();
}

void ScratchpadViewModel::copy()
{
    // As it stands, blank lines and all; Send is the one that trims.
    (void)m_env.copyText(m_model->text());
}

void ScratchpadViewModel::stop()
{
    m_model->cancel();
}

void ScratchpadViewModel::applyDiff()
{
    // Clearing the pending rewrite fires pendingChanged, which also takes the sheet away; keepDiff
    // closes it by the same path.
    m_model->applyPending();
}

void ScratchpadViewModel::keepDiff()
{
    m_model->clearPending();
}

// Runs both when a rewrite arrives and when one is applied or dropped; in the second case no new
// sheet is made and the view is told of a null one.
void ScratchpadViewModel::pendingChanged()
{
    // One sheet per pending rewrite, its comparison made once as it opens.
    if (m_sheet)
        m_sheet->deleteLater();
    // The old sheet is only scheduled for deletion, since the view may still be bound to it until
    // diffSheetChanged below makes it read the new value.
    m_sheet = nullptr;
    if (const auto& pending = m_model->pendingDiff())
        m_sheet = new ScratchpadDiffSheet(pending->original, pending->revised, this);
    Q_EMIT diffSheetChanged();
}

} // namespace quorvane
