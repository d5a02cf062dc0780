#pragma once

// The software updater: it checks the maker's signed feed for a newer build, downloads an
// offered archive into the user's download folder and proves it is the maker's. It never
// runs, unpacks or installs anything.
//
// Its two switches (automatic checks, automatic downloads) live here, kept by the updater
// itself, so that the settings window can bind to them directly. Main thread.

#include "platform/updater/UpdateFeed.h"
#include "platform/updater/UpdaterError.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace quorvane {

class Updater;

// Which kind of check a cycle was.
enum class UpdateCheckKind {
    // Asked by the user (the menu command, the settings button).
    userInitiated,
    // Run by the schedule.
    background,
};

// What the updater asks its owner, and what it reports to it. Main thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // The channels that may be offered besides the feed's default channel.
    virtual QSet<QString> allowedChannels(const Updater& updater) = 0;
    // The feed's address; nothing for the configured one.
    virtual std::optional<QString> feedURLString(const Updater& updater) = 0;
    // A check (and, in the background, its download) ended; nothing on success.
    virtual void didFinishUpdateCycle(const Updater& updater, UpdateCheckKind kind,
                                      const std::optional<UpdaterError>& error) = 0;
};

class Updater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
    Q_PROPERTY(bool automaticallyDownloadsUpdates READ automaticallyDownloadsUpdates WRITE setAutomaticallyDownloadsUpdates NOTIFY automaticallyDownloadsUpdatesChanged)

public:
    // Bytes received so far and the archive's stated length.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    using QObject::QObject;

    // The delegate must outlive the updater (or be cleared first).
    void setDelegate(UpdaterDelegate* delegate) { m_delegate = delegate; }
    UpdaterDelegate* delegate() const { return m_delegate; }

    // Starts the schedule. Throws UpdaterError when the updater cannot work in this build
    // (no valid signing key or feed address). Calling it again is harmless.
    virtual void start() = 0;

    // One check of the feed; the item to offer, or UpdaterError (code 1001 when nothing is
    // newer). Reports the cycle's end to the delegate.
    virtual QCoro::Task<UpdateItem> checkForUpdates(UpdateCheckKind kind) = 0;

    // Downloads and verifies `item`'s archive; the path of the verified file, or
    // UpdaterError (nothing is left behind then). A failure is reported to the delegate as
    // the end of a user-initiated cycle.
    virtual QCoro::Task<QString> downloadUpdate(UpdateItem item, Progress progress = {}) = 0;

    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;

Q_SIGNALS:
    void automaticallyChecksForUpdatesChanged();
    void automaticallyDownloadsUpdatesChanged();

protected:
    // The delegate's answers, with the defaults when there is none.
    QSet<QString> askAllowedChannels() const { return m_delegate ? m_delegate->allowedChannels(*this) : QSet<QString>{}; }
    std::optional<QString> askFeedURLString() const
    {
        return m_delegate ? m_delegate->feedURLString(*this) : std::nullopt;
    }
    void reportCycle(UpdateCheckKind kind, const std::optional<UpdaterError>& error) const
    {
        if (m_delegate)
            m_delegate->didFinishUpdateCycle(*this, kind, error);
    }

private:
    UpdaterDelegate* m_delegate = nullptr;
};

// The updater's switches and last check in the user defaults.
namespace UpdaterKeys {
inline const QString automaticChecks = QStringLiteral("updater.automaticChecks");
inline const QString automaticDownloads = QStringLiteral("updater.automaticDownloads");
// Seconds since 1970 (UTC) of the last check that began.
inline const QString lastCheck = QStringLiteral("updater.lastCheck");
} // namespace UpdaterKeys

} // namespace quorvane
