#include "platform/settingsopener/SettingsOpener.h"

#include "platform/MailHostBus.h"

#include <QDBusMessage>
#include <QDesktopServices>
#include <QProcess>

namespace quorvane {

namespace {

std::mutex sharedLock;

std::shared_ptr<SettingsOpener>& sharedSlot()
{
    static std::shared_ptr<SettingsOpener> slot;
    return slot;
}

} // namespace

SettingsOpener::~SettingsOpener() = default;

std::shared_ptr<SettingsOpener> SettingsOpener::shared()
{
    std::lock_guard lock(sharedLock);
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<DesktopSettingsOpener>();
    return slot;
}

void SettingsOpener::setShared(std::shared_ptr<SettingsOpener> opener)
{
    std::lock_guard lock(sharedLock);
    sharedSlot() = std::move(opener);
}

std::optional<QString> SettingsOpener::mailHostPane(const QUrl& url)
{
    if (url.scheme() != settingsScheme)
        return std::nullopt;
    // The anchor is everything after the '?'.
    const QString anchor = url.query(QUrl::FullyDecoded);
    if (anchor == QLatin1String("Privacy_Automation"))
        return QStringLiteral("automation");
    if (anchor == QLatin1String("Privacy_Accessibility"))
        return QStringLiteral("accessibility");
    return std::nullopt;
}

DesktopSettingsOpener::DesktopSettingsOpener(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

QCoro::Task<bool> DesktopSettingsOpener::open(QUrl url)
{
    if (!url.isValid())
        co_return false;
    if (url.scheme() == settingsScheme) {
        const std::optional<QString> pane = mailHostPane(url);
        if (!pane)
            co_return false; // no pane for it on this desktop
        // (Arguments are built before the await: GCC 12 mishandles braced lists inside one.)
        const QVariantList arguments{*pane};
        const QDBusMessage reply = co_await mailhostbus::callAsync(m_bus, mailhostbus::controlPath,
                                                                   mailhostbus::controlInterface,
                                                                   QStringLiteral("ShowSettings"), arguments,
                                                                   mailhostbus::quickAnswer);
        co_return reply.type() == QDBusMessage::ReplyMessage;
    }
    co_return QDesktopServices::openUrl(url);
}

void DesktopSettingsOpener::startOpenTool(const QString& text)
{
    QProcess::startDetached(QStringLiteral("xdg-open"), {text});
}

QCoro::Task<bool> RecordingSettingsOpener::open(QUrl url)
{
    std::lock_guard lock(m_mutex);
    m_opened.append(url);
    co_return m_accept && m_accept(url);
}

void RecordingSettingsOpener::startOpenTool(const QString& text)
{
    std::lock_guard lock(m_mutex);
    m_toolTexts.append(text);
}

void RecordingSettingsOpener::setAccept(std::function<bool(const QUrl&)> accept)
{
    std::lock_guard lock(m_mutex);
    m_accept = std::move(accept);
}

QList<QUrl> RecordingSettingsOpener::opened() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

QStringList RecordingSettingsOpener::toolTexts() const
{
    std::lock_guard lock(m_mutex);
    return m_toolTexts;
}

} // namespace quorvane
