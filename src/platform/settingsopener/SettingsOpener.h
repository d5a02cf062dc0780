#pragma once

// Opens the system's settings links: a privacy pane named by its link, or any other link
// with the desktop's handler. On Linux the two privacy records the application needs, the
// mail program's automation consent and its accessibility trust, are the mail host's
// settings, so their links open the mail host's settings window on that pane (starting the
// mail host when it is not running). A settings link of a pane this desktop does not have,
// and any link no program here opens, is refused with its reason in the log: nothing of the
// kind is ever handed to the desktop's open tool.

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvane {

class Workspace;

class SettingsOpener {
public:
    SettingsOpener() = default;
    SettingsOpener(const SettingsOpener&) = delete;
    SettingsOpener& operator=(const SettingsOpener&) = delete;
    virtual ~SettingsOpener();

    // Opens the link; false when nothing could open it. Main thread; a privacy pane's answer
    // arrives through the event loop, so a mail program that hangs delays only the pane.
    virtual QCoro::Task<bool> open(QUrl url) = 0;
    // Hands the text to the desktop's open tool without waiting; a tool that cannot be
    // started is ignored.
    virtual void startOpenTool(const QString& text) = 0;

    // The process's opener: the desktop's unless replaced.
    static std::shared_ptr<SettingsOpener> shared();
    // Replaces it (tests install a recording one); nullptr restores the desktop's.
    static void setShared(std::shared_ptr<SettingsOpener> opener);

    // The scheme of the system's settings links, and the mail host's pane for a privacy
    // anchor of such a link ("Privacy_Automation" → "automation"); nothing for the anchors
    // this desktop has no pane for.
    static inline const QString settingsScheme = QStringLiteral("x-apple.systempreferences");
    static std::optional<QString> mailHostPane(const QUrl& url);
};

class DesktopSettingsOpener final : public SettingsOpener {
public:
    struct Options {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Finds and starts the mail host; nothing: the desktop's (LinuxWorkspace on `bus`).
        std::shared_ptr<Workspace> workspace;
        // Hands a link to the desktop's open tool without waiting; false when it could not
        // be started. Nothing: xdg-open.
        std::function<bool(const QString& link)> openTool;
        // How long a mail host started for its settings may take to appear on the bus.
        std::chrono::milliseconds mailHostStartBudget{std::chrono::seconds(15)};
    };

    DesktopSettingsOpener();
    explicit DesktopSettingsOpener(Options options);
    ~DesktopSettingsOpener() override;

    // A privacy link of a pane this desktop has: true at once, the pane shows (or the log
    // says why not) once the mail host has answered. Main thread.
    QCoro::Task<bool> open(QUrl url) override;
    void startOpenTool(const QString& text) override;

    // Whether the desktop's open tool is given the link: web pages, mail addresses and files.
    static bool desktopOpens(const QUrl& url);
    // Whether answers of the mail host (or its start) are still awaited.
    bool awaitingMailHost() const;

private:
    bool openLink(const QUrl& url);
    void showMailHostPane(const QString& pane, bool startWhenNotRunning);
    void startMailHostThenShow(const QString& pane);
    // Whether a settings link names a pane of this desktop; the log says so when not.
    std::optional<QString> paneOrRefuse(const QUrl& url);
    bool handToOpenTool(const QUrl& url, const QString& text);

    Options m_options;
    // The context of the answers still awaited: they end with the opener.
    std::unique_ptr<QObject> m_pending;
};

// Remembers what it was asked to open; `accept` decides each link's answer (none: false).
class RecordingSettingsOpener final : public SettingsOpener {
public:
    QCoro::Task<bool> open(QUrl url) override;
    void startOpenTool(const QString& text) override;

    void setAccept(std::function<bool(const QUrl&)> accept);
    QList<QUrl> opened() const;
    QStringList toolTexts() const;

private:
    mutable std::mutex m_mutex;
    std::function<bool(const QUrl&)> m_accept;
    QList<QUrl> m_opened;
    QStringList m_toolTexts;
};

} // namespace quorvane
