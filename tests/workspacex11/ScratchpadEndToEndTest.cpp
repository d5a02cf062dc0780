// The scratchpad end to end: a pasted text with a signature is improved by a local model
// server on loopback, the diff sheet applies it, and Send opens a new message in the real
// mail host (on the test's own bus and X server) whose body is the trimmed text.
#include "QmlHarness.h"
#include "ScratchpadTestSupport.h"

#include "mail/MailHostTest.h"
#include "mailhost/core/HostConfig.h"
#include "mailhost/core/SampleMailbox.h"
#include "platform/MailHostBus.h"
#include "platform/compose/AxApi.h"
#include "ui/TovrelDesign.h"
#include "workspace/TemplateStore.h"

#include <QClipboard>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvane::test {
namespace {

using nlohmann::json;

const QString pasted = QStringLiteral("\n\nHi Dana,\n\nthanks for the call today. We has agreed to send the signed "
                                      "renewal by Friday and to book the kickoff for the week of 9 March.\n\n"
                                      "Best,\nAnna Berg\nNorthwind Traders\n+44 20 7946 0958\n\n");
const std::string improved = "Hi Dana,\n\nThanks for the call today. We agreed to send the signed renewal by Friday "
                             "and to book the kickoff for the week of 9 March.";

class ScratchpadEndToEnd : public MailHostTest {
protected:
    ScratchpadEndToEnd() : MailHostTest(QStringLiteral("xcb")) {}

    void SetUp() override
    {
        MailHostTest::SetUp();
        mailhost::HostConfig config;
        const QString mail = temp.file(QStringLiteral("mail"));
        ASSERT_TRUE(mailhost::writeSampleMailbox(mail, &config, nullptr));
        // The new message's body is then exactly what the scratchpad sent.
        for (auto& account : config.accounts)
            account.signature.clear();
        ASSERT_TRUE(config.save(mail + QStringLiteral("/mailhost.json"), nullptr));
        host->start(host->arguments({QStringLiteral("--config"), mail + QStringLiteral("/mailhost.json"),
                                     QStringLiteral("--trust-accessibility"), MailHostProcess::testProgram()}));
        host->waitUntilIndexed();
        registerDesignModule();
    }

    QQuickItem* item(const QString& name) const
    {
        QList<QQuickItem*> queue{harness->view().contentItem()};
        while (!queue.isEmpty()) {
            QQuickItem* next = queue.takeFirst();
            if (next->objectName() == name)
                return next;
            queue.append(next->childItems());
        }
        return nullptr;
    }
    void click(const QString& name)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target && target->isVisible() && target->isEnabled()) << name.toStdString();
        QTest::mouseClick(&harness->view(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    json ax(const char* method, const QVariantList& arguments)
    {
        const QDBusMessage reply = mailhostbus::call(host->bus(), mailhostbus::accessibilityPath,
                                                     mailhostbus::accessibilityInterface, QString::fromLatin1(method),
                                                     arguments, std::chrono::seconds(10));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? json() : json::parse(reply.arguments().first().toString().toStdString());
    }
    // The body of the host's focused compose window, as its editor holds it.
    QString frontBody()
    {
        const auto window = axElementFrom(ax("AttributeValue", {qulonglong(1), QStringLiteral("AXFocusedWindow")}));
        if (!window)
            return QStringLiteral("<no window>");
        QList<quint64> queue{*window};
        while (!queue.isEmpty()) {
            const quint64 e = queue.takeFirst();
            if (ax("AttributeValue", {qulonglong(e), QStringLiteral("AXRole")}) == "AXTextArea")
                return QString::fromStdString(ax("AttributeValue", {qulonglong(e), QStringLiteral("AXValue")}).get<std::string>());
            for (const json& c : ax("AttributeValue", {qulonglong(e), QStringLiteral("AXChildren")}))
                queue << c["element"].get<quint64>();
        }
        return QStringLiteral("<no editor>");
    }
    int composeWindows() { return int(json::parse(host->control(QStringLiteral("ComposeWindows")).toStdString()).size()); }

    ScratchpadWorld world;
    std::unique_ptr<ScratchpadViewModel> vm;
    std::unique_ptr<QmlHarness> harness;
};

TEST_F(ScratchpadEndToEnd, ImprovesAPastedTextAppliesItAndSendsItToTheMailHost)
{
    world.models.answer(improved);
    ScratchpadViewModel::Environment env;
    env.model = world.environment();
    env.model.newDraft = {}; // the real mail bridge, over the test's host
    TemplateStore templates(TemplateStore::Environment{.dataFolder = temp.file(QStringLiteral("data"))});
    env.templates = &templates;
    vm = std::make_unique<ScratchpadViewModel>(std::move(env));
    harness = std::make_unique<QmlHarness>();
    harness->view().setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(vm.get())}});
    ASSERT_TRUE(harness->load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Workspace/ScratchpadView.qml")), {760, 540}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&harness->view()));

    // Pasted through the desktop clipboard into the editor (the editor's own paste: no window
    // manager hands the test's window the keyboard).
    QGuiApplication::clipboard()->setText(pasted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == pasted; }, 5000));
    QMetaObject::invokeMethod(item(QStringLiteral("scratchpadEditor")), "paste");
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->model().text() == pasted; }, 5000));

    // 1. Improve shows the diff sheet.
    click(QStringLiteral("actionButton0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("diffApply")) && item(QStringLiteral("diffApply"))->isVisible(); }, 20000));
    ASSERT_EQ(world.models.requests().size(), 1u);
    EXPECT_EQ(world.models.requests()[0]["messages"][1]["content"].get<std::string>().find("Anna Berg"), std::string::npos)
        << "the signature never goes to the model";

    // 2. Apply replaces the text, the signature re-attached.
    click(QStringLiteral("diffApply"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->model().hasPending(); }, 5000));
    const QString applied = QString::fromStdString(improved) +
                            QStringLiteral("\nBest,\nAnna Berg\nNorthwind Traders\n+44 20 7946 0958\n\n");
    EXPECT_EQ(vm->model().text(), applied);

    // 3. Send opens a new message whose body is the trimmed text.
    const int before = composeWindows();
    click(QStringLiteral("sendButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return composeWindows() == before + 1; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->model().isBusy(); }, 20000));
    EXPECT_EQ(vm->model().lastErrorText(), QString());
    EXPECT_EQ(frontBody(), applied.trimmed());
    EXPECT_TRUE(harness->takeWarnings().isEmpty());
}

} // namespace
} // namespace quorvane::test
