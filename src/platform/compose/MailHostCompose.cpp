/*
 * Reads and drives the mail program's windows over D-Bus and gives typed access to the desktop
 * clipboard. Accessibility requests go out through axCall, and the reply is narrowed by answer or
 * jsonAnswer, so a failed call reaches the caller as an empty optional, false or an empty list
 * rather than as an error. Attribute values and parameters travel as JSON text inside D-Bus
 * strings. The bus classes keep no state besides their connection. The clipboard methods run their
 * bodies on the main thread and block the calling thread until the result is back.
 */
#include "platform/compose/MailHostCompose.h"

#include "foundation/MainThread.h"
#include "platform/MailHostBus.h"

#include <QClipboard>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QMimeData>

namespace quorvane {

using nlohmann::json;

json axElementValue(AxElement element) { return json{{"element", element}}; }

std::optional<AxElement> axElementFrom(const json& value)
{
    // Exactly one key is accepted, so an object that merely contains "element" among other keys
    // stays ordinary data. The number must be held as unsigned: parsed text {"element": 7} gives
    // 7, while -7 and 7.0 give none.
    if (!value.is_object() || value.size() != 1 || !value.contains("element") || !value["element"].is_number_unsigned())
        return std::nullopt;
    return value["element"].get<AxElement>();
}

namespace {

QDBusMessage axCall(const QDBusConnection& bus, const QString& method, const QVariantList& arguments)
{
    return mailhostbus::call(bus, mailhostbus::accessibilityPath, mailhostbus::accessibilityInterface, method,
                             arguments, mailhostbus::accessibilityAnswer);
}

std::optional<QVariant> answer(const QDBusMessage& reply)
{
    // An error reply carries its message text as an argument, so the type is checked before the
    // first argument is taken for a result.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().first();
}

std::optional<json> jsonAnswer(const QDBusMessage& reply)
{
    const auto value = answer(reply);
    if (!value)
        return std::nullopt;
    const QByteArray bytes = value->toString().toUtf8();
    // With exceptions turned off, malformed text yields a discarded value instead of throwing. The
    // text "null" parses normally, which keeps "no value" (JSON null) apart from "could not be
    // read" (nullopt).
    json parsed = json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

// Strings inside the value must be valid UTF-8, because dump() throws on anything else.
QString dump(const json& value) { return QString::fromStdString(value.dump()); }

} // namespace

MailHostAxApi::MailHostAxApi(QDBusConnection bus) : m_bus(std::move(bus)) {}

std::optional<AxElement> MailHostAxApi::mailApplication()
{
    const auto value = answer(axCall(m_bus, QStringLiteral("Application"), {}));
    // Element 0 means no application; an answer that does not convert to a number also becomes 0
    // here.
    if (!value || value->toULongLong() == 0)
        return std::nullopt;
    return value->toULongLong();
}

bool MailHostAxApi::mailIsFrontmost()
{
    const auto value = answer(mailhostbus::call(m_bus, mailhostbus::controlPath, mailhostbus::controlInterface,
                                                QStringLiteral("IsFrontmost"), {}, mailhostbus::accessibilityAnswer));
    return value && value->toBool();
}

void MailHostAxApi::activateMail()
{
    QDBusMessage message = QDBusMessage::createMethodCall(mailhostbus::service, mailhostbus::controlPath,
                                                          mailhostbus::controlInterface, QStringLiteral("Activate"));
    // Only queues the message and ignores the outcome, so a caller that needs the window in front
    // has to check mailIsFrontmost afterwards.
    m_bus.send(message);
}

std::optional<json> MailHostAxApi::attribute(AxElement element, const QString& name)
{
    return jsonAnswer(axCall(m_bus, QStringLiteral("AttributeValue"), {qulonglong(element), name}));
}

bool MailHostAxApi::isSettable(AxElement element, const QString& name)
{
    const auto value = answer(axCall(m_bus, QStringLiteral("IsAttributeSettable"), {qulonglong(element), name}));
    return value && value->toBool();
}

bool MailHostAxApi::setAttribute(AxElement element, const QString& name, const json& value)
{
    // Success is judged by the reply type alone, because answer() would treat a reply without
    // arguments as a failure.
    return axCall(m_bus, QStringLiteral("SetAttributeValue"), {qulonglong(element), name, dump(value)}).type()
           == QDBusMessage::ReplyMessage;
}

QStringList MailHostAxApi::parameterizedAttributeNames(AxElement element)
{
    const auto value = answer(axCall(m_bus, QStringLiteral("ParameterizedAttributeNames"), {qulonglong(element)}));
    // A failed call and an element without such attributes both give an empty list.
    return value ? value->toStringList() : QStringList();
}

std::optional<json> MailHostAxApi::parameterizedAttribute(AxElement element, const QString& name, const json& parameter)
{
    return jsonAnswer(
        axCall(m_bus, QStringLiteral("ParameterizedAttributeValue"), {qulonglong(element), name, dump(parameter)}));
}

MailHostKeyEvents::MailHostKeyEvents(QDBusConnection bus) : m_bus(std::move(bus)) {}

bool MailHostKeyEvents::post(int qtKey, int qtModifiers)
{
    const auto value = answer(mailhostbus::call(m_bus, mailhostbus::keysPath, mailhostbus::keysInterface,
                                                QStringLiteral("Post"), {qtKey, qtModifiers},
                                                mailhostbus::accessibilityAnswer));
    return value && value->toBool();
}

QList<PasteboardItem> QtPasteboard::items()
{
    // QClipboard may only be used on the GUI thread. The data is copied into the result there,
    // since the clipboard keeps ownership of the QMimeData.
    return invokeOnMainBlocking([] {
        QList<PasteboardItem> out;
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data)
            return out;
        PasteboardItem item;
        for (const QString& type : data->formats()) {
            const QByteArray bytes = data->data(type);
            // Formats that are offered but deliver no bytes are dropped; if none remain, the list
            // is empty rather than holding an empty item.
            if (!bytes.isEmpty())
                item.values.append({type, bytes});
        }
        // The desktop clipboard holds one item.
        if (!item.values.isEmpty())
            out.append(item);
        return out;
    });
}

bool QtPasteboard::writeItems(const QList<PasteboardItem>& items)
{
    // Capturing by reference works because the caller waits here until the lambda has finished.
    return invokeOnMainBlocking([&items] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (items.isEmpty()) {
            clipboard->clear();
            return true;
        }
        // One item only: a second one has nowhere to go, so its types join the first
        // where the first lacks them.
        auto* data = new QMimeData;
        for (const PasteboardItem& item : items)
            for (const auto& [type, bytes] : item.values) {
                // The first value for a type wins: plain text "a" in the first item and plain text
                // "b" plus HTML in the second give "a" and that HTML.
                if (data->hasFormat(type))
                    continue;
                if (type == Pasteboard::plainTextType)
                    data->setText(QString::fromUtf8(bytes));
                else
                    data->setData(type, bytes);
            }
        // The clipboard takes ownership of data, so it must not be deleted or changed after this
        // call.
        clipboard->setMimeData(data);
        return true;
    });
}

std::optional<QString> QtPasteboard::string()
{
    return invokeOnMainBlocking([]() -> std::optional<QString> {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // Clipboard content without text, such as an image alone, gives none rather than an empty
        // string.
        if (!data || !data->hasText())
            return std::nullopt;
        return data->text();
    });
}

} // namespace quorvane
