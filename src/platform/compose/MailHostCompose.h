#pragma once

// The compose-window services over the mail host (mailhost/README.md): its accessibility
// tree, its key API and the desktop clipboard.

#include "platform/compose/AxApi.h"
#include "platform/compose/KeyEvents.h"
#include "platform/compose/Pasteboard.h"

#include <QDBusConnection>

namespace quorvane {

class MailHostAxApi final : public AxApi {
public:
    explicit MailHostAxApi(QDBusConnection bus = QDBusConnection::sessionBus());

    std::optional<AxElement> mailApplication() override;
    bool mailIsFrontmost() override;
    void activateMail() override;
    std::optional<nlohmann::json> attribute(AxElement element, const QString& name) override;
    bool isSettable(AxElement element, const QString& name) override;
    bool setAttribute(AxElement element, const QString& name, const nlohmann::json& value) override;
    QStringList parameterizedAttributeNames(AxElement element) override;
    std::optional<nlohmann::json> parameterizedAttribute(AxElement element, const QString& name,
                                                         const nlohmann::json& parameter) override;

private:
    QDBusConnection m_bus;
};

class MailHostKeyEvents final : public KeyEvents {
public:
    explicit MailHostKeyEvents(QDBusConnection bus = QDBusConnection::sessionBus());
    bool post(int qtKey, int qtModifiers) override;

private:
    QDBusConnection m_bus;
};

// QClipboard, reached on the main thread (callers on other threads wait for it).
class QtPasteboard final : public Pasteboard {
public:
    QList<PasteboardItem> items() override;
    bool writeItems(const QList<PasteboardItem>& items) override;
    std::optional<QString> string() override;
};

} // namespace quorvane
