#include "shell/Permissions.h"

#include "platform/consent/AutomationConsent.h"
#include "platform/settingsopener/SettingsOpener.h"
#include "shell/RelaunchHandoff.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include <mutex>
#include <vector>

#include <csignal>
#include <spawn.h>
#include <unistd.h>

namespace quorvane {

namespace {

std::mutex probeLock;

Permissions::MailProbe& probeSlot()
{
    static Permissions::MailProbe probe;
    return probe;
}

Permissions::MailProbe currentProbe()
{
    std::lock_guard lock(probeLock);
    return probeSlot();
}

} // namespace

bool Permissions::ensureMailAutomation(bool prompt)
{
    const int status = AutomationConsent::shared()->determinePermission(prompt);
    if (status == AutomationConsent::granted)
        return true;
    if (status == AutomationConsent::denied || !prompt)
        return false;
    // The records could not say: address the mail program itself, which starts it and
    // lets it ask.
    const MailProbe probe = currentProbe();
    return probe && probe(probeBudget);
}

QCoro::Task<bool> Permissions::mailAutomationAllowed()
{
    // The layer is held for the whole wait, even if another is installed meanwhile.
    const std::shared_ptr<AutomationConsent> consent = AutomationConsent::shared();
    co_return co_await consent->determinePermissionAsync(false) == AutomationConsent::granted;
}

void Permissions::setMailProbe(MailProbe probe)
{
    std::lock_guard lock(probeLock);
    probeSlot() = std::move(probe);
}

namespace {

QCoro::Task<> openFirstPane(QString modernText, QString legacyText)
{
    const std::shared_ptr<SettingsOpener> opener = SettingsOpener::shared();
    const QUrl modern(modernText, QUrl::StrictMode);
    if (modern.isValid() && co_await opener->open(modern))
        co_return;
    const QUrl legacy(legacyText, QUrl::StrictMode);
    if (legacy.isValid() && co_await opener->open(legacy))
        co_return;
    opener->startOpenTool(modernText);
}

} // namespace

void Permissions::openSettingsPane(const QString& modernAnchor, const QString& legacyAnchor)
{
    // Runs on by itself; nothing waits for it.
    openFirstPane(modernPanePrefix + modernAnchor, legacyPanePrefix + legacyAnchor);
}

void Permissions::resetAccessibilityTCC()
{
    AutomationConsent::shared()->resetDecisions(AutomationConsent::Service::accessibility);
}

void Permissions::resetAccessibilityTCCInBackground()
{
    // Sent now, so it reaches the mail program before any later request of this process.
    [](std::shared_ptr<AutomationConsent> consent) -> QCoro::Task<> {
        co_await consent->resetDecisionsAsync(AutomationConsent::Service::accessibility);
    }(AutomationConsent::shared());
}

void Permissions::resetAutomationTCC()
{
    AutomationConsent::shared()->resetDecisions(AutomationConsent::Service::automation);
}

bool Permissions::startInThisSession(const QString& program, const QStringList& arguments)
{
    // posix_spawn rather than a detached QProcess, which starts a new session: the new
    // instance must keep this one's terminal (its log, and Ctrl+C in its process group).
    std::vector<QByteArray> words;
    words.reserve(size_t(arguments.size()) + 1);
    words.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Signals this process catches or ignores, and its blocked ones, start at their defaults.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGQUIT})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Standard input, output and error are kept; every other descriptor stays here.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return failed == 0;
}

Permissions::RelaunchSteps Permissions::RelaunchSteps::system()
{
    RelaunchSteps steps;
    steps.startDetached = [](const QString& program, const QStringList& arguments) {
        return startInThisSession(program, arguments);
    };
    steps.schedule = [](std::chrono::milliseconds delay, std::function<void()> step) {
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(step));
    };
    steps.terminate = [] { QCoreApplication::quit(); };
    return steps;
}

bool Permissions::relaunch()
{
    return relaunch(RelaunchSteps::system());
}

bool Permissions::relaunch(const RelaunchSteps& steps)
{
    if (!steps.startDetached(QCoreApplication::applicationFilePath(),
                             RelaunchHandoff::arguments(QCoreApplication::applicationPid())))
        return false;
    steps.schedule(relaunchQuitDelay, steps.terminate);
    return true;
}

} // namespace quorvane
