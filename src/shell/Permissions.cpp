#include "shell/Permissions.h"

#include "platform/consent/AutomationConsent.h"
#include "platform/settingsopener/SettingsOpener.h"
#include "shell/RelaunchHandoff.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <mutex>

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

void Permissions::setMailProbe(MailProbe probe)
{
    std::lock_guard lock(probeLock);
    probeSlot() = std::move(probe);
}

void Permissions::openSettingsPane(const QString& modernAnchor, const QString& legacyAnchor)
{
    const std::shared_ptr<SettingsOpener> opener = SettingsOpener::shared();
    const QString modernText = modernPanePrefix + modernAnchor;
    const QUrl modern(modernText, QUrl::StrictMode);
    if (modern.isValid() && opener->open(modern))
        return;
    const QUrl legacy(legacyPanePrefix + legacyAnchor, QUrl::StrictMode);
    if (legacy.isValid() && opener->open(legacy))
        return;
    opener->startOpenTool(modernText);
}

void Permissions::resetAccessibilityTCC()
{
    AutomationConsent::shared()->resetDecisions(AutomationConsent::Service::accessibility);
}

void Permissions::resetAutomationTCC()
{
    AutomationConsent::shared()->resetDecisions(AutomationConsent::Service::automation);
}

Permissions::RelaunchSteps Permissions::RelaunchSteps::system()
{
    RelaunchSteps steps;
    steps.startDetached = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    steps.schedule = [](std::chrono::milliseconds delay, std::function<void()> step) {
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(step));
    };
    steps.terminate = [] { QCoreApplication::quit(); };
    return steps;
}

void Permissions::relaunch()
{
    relaunch(RelaunchSteps::system());
}

void Permissions::relaunch(const RelaunchSteps& steps)
{
    // A failure to start the new instance is not reported: this one quits regardless.
    steps.startDetached(QCoreApplication::applicationFilePath(),
                        RelaunchHandoff::arguments(QCoreApplication::applicationPid()));
    steps.schedule(relaunchQuitDelay, steps.terminate);
}

} // namespace quorvane
