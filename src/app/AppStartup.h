#pragma once

// The assistant's start-up after the application object exists, as `main` runs it: the
// keyring choice, the process-wide services, the provider options of the command line,
// the environment, the delegate and its launch. The end-to-end tests start the assistant
// through this same path inside their own process.

#include "app/ProviderOptions.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace quorvane {

class AppDelegate;

class AppStartup {
public:
    AppStartup();
    ~AppStartup();
    AppStartup(const AppStartup&) = delete;
    AppStartup& operator=(const AppStartup&) = delete;

    // Starts the assistant with the program's `arguments` (its name first). Answers the exit
    // status when the program must end at once (a refused option), else nothing: the
    // delegate has launched and the event loop may run. `io` defaults to standard input, the
    // keyring and standard error.
    std::optional<int> start(const QStringList& arguments, std::optional<ProviderOptionsIO> io = std::nullopt);

    AppDelegate* delegate() const;

private:
    struct Running;
    std::unique_ptr<Running> m_running;
};

} // namespace quorvane
