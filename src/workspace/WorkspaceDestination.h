#pragma once

// The workspace's eight destinations, in sidebar order, and their raw names ("today", ...),
// label ids ("workspace.nav.<raw>") and symbols. A raw name parses exactly: another letter
// case, a shortened name or anything else names no destination.

#include <QString>
#include <QVariantMap>

#include <array>
#include <optional>

namespace quorvane {

enum class WorkspaceDestination { today, voice, waitingOn, memory, myActions, inboxCleanup, scratchpad, activity };

inline constexpr std::array<WorkspaceDestination, 8> allWorkspaceDestinations{
    WorkspaceDestination::today,     WorkspaceDestination::voice,        WorkspaceDestination::waitingOn,
    WorkspaceDestination::memory,    WorkspaceDestination::myActions,    WorkspaceDestination::inboxCleanup,
    WorkspaceDestination::scratchpad, WorkspaceDestination::activity};

inline constexpr WorkspaceDestination defaultWorkspaceDestination = WorkspaceDestination::today;

QString workspaceDestinationRaw(WorkspaceDestination destination);
std::optional<WorkspaceDestination> parseWorkspaceDestination(const QString& raw);
// "workspace.nav.<raw>".
QString workspaceDestinationLabelId(WorkspaceDestination destination);
// The symbol name the shared symbol map draws.
QString workspaceDestinationSymbol(WorkspaceDestination destination);
// The page file under the workspace's QML folder: "<Raw with a capital>Page.qml".
QString workspaceDestinationPageFile(WorkspaceDestination destination);

// The destination a focus request names: the raw name under the "section" key of its user
// information, when that is a string that parses. Anything else names none.
std::optional<WorkspaceDestination> workspaceDestinationFromUserInfo(const QVariantMap& userInfo);

} // namespace quorvane
