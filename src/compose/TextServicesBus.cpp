#include "compose/TextServicesBus.h"

#include "foundation/Localization.h"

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
    const std::optional<QString> accepted = TextServices::acceptedText(text);
    if (!accepted) {
        if (calledFromDBus())
            sendErrorReply(TextServices::noTextErrorName, tr("services.error_no_text"));
        return;
    }
    // The caller is answered now; the model's answer comes later, in an alert.
    QCoro::Task<> running = TextServices::run(action, *accepted, m_services);
    (void)running;
}

} // namespace quorvane
