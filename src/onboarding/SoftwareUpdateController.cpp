/*
 * Creates the updater on demand and decides when it may start. start() checks that onboarding is
 * complete, then updater() builds the instance and installs this controller as its delegate before
 * it is started. The updater then calls back for channels and feed and to report finished cycles.
 * Errors from starting and from cycles end as log lines.
 */
#include "onboarding/SoftwareUpdateController.h"

#include "foundation/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/notifier/Notifier.h"
#include "platform/updater/FeedUpdater.h"
#include "settings/AppSettings.h"

#include <syslog.h>

#include <cstdio>
#include <mutex>
#include <utility>

namespace quorvane {

namespace {

const QString tag = QStringLiteral("[Updater] ");

// The plain system logging call: the line goes out as it is, without the product's prefix.
void systemLog(const QString& line)
{
    // openlog() must run once before the first syslog(). It may keep the name pointer rather than
    // a copy, which a string literal allows.
    static std::once_flag openOnce;
    std::call_once(openOnce, [] { openlog("quorvane", LOG_PID, LOG_USER); });
    const QByteArray bytes = line.toUtf8();
    // The line is passed as an argument, so a percent sign in it is not read as a format.
    syslog(LOG_INFO, "%s", bytes.constData());
    std::fprintf(stderr, "%s\n", bytes.constData());
}

} // namespace

// An empty log is replaced by systemLog, so m_log can be called without a check.
SoftwareUpdateController::SoftwareUpdateController(AppSettings& settings, UpdaterFactory makeUpdater, LogSink log,
                                                   QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_makeUpdater(std::move(makeUpdater))
    , m_log(log ? std::move(log) : LogSink(systemLog))
{
}

SoftwareUpdateController::~SoftwareUpdateController()
{
    // m_updater is destroyed after this body, so the delegate is cleared first; otherwise its
    // teardown could call into a half-destroyed controller.
    if (m_updater)
        m_updater->setDelegate(nullptr);
}

SoftwareUpdateController& SoftwareUpdateController::shared()
{
    static SoftwareUpdateController* const instance = new SoftwareUpdateController(AppSettings::shared(), [] {
        return std::make_unique<FeedUpdater>(FeedUpdater::Configuration::build(), DefaultsStore::shared(),
                                             defaultClock(), defaultNotifier());
    });
    return *instance;
}

Updater& SoftwareUpdateController::updater()
{
    // The factory must return an object, since the result is used unchecked.
    if (!m_updater) {
        m_updater = m_makeUpdater();
        m_updater->setDelegate(this);
    }
    return *m_updater;
}

void SoftwareUpdateController::start()
{
    // An early call is not remembered: start() has to be called again once onboarding is complete.
    if (!m_settings.hasCompletedOnboarding())
        return;
    try {
        updater().start();
    } catch (const UpdaterError& error) {
        // A build without an update key or feed cannot update at all: that is how it was
        // built, not a failure, and it is said once per run.
        if (error.errorDomain() == UpdaterError::domain && error.code() == UpdaterError::unavailable) {
            // exchange() returns the old value, so the first pass sees false and logs, and later
            // ones see true.
            if (!std::exchange(m_notOfferedLogged, true))
                m_log(tag + QStringLiteral("updates are not offered by this build"));
            return;
        }
        m_log(tag + QStringLiteral("updater.start() failed: ") + error.description());
    } catch (const std::exception& error) {
        m_log(tag + QStringLiteral("updater.start() failed: ") + QString::fromUtf8(error.what()));
    }
}

QSet<QString> SoftwareUpdateController::allowedChannels(const Updater&)
{
    return m_settings.subscribeToBetaUpdates() ? QSet<QString>{betaChannel} : QSet<QString>{};
}

std::optional<QString> SoftwareUpdateController::feedURLString(const Updater&)
{
    return std::nullopt;
}

void SoftwareUpdateController::didFinishUpdateCycle(const Updater&, UpdateCheckKind, const std::optional<UpdaterError>& error)
{
    // Finding no update is a normal end of a cycle and is not logged.
    if (!error || error->isNoUpdateFound())
        return;
    m_log(tag + QStringLiteral("update cycle finished with error: ") + error->fullDescription());
}

} // namespace quorvane
