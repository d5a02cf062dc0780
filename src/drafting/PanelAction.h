#pragma once

// The floating panel's vocabulary: what a user can run on the selected message, the tone
// and length of a generated reply, the one recovery button beside an error, and the event
// of a failed provider call. Raw values equal the case names and are stored (settings,
// notifications), so they never change; parsing them is exact and case-sensitive.

#include "providers/ProviderFailure.h"
#include "settings/AIProviderKind.h"

#include <QString>
#include <QStringView>
#include <QUuid>

#include <array>
#include <optional>

namespace quorvane {

// Declaration order is the order of the pills; the free-form action has no pill.
enum class PanelAction { reply, replyStyled, summarize, extractActions, translate, improveDraft, freeform };

inline constexpr std::array<PanelAction, 7> allPanelActions = {
    PanelAction::reply,     PanelAction::replyStyled,  PanelAction::summarize, PanelAction::extractActions,
    PanelAction::translate, PanelAction::improveDraft, PanelAction::freeform,
};

// The raw values "auto", "short" and "long" are C++ keywords: the cases carry a trailing
// underscore, their raw values do not.
enum class PanelTone { auto_, direct, warm, apologetic, pushback, decline };

inline constexpr std::array<PanelTone, 6> allPanelTones = {
    PanelTone::auto_, PanelTone::direct, PanelTone::warm, PanelTone::apologetic, PanelTone::pushback, PanelTone::decline,
};

enum class PanelLength { auto_, short_, medium, long_ };

inline constexpr std::array<PanelLength, 4> allPanelLengths = {
    PanelLength::auto_, PanelLength::short_, PanelLength::medium, PanelLength::long_};

enum class PanelErrorRecovery { copyResult, openProviderSettings, teachVoice };

QString rawValue(PanelAction action);
QString rawValue(PanelTone tone);
QString rawValue(PanelLength length);
std::optional<PanelAction> panelActionFromRawValue(QStringView text);
std::optional<PanelTone> panelToneFromRawValue(QStringView text);
std::optional<PanelLength> panelLengthFromRawValue(QStringView text);

// Translation ids and the texts they give.
const char* labelKey(PanelAction action);
const char* labelKey(PanelTone tone);
const char* labelKey(PanelLength length);
QString label(PanelAction action);
QString label(PanelTone tone);
QString label(PanelLength length);
// Only the two reply actions explain themselves; the others have no explanation at all.
std::optional<const char*> whyKey(PanelAction action);
std::optional<QString> why(PanelAction action);
const char* buttonTitleKey(PanelErrorRecovery recovery);
QString buttonTitle(PanelErrorRecovery recovery);

// One failed provider call. Each event has its own id, so two failures of one provider are
// two distinct values and an observer of the latest event sees both.
struct PanelProviderFailureEvent {
    QUuid id;
    AIProviderKind provider = AIProviderKind::apple;

    static PanelProviderFailureEvent make(AIProviderKind provider);
    bool operator==(const PanelProviderFailureEvent&) const = default;
};

// The provider's last request failed, and how; kept until a request succeeds again, so that
// the footer does not say "Ready" meanwhile.
struct PanelProviderTrouble {
    AIProviderKind provider = AIProviderKind::apple;
    ProviderFailure failure;
    bool operator==(const PanelProviderTrouble&) const = default;
};

} // namespace quorvane
