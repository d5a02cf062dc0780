#pragma once

// Opens the system's settings links: a privacy pane named by its link, or any other link
// with the desktop's handler. On Linux the two privacy records the application needs, the
// mail program's automation consent and its accessibility trust, are the mail host's
// settings, so their links open the mail host's settings window on that pane.

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvane {

class SettingsOpener {
public:
    SettingsOpener() = default;
    SettingsOpener(const SettingsOpener&) = delete;
    SettingsOpener& operator=(const SettingsOpener&) = delete;
    virtual ~SettingsOpener();

    // Opens the link; false when nothing could open it. Main thread; the answer arrives
    // through its event loop, so a mail program that hangs delays only the answer.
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
    explicit DesktopSettingsOpener(QDBusConnection bus = QDBusConnection::sessionBus());

    QCoro::Task<bool> open(QUrl url) override;
    void startOpenTool(const QString& text) override;

private:
    QDBusConnection m_bus;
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
