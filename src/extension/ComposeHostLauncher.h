#pragma once

// Makes sure the assistant is there to do what the sidebar asked: starts it quietly when a
// freshly filed request needs it and no instance runs from the containing installation,
// and opens it in the foreground for the sidebar's open button. While a launch is under
// way the request reads openingHost; when the assistant cannot be found or does not start,
// hostLaunchFailed is recorded.
//
// The containing application is the assistant's executable at one fixed place relative to
// the plug-in's own file (<prefix>/lib/quorvane-mailhost/plugins/<plug-in> gives
// <prefix>/bin/quorvane), never one found through PATH, the environment or the working
// directory, and only when the identity mark beside it names "ai.quorvane.app".
//
// Every call returns at once on the main thread; whether an instance already runs is asked
// of the bus, and a launch's failure arrives later, both on the main thread.

#include "composebridge/ComposeActions.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class SharedDefaults;
class Workspace;

class ComposeHostLauncher {
public:
    static inline const QString bundleIdentifier = QStringLiteral("ai.quorvane.app");
    // The assistant's start option under which it raises no window and takes no focus.
    static inline const QString backgroundOption = QStringLiteral("--background");
    // The identity mark beside the executable: its first line is the bundle identifier.
    static inline const QString identityMarkSuffix = QStringLiteral(".identity");

    struct Environment {
        std::shared_ptr<SharedDefaults> defaults;
        std::shared_ptr<Workspace> workspace;
        // The containing application's executable, symbolic links resolved; nothing when
        // there is none.
        std::function<std::optional<QString>()> containingApplication;
        // The executable a process runs, symbolic links resolved (default: /proc/<pid>/exe).
        std::function<std::optional<QString>(qint64 pid)> executableOfProcess;
    };

    explicit ComposeHostLauncher(Environment environment);

    // The assistant that belongs with the plug-in file at `pluginFile`: three folders up,
    // then bin/quorvane, resolved, an executable file with its identity mark.
    static std::optional<QString> containingApplication(const QString& pluginFile);
    // The file this code was loaded from (the plug-in's module, or the program itself).
    static QString ownFile();
    static std::optional<QString> executableOfProcess(qint64 pid);

    // After a press or a retry: a queued request launches the assistant in the background
    // unless an instance runs from the containing executable; any other status passes.
    ComposeActionStatusEnvelope launchContainingAppIfNeeded(const ComposeActionStatusEnvelope& status) const;
    // Marks the request openingHost and starts the assistant (activated for the open button).
    ComposeActionStatusEnvelope openContainingApp(const ComposeActionStatusEnvelope& status, bool activate) const;

private:
    std::shared_ptr<const Environment> m_environment;
};

} // namespace quorvane
