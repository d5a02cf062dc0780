// `quorvane --service` on the test's X server: it takes the text selected in another
// program (here: this test) and hands it to the assistant's text services on the bus,
// which this test serves with a scripted model in the assistant's place.

#include <gtest/gtest.h>

#include "compose/TextServicesBus.h"
#include "support/PrivateBus.h"

#include <QClipboard>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

namespace quorvane::test {
namespace {

using namespace Qt::StringLiterals;

class ScriptedModel final : public AIProvider {
public:
    using AIProvider::complete;
    AIProviderKind kind() const override { return AIProviderKind::ollama; }
    QCoro::Task<QString> complete(QString, AIConversation messages, CancellationToken) override
    {
        texts << messages.value(0).text;
        co_return QStringLiteral("done");
    }
    QStringList texts;
};

TEST(ServiceCommand, HandsTheSelectionToTheRunningAssistant)
{
    const struct {
        const char* name;
        QString primary;
        QString clipboard;
        int exitCode;
        QStringList delivered;
    } cases[] = {
        {"the primary selection first", u"Ship the draft by Friday."_s, u"older copy"_s, 0,
         {u"Ship the draft by Friday."_s}},
        {"else the clipboard", u""_s, u"  Call Ana about the budget.\n"_s, 0, {u"Call Ana about the budget."_s}},
        {"nothing selected", u""_s, u" \n"_s, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateBus bus;
        QDBusConnection connection = bus.connect();
        auto model = std::make_shared<ScriptedModel>();
        TextServices::Services services;
        services.activeProvider = [model] { return model; };
        services.alerts = [] { return std::shared_ptr<AlertPresenter>(); };
        TextServicesBus assistant(services);
        ASSERT_TRUE(assistant.registerOn(connection));
        ASSERT_TRUE(connection.interface()->registerService(u"ai.quorvane.app"_s).isValid());

        QClipboard* clipboard = QGuiApplication::clipboard();
        ASSERT_TRUE(clipboard->supportsSelection());
        if (c.primary.isEmpty())
            clipboard->clear(QClipboard::Selection);
        else
            clipboard->setText(c.primary, QClipboard::Selection);
        clipboard->setText(c.clipboard, QClipboard::Clipboard);

        QProcess command;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        command.setProcessEnvironment(env);
        command.setStandardInputFile(QProcess::nullDevice());
        command.start(QStringLiteral(QUORVANE_APP_EXECUTABLE), {u"--service"_s, u"action-items"_s});
        // This process owns the selection and serves the bus: its event loop must run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return command.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(command.exitCode(), c.exitCode) << command.readAllStandardError().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->texts.size() == c.delivered.size(); }, 5000));
        EXPECT_EQ(model->texts, c.delivered);
    }
}

} // namespace
} // namespace quorvane::test
