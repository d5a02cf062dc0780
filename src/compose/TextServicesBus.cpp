#include "compose/TextServicesBus.h"

#include "foundation/Localization.h"
#include "foundation/MainThread.h"

namespace quorvane {

TextServicesBus::TextServicesBus(TextServices::Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

bool TextServicesBus::registerOn(QDBusConnection bus)
{
    return bus.registerObject(TextServices::busObjectPath, this, QDBusConnection::ExportScriptableSlots);
}

void TextServicesBus::Summarize(const QString& text)
{
    handle(TextServices::TextAction::summarize, text);
}
void TextServicesBus::ActionItems(const QString& text)
{
    handle(TextServices::TextAction::actionItems, text);
}
void TextServicesBus::Translate(const QString& text)
{
    handle(TextServices::TextAction::translate, text);
}
void TextServicesBus::Improve(const QString& text)
{
    handle(TextServices::TextAction::improve, text);
}

void TextServicesBus::handle(TextServices::TextAction action, const QString& text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.isEmpty()) {
        if (calledFromDBus())
            sendErrorReply(TextServices::noTextErrorName, quorvane::tr("services.error_no_text"));
        return;
    }
    if (!TextServices::withinTextCap(trimmed)) {
        if (calledFromDBus())
            sendErrorReply(TextServices::tooLongErrorName, quorvane::tr("services.error_too_long"));
        // After the reply: the alert waits for the user.
        postToMain([services = m_services] { TextServices::presentTooLong(services); });
        return;
    }
    // The caller is answered when this returns; the model's answer comes later, in an alert.
    // The call starts on the worker and resumes there, so none of it holds this thread.
    (void)m_worker.async([action, accepted = trimmed.toString(), services = m_services]() mutable {
        QCoro::Task<> running = TextServices::run(action, std::move(accepted), std::move(services));
        (void)running;
    });
}

} // namespace quorvane
