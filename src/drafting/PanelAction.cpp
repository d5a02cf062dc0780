/*
 * Maps the panel's enums to their stored raw values, translation keys and translated texts, and
 * builds the failure event. Writing goes through a switch per enum; reading back searches the
 * matching array in the header and compares each entry's raw value, so both directions share one
 * spelling. The texts are looked up from the keys on every call and nothing is cached here.
 */
#include "drafting/PanelAction.h"

#include "foundation/Localization.h"

namespace quorvane {

namespace {

// Relies on the array being complete: an enumerator left out of it would still be written by
// rawValue() but not read back. Unknown text, or text in another case, gives nothing.
template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(QStringView text, const std::array<Enum, N>& all)
{
    for (Enum value : all)
        if (rawValue(value) == text)
            return value;
    return std::nullopt;
}

} // namespace

// With no default case, a compiler's switch warning can point at an enumerator that has no value
// yet. The return after the switch serves only a value outside the enum, such as one cast from an
// integer.
QString rawValue(PanelAction action)
{
    switch (action) {
    case PanelAction::reply: return QStringLiteral("reply");
    case PanelAction::replyStyled: return QStringLiteral("replyStyled");
    case PanelAction::summarize: return QStringLiteral("summarize");
    case PanelAction::extractActions: return QStringLiteral("extractActions");
    case PanelAction::translate: return QStringLiteral("translate");
    case PanelAction::improveDraft: return QStringLiteral("improveDraft");
    case PanelAction::freeform: return QStringLiteral("freeform");
    }
    return {};
}

QString rawValue(PanelTone tone)
{
    switch (tone) {
    case PanelTone::auto_: return QStringLiteral("auto");
    case PanelTone::direct: return QStringLiteral("direct");
    case PanelTone::warm: return QStringLiteral("warm");
    case PanelTone::apologetic: return QStringLiteral("apologetic");
    case PanelTone::pushback: return QStringLiteral("pushback");
    case PanelTone::decline: return QStringLiteral("decline");
    }
    return {};
}

QString rawValue(PanelLength length)
{
    switch (length) {
    case PanelLength::auto_: return QStringLiteral("auto");
    case PanelLength::short_: return QStringLiteral("short");
    case PanelLength::medium: return QStringLiteral("medium");
    case PanelLength::long_: return QStringLiteral("long");
    }
    return {};
}

std::optional<PanelAction> panelActionFromRawValue(QStringView text)
{
    return fromRaw(text, allPanelActions);
}

std::optional<PanelTone> panelToneFromRawValue(QStringView text)
{
    return fromRaw(text, allPanelTones);
}

std::optional<PanelLength> panelLengthFromRawValue(QStringView text)
{
    return fromRaw(text, allPanelLengths);
}

// The keys do not follow the raw values: extractActions has "panel.pill_actions" and improveDraft
// "panel.pill_improve". Building a key from the raw value would miss those translations.
const char* labelKey(PanelAction action)
{
    switch (action) {
    case PanelAction::reply: return "panel.pill_reply";
    case PanelAction::replyStyled: return "panel.pill_reply_styled";
    case PanelAction::summarize: return "panel.pill_summarize";
    case PanelAction::extractActions: return "panel.pill_actions";
    case PanelAction::translate: return "panel.pill_translate";
    case PanelAction::improveDraft: return "panel.pill_improve";
    case PanelAction::freeform: return "panel.pill_freeform";
    }
    return "";
}

const char* labelKey(PanelTone tone)
{
    switch (tone) {
    case PanelTone::auto_: return "panel.tone_auto";
    case PanelTone::direct: return "panel.tone_direct";
    case PanelTone::warm: return "panel.tone_warm";
    case PanelTone::apologetic: return "panel.tone_apologetic";
    case PanelTone::pushback: return "panel.tone_pushback";
    case PanelTone::decline: return "panel.tone_decline";
    }
    return "";
}

const char* labelKey(PanelLength length)
{
    switch (length) {
    case PanelLength::auto_: return "panel.length_auto";
    case PanelLength::short_: return "panel.length_short";
    case PanelLength::medium: return "panel.length_medium";
    case PanelLength::long_: return "panel.length_long";
    }
    return "";
}

QString label(PanelAction action)
{
    return tr(labelKey(action));
}

QString label(PanelTone tone)
{
    return tr(labelKey(tone));
}

QString label(PanelLength length)
{
    return tr(labelKey(length));
}

// Because of the default case, a newly added action has no explanation until it gets a case here,
// and no switch warning tells of it.
std::optional<const char*> whyKey(PanelAction action)
{
    switch (action) {
    case PanelAction::reply: return "panel.why_reply";
    case PanelAction::replyStyled: return "panel.why_reply_styled";
    default: return std::nullopt;
    }
}

std::optional<QString> why(PanelAction action)
{
    if (const auto key = whyKey(action))
        return tr(*key);
    return std::nullopt;
}

// Only teachVoice has a key in the panel's own group; the other two use keys of other groups, so a
// change to those translations shows on these buttons too.
const char* buttonTitleKey(PanelErrorRecovery recovery)
{
    switch (recovery) {
    case PanelErrorRecovery::copyResult: return "action.copy";
    case PanelErrorRecovery::openProviderSettings: return "onb.ai_setup_cta";
    case PanelErrorRecovery::teachVoice: return "panel.my_style_teach_button";
    }
    return "";
}

QString buttonTitle(PanelErrorRecovery recovery)
{
    return tr(buttonTitleKey(recovery));
}

// The defaulted comparison includes the id, so two events made by separate calls are not equal.
PanelProviderFailureEvent PanelProviderFailureEvent::make(AIProviderKind provider)
{
    return {QUuid::createUuid(), provider};
}

} // namespace quorvane
