#pragma once

// The application's one contact with the software updater: it owns the updater (made on
// first use, never replaced), starts it only once onboarding is complete, answers the
// updater's questions (the beta channel on request, the configured feed) and logs failed
// update cycles. It keeps no state besides the updater. Main thread.
//
// Its two log lines carry the tag "[Updater]" in place of the product's usual prefix.

#include "platform/updater/Updater.h"

#include <QObject>

#include <functional>
#include <memory>

namespace quorvane {

class AppSettings;

class SoftwareUpdateController final : public QObject, public UpdaterDelegate {
    Q_OBJECT

public:
    using UpdaterFactory = std::function<std::unique_ptr<Updater>()>;
    using LogSink = std::function<void(const QString& line)>;

    static inline const QString betaChannel = QStringLiteral("beta");

    // `settings` must outlive the controller. `log` takes each whole line; by default it
    // goes to the system log and stderr as it is.
    SoftwareUpdateController(AppSettings& settings, UpdaterFactory makeUpdater, LogSink log = {},
                             QObject* parent = nullptr);
    ~SoftwareUpdateController() override;

    // The process's controller over AppSettings::shared(), with this build's updater (its
    // feed, key, the shared defaults, the system clock and the desktop notifier). Made on
    // first use, never released; making it makes no updater.
    static SoftwareUpdateController& shared();

    // The updater, made on first access (not started) with this controller as its delegate.
    Updater& updater();
    bool hasUpdater() const { return m_updater != nullptr; }

    // Starts the updater when onboarding is complete; before that it returns at once and
    // makes nothing. A failure is logged and otherwise ignored; a build that offers no
    // updates says so once per run. Never throws.
    void start();

    QSet<QString> allowedChannels(const Updater& updater) override;
    std::optional<QString> feedURLString(const Updater& updater) override;
    void didFinishUpdateCycle(const Updater& updater, UpdateCheckKind kind,
                              const std::optional<UpdaterError>& error) override;

private:
    AppSettings& m_settings;
    UpdaterFactory m_makeUpdater;
    LogSink m_log;
    std::unique_ptr<Updater> m_updater;
    bool m_notOfferedLogged = false;
};

} // namespace quorvane
