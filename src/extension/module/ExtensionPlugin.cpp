// The plug-in's root object, as the mail host loads it.

#include "extension/ComposeExtension.h"
#include "foundation/Log.h"

#include <QCoreApplication>
#include <QObject>
#include <QTranslator>

#include <exception>

namespace quorvane {

namespace {

// Only the plug-in's own tables (its sidebar's, and the shared records' error texts): the
// host has its own texts.
void installExtensionTranslations()
{
    for (const char* table : {":/i18n/extension.qm", ":/i18n/composebridge.qm"}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QString::fromLatin1(table)))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

} // namespace

class ExtensionPlugin final : public QObject, public mailhost::ComposePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QuorvaneMailHostComposePlugin_iid)
    Q_INTERFACES(quorvane::mailhost::ComposePlugin)

public:
    ExtensionPlugin()
    {
        installExtensionTranslations();
        m_extension = std::make_unique<ComposeExtension>(ExtensionServices::system());
    }

    std::unique_ptr<mailhost::ComposeSessionHandler> handlerForSession(mailhost::ComposeSession& session) override
    {
        return m_extension->handlerForSession(session);
    }

private:
    std::unique_ptr<ComposeExtension> m_extension;
};

} // namespace quorvane

#include "ExtensionPlugin.moc"
