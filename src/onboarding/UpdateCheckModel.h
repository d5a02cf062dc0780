#pragma once

// The user-initiated update check as its window shows it: checking, up to date, an update
// available (version, build, release notes; Download or Later), downloading (bytes done of
// the total), verified (the file, Show in folder) or failed (the reason, as plain text).
// Every text the window shows is chosen here. Main thread.

#include "platform/updater/UpdateFeed.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class FileRevealer;
class Updater;

class UpdateCheckModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString state READ stateName NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString releaseNotesUrl READ releaseNotesUrl NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    Q_PROPERTY(QString filePath READ filePath NOTIFY changed)

public:
    // notOffered: this build carries no update key or feed; a property of the build, not a failure.
    enum class State { idle, checking, upToDate, available, downloading, verified, failed, notOffered };

    // `updater` is asked for on each check, so the updater is made only when used.
    // `openUrl` opens a release-notes page (by default in the desktop's browser).
    UpdateCheckModel(std::function<Updater&()> updater, FileRevealer& revealer,
                     std::function<void(const QUrl&)> openUrl = {}, QObject* parent = nullptr);
    ~UpdateCheckModel() override;

    State state() const { return m_state; }
    QString stateName() const;
    QString title() const;
    QString message() const;
    QString releaseNotesUrl() const;
    double progress() const;
    QString progressText() const;
    QString filePath() const { return m_filePath; }
    const std::optional<UpdateItem>& offer() const { return m_offer; }

    // Starts a check, unless one or a download is under way.
    Q_INVOKABLE void checkNow();
    // Downloads and verifies the offered update.
    Q_INVOKABLE void download();
    // Puts the offer aside and closes the window.
    Q_INVOKABLE void later();
    Q_INVOKABLE void showInFolder();
    Q_INVOKABLE void openReleaseNotes();
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();
    void progressChanged();
    // The window should close (it is only hidden).
    void closeRequested();

private:
    // The model outlives neither its check nor its download: they look at `alive` first.
    using Alive = std::weak_ptr<const bool>;
    static QCoro::Task<> runCheck(UpdateCheckModel* self, Alive alive, std::function<Updater&()> updater);
    static QCoro::Task<> runDownload(UpdateCheckModel* self, Alive alive, Updater* updater, UpdateItem item);
    void setState(State state);
    void fail(const QString& reason);

    std::function<Updater&()> m_updater;
    FileRevealer& m_revealer;
    std::function<void(const QUrl&)> m_openUrl;
    State m_state = State::idle;
    std::optional<UpdateItem> m_offer;
    qint64 m_done = 0;
    qint64 m_total = 0;
    QString m_filePath;
    QString m_failure;
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace quorvane
