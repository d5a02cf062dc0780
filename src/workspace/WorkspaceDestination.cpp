/*
 * Keeps one constant table that ties a destination to its raw name and symbol, and searches it in
 * both directions. Label ids and page file names are built from the raw name, so changing a raw
 * name here also changes which text and which QML file are looked up. Focus requests go through
 * the same exact parse as raw names.
 */
#include "workspace/WorkspaceDestination.h"

#include "shell/WindowNotifications.h"

namespace quorvane {

namespace {

struct Row {
    WorkspaceDestination destination;
    const char* raw;
    const char* symbol;
};

// A destination added to the enum needs a row here; without one it would take the name and symbol
// of today, and its own raw name would not parse.
constexpr Row rows[] = {
    {WorkspaceDestination::today, "today", "sun.max"},
    {WorkspaceDestination::voice, "voice", "waveform.and.person.filled"},
    {WorkspaceDestination::waitingOn, "waitingOn", "clock.arrow.circlepath"},
    {WorkspaceDestination::memory, "memory", "brain.head.profile"},
    {WorkspaceDestination::myActions, "myActions", "bolt.square"},
    {WorkspaceDestination::inboxCleanup, "inboxCleanup", "tray.2"},
    {WorkspaceDestination::scratchpad, "scratchpad", "square.and.pencil"},
    {WorkspaceDestination::activity, "activity", "checkmark.shield"},
};

const Row& rowOf(WorkspaceDestination destination)
{
    for (const Row& row : rows) {
        if (row.destination == destination)
            return row;
    }
    // Reached only by a value that has no row.
    return rows[0];
}

} // namespace

QString workspaceDestinationRaw(WorkspaceDestination destination)
{
    return QString::fromLatin1(rowOf(destination).raw);
}

std::optional<WorkspaceDestination> parseWorkspaceDestination(const QString& raw)
{
    for (const Row& row : rows) {
        if (raw == QLatin1String(row.raw))
            return row.destination;
    }
    return std::nullopt;
}

QString workspaceDestinationLabelId(WorkspaceDestination destination)
{
    return QStringLiteral("workspace.nav.") + workspaceDestinationRaw(destination);
}

QString workspaceDestinationSymbol(WorkspaceDestination destination)
{
    return QString::fromLatin1(rowOf(destination).symbol);
}

QString workspaceDestinationPageFile(WorkspaceDestination destination)
{
    QString name = workspaceDestinationRaw(destination);
    // Only the first letter changes, so waitingOn becomes WaitingOnPage.qml; the indexing relies
    // on no raw name being empty.
    name[0] = name[0].toUpper();
    return name + QStringLiteral("Page.qml");
}

std::optional<WorkspaceDestination> workspaceDestinationFromUserInfo(const QVariantMap& userInfo)
{
    const QVariant section = userInfo.value(notifications::workspaceSectionKey);
    // Only a string counts: a number that happens to convert names nothing.
    if (section.typeId() != QMetaType::QString)
        return std::nullopt;
    return parseWorkspaceDestination(section.toString());
}

} // namespace quorvane
