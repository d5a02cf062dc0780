// The mail host as Quorvane meets it: the real executable on a private D-Bus
// session, driven only through its bus interfaces.
#include "mailhost/core/SampleMailbox.h"
#include "mailhost/mime/MessageParser.h"

#include "support/MailHostProcess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace quorvane::mailhost;
using nlohmann::json;

namespace {

// The bus name and the root object. The script, accessibility and key interfaces sit on child
// paths of kPath.
const QString kService = QStringLiteral("ai.quorvane.MailHost");
const QString kPath = QStringLiteral("/ai/quorvane/MailHost");

json parse(const QString& text) { return json::parse(text.toStdString()); }

// Gives each test a host of its own on a fresh sample mailbox. Tests find messages by their
// Message-ID header, act through library ids and element ids, and read the outcome back over the
// bus or from the Maildir on disk.
class MailHostEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt must know how to marshal this list type before SetSelection can send it or Selection
        // can return it.
        qDBusRegisterMetaType<QList<qlonglong>>();
        ASSERT_TRUE(writeSampleMailbox(dir.path() + QStringLiteral("/mail"), nullptr, nullptr));
        startHost();
    }
    // Kept apart from SetUp so that a test can stop the host and start it again on the same
    // configuration and data directory.
    void startHost()
    {
        host.start(host.arguments({QStringLiteral("--config"), dir.path() + QStringLiteral("/mail/mailhost.json"),
                                   QStringLiteral("--trust-accessibility"), quorvane::test::MailHostProcess::testProgram()}));
        // Tests look up library ids straight away, so the index has to be complete first.
        host.waitUntilIndexed();
    }
    // Made anew for every call from host.bus() as it is at that moment, so nothing here holds on
    // to a connection from before a restart.
    QDBusInterface control() { return QDBusInterface(kService, kPath, QStringLiteral("ai.quorvane.MailHost"), host.bus()); }
    QDBusInterface scripts()
    {
        return QDBusInterface(kService, kPath + QStringLiteral("/Scripts"), QStringLiteral("ai.quorvane.MailHost.Scripts"), host.bus());
    }
    QDBusInterface ax()
    {
        return QDBusInterface(kService, kPath + QStringLiteral("/Accessibility"), QStringLiteral("ai.quorvane.MailHost.Accessibility"), host.bus());
    }
    QDBusInterface keys()
    {
        return QDBusInterface(kService, kPath + QStringLiteral("/Keys"), QStringLiteral("ai.quorvane.MailHost.Keys"), host.bus());
    }
    // Arguments go out with exactly the C++ type they are passed with, which is why callers write
    // int(Qt::Key_C) or 5.0. An invalid reply records a failure but does not stop the test, so
    // results that later steps depend on are asserted by the caller.
    template <typename T, typename... Args>
    T call(QDBusInterface iface, const char* method, Args... args)
    {
        QDBusReply<T> reply = iface.call(QString::fromLatin1(method), args...);
        EXPECT_TRUE(reply.isValid()) << method << ": " << qPrintable(reply.error().message());
        return reply.value();
    }
    // The host answers with JSON text. Parsed, a value can be compared directly with a string or
    // indexed like an object.
    json attr(quint64 element, const char* name)
    {
        return parse(call<QString>(ax(), "AttributeValue", element, QString::fromLatin1(name)));
    }
    // Values are sent as JSON text too: true goes as true, a string goes with its quotes, and a
    // range goes as an object with location and length. The assertion leaves only this helper, not
    // the test that called it.
    void set(quint64 element, const char* name, const json& value)
    {
        QDBusReply<void> r = ax().call(QStringLiteral("SetAttributeValue"), element, QString::fromLatin1(name),
                                       QString::fromStdString(value.dump()));
        ASSERT_TRUE(r.isValid()) << name << ": " << qPrintable(r.error().message());
    }
    // Breadth-first search that tests `from` itself first. It gives 0 when nothing matches or once
    // 256 elements have been looked at, so a large or cyclic tree cannot keep it running. Every
    // element visited costs at least one bus call.
    quint64 find(quint64 from, const std::function<bool(quint64)>& match)
    {
        QList<quint64> queue{from};
        for (int visited = 0; !queue.isEmpty() && visited < 256; ++visited) {
            const quint64 e = queue.takeFirst();
            if (match(e))
                return e;
            for (const json& c : attr(e, "AXChildren"))
                queue << c["element"].get<quint64>();
        }
        return 0;
    }
    quint64 byIdentifier(quint64 from, const char* identifier)
    {
        return find(from, [&](quint64 e) { return attr(e, "AXIdentifier") == identifier; });
    }
    // Turns a Message-ID header into the host's library id, or 0 when the mailbox does not hold
    // it. The restart test uses that 0 to prove a message is gone.
    qint64 messageIdIn(const QString& account, const QString& mailbox, const QString& messageId)
    {
        for (const json& m : parse(call<QString>(control(), "Messages", account, mailbox)))
            if (m["messageId"] == messageId.toStdString())
                return m["id"].get<qint64>();
        return 0;
    }

    // Must stay declared before `host`: the host's data path is built from it, and members are
    // destroyed in reverse order, so the host goes before its directory is removed.
    QTemporaryDir dir;
    quorvane::test::MailHostProcess host{dir.path() + QStringLiteral("/data")};
};

} // namespace

TEST_F(MailHostEndToEnd, ReplyDraftedThroughTheBusLandsInDrafts)
{
    const json accounts = parse(call<QString>(control(), "Accounts"));
    ASSERT_EQ(accounts.size(), 2u);
    // The accounts' order matters: the first is the work account here, and the restart test takes
    // the second as the personal one.
    const QString work = QString::fromStdString(accounts[0]["id"].get<std::string>());
    QStringList boxes;
    for (const json& mb : parse(call<QString>(control(), "Mailboxes", work)))
        boxes << QString::fromStdString(mb["name"].get<std::string>());
    // The comparison covers the order of the mailboxes as well as their names.
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("INBOX"), QStringLiteral("Drafts"), QStringLiteral("Sent"),
                                  QStringLiteral("Archive"), QStringLiteral("Junk"), QStringLiteral("Trash")}));

    // Select the message, as the user would in the viewer.
    const qint64 id = messageIdIn(work, QStringLiteral("INBOX"), QStringLiteral("offsite-3@northwind.example"));
    ASSERT_GT(id, 0);
    // Wrapped in a QVariant so that the whole list travels as one array argument.
    QDBusReply<void> selected = control().call(QStringLiteral("SetSelection"), QVariant::fromValue(QList<qlonglong>{id}));
    ASSERT_TRUE(selected.isValid()) << qPrintable(selected.error().message());
    EXPECT_EQ(call<QList<qlonglong>>(control(), "Selection"), QList<qlonglong>{id});

    // The reply window, as the accessibility tree shows it.
    const quint64 window = call<qulonglong>(control(), "OpenReply", id, false);
    ASSERT_GT(window, 0u);
    EXPECT_EQ(attr(1, "AXFocusedWindow")["element"], window);
    EXPECT_EQ(attr(window, "AXTitle"), "Re: Q3 planning offsite");
    EXPECT_EQ(attr(byIdentifier(window, "Mail.subjectField"), "AXValue"), "Re: Q3 planning offsite");
    const json tokens = attr(byIdentifier(window, "Mail.toField"), "AXChildren");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(attr(tokens[0]["element"].get<quint64>(), "AXValue"), "Ben Okafor <ben.okafor@northwind.example>");
    // The body is found by its role, while the header fields are found by their identifiers.
    const quint64 body = find(window, [&](quint64 e) { return attr(e, "AXRole") == "AXTextArea"; });
    ASSERT_GT(body, 0u);
    const QString quoted = QString::fromStdString(attr(body, "AXValue").get<std::string>());
    EXPECT_TRUE(quoted.contains(QStringLiteral("\n> Yes, please invite them. Chloe can book the dinner.\n")));

    // Write at the top through the tree and read it back.
    const QString line = QStringLiteral("Booked the dinner — see you there ✓");
    set(body, "AXFocused", true);
    set(body, "AXSelectedTextRange", {{"location", 0}, {"length", 0}});
    set(body, "AXSelectedText", line.toStdString());
    // The range was empty at position 0, so setting the selected text inserted the line without
    // replacing anything.
    QString value = QString::fromStdString(attr(body, "AXValue").get<std::string>());
    // Above the sample account's signature, which stays above the quote.
    EXPECT_TRUE(value.startsWith(line + QStringLiteral("\n\n-- \nAna Silva\nNorthwind\n\nOn "))) << value.toStdString();

    // Copy the line and paste it at the end through synthetic keys.
    set(body, "AXSelectedTextRange", {{"location", 0}, {"length", line.size()}});
    // The order of the keys matters. Ctrl+C copies the selected line, Ctrl+End drops the selection
    // and moves to the end, and only then does Ctrl+V paste. Without the middle step the paste
    // would replace the selected line and the body would not end with it.
    EXPECT_TRUE(call<bool>(keys(), "Post", int(Qt::Key_C), int(Qt::ControlModifier)));
    EXPECT_TRUE(call<bool>(keys(), "Post", int(Qt::Key_End), int(Qt::ControlModifier)));
    EXPECT_TRUE(call<bool>(keys(), "Post", int(Qt::Key_V), int(Qt::ControlModifier)));
    value = QString::fromStdString(attr(body, "AXValue").get<std::string>());
    EXPECT_TRUE(value.endsWith(line)) << qPrintable(value.right(80));

    // Save: the draft appears in the Drafts Maildir with the reply's headers.
    const qint64 draft = call<qlonglong>(control(), "SaveDraft", window);
    ASSERT_GT(draft, 0);
    const QString draftsDir = dir.path() + QStringLiteral("/mail/Northwind/.Drafts/cur");
    QByteArray raw;
    // The file name is not known in advance, so the draft is recognised by its content. The search
    // uses only the ASCII words of the line, because the dash and the check mark may be encoded in
    // the raw message.
    for (const QString& f : QDir(draftsDir).entryList(QDir::Files)) {
        QFile file(draftsDir + u'/' + f);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        if (bytes.contains("Booked the dinner")) {
            raw = bytes;
            // Maildir keeps flags after ":2," in alphabetical order: D for draft, S for seen.
            EXPECT_TRUE(f.endsWith(QStringLiteral(":2,DS"))) << qPrintable(f);
        }
    }
    ASSERT_FALSE(raw.isEmpty());
    const ParsedMessage saved = parseMessage(raw);
    EXPECT_EQ(saved.subject, QStringLiteral("Re: Q3 planning offsite"));
    EXPECT_EQ(joinAddresses(saved.from), QStringLiteral("Ana Silva <ana.silva@northwind.example>"));
    EXPECT_EQ(joinAddresses(saved.to), QStringLiteral("Ben Okafor <ben.okafor@northwind.example>"));
    // Threading: the reply names the message it answers, and its references are the two earlier
    // messages followed by that one, oldest first.
    EXPECT_EQ(saved.inReplyTo, QStringLiteral("offsite-3@northwind.example"));
    EXPECT_EQ(saved.references, (QStringList{QStringLiteral("offsite-1@northwind.example"), QStringLiteral("offsite-2@northwind.example"),
                                             QStringLiteral("offsite-3@northwind.example")}));
    // The whole line, with its dash and check mark, has to survive being encoded into the file and
    // parsed again.
    EXPECT_TRUE(saved.textBody.startsWith(line));
    EXPECT_TRUE(saved.date.isValid());
    EXPECT_EQ(messageIdIn(work, QStringLiteral("Drafts"), saved.messageId), draft);
}

TEST_F(MailHostEndToEnd, ScriptEndpointAnswersRefusesAndTimesOut)
{
    EXPECT_EQ(call<QString>(scripts(), "Run", QStringLiteral(R"({"family":"echo","params":{"text":"pong"}})"), 5.0),
              QStringLiteral("pong"));
    // A request, the time budget passed with it, and the D-Bus error name it must produce.
    struct Case {
        QString request;
        double budget;
        QString error;
    };
    // Three different refusals: a 5000 ms delay that outlasts a budget of 0.3, an echo without its
    // params, and text that is not JSON at all.
    const Case cases[] = {
        {QStringLiteral(R"({"family":"echo","params":{"text":"x","delayMs":5000}})"), 0.3,
         QStringLiteral("ai.quorvane.MailHost.Error.Timeout")},
        {QStringLiteral(R"({"family":"echo"})"), 5, QStringLiteral("ai.quorvane.MailHost.Error.ScriptError")},
        {QStringLiteral(R"(not json)"), 5, QStringLiteral("ai.quorvane.MailHost.Error.InvalidRequest")},
    };
    for (const Case& c : cases) {
        // Called directly, because the call helper would count the expected error reply as a
        // failure.
        const QDBusMessage reply = scripts().call(QStringLiteral("Run"), c.request, c.budget);
        EXPECT_EQ(reply.errorName(), c.error) << qPrintable(c.request);
    }
    EXPECT_EQ(call<QString>(control(), "AutomationConsent", false), QStringLiteral("granted"));

    // Presetting consent over the bus is refused outside test hosts; resetting works,
    // and an untrusted client is refused the windows and keys.
    EXPECT_EQ(control().call(QStringLiteral("PresetConsent"), QStringLiteral("accessibility"), QStringLiteral("/x"), true).errorName(),
              QStringLiteral("ai.quorvane.MailHost.Error.NotPermitted"));
    // The host was started trusting this very program, so resetting consent for its own canonical
    // path takes that trust away. Everything after this line runs as an untrusted client, which is
    // why it comes last.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    ASSERT_TRUE(QDBusReply<void>(control().call(QStringLiteral("ResetConsent"), QStringLiteral("accessibility"), self)).isValid());
    // Asking about trust still gets a normal answer; reading windows and posting keys get errors.
    EXPECT_FALSE(call<bool>(ax(), "IsTrusted", false));
    EXPECT_EQ(ax().call(QStringLiteral("AttributeValue"), quint64(1), QStringLiteral("AXWindows")).errorName(),
              QStringLiteral("ai.quorvane.MailHost.Error.NotTrusted"));
    EXPECT_EQ(keys().call(QStringLiteral("Post"), int(Qt::Key_A), int(Qt::ControlModifier)).errorName(),
              QStringLiteral("ai.quorvane.MailHost.Error.NotTrusted"));
}

TEST_F(MailHostEndToEnd, MovedMessageKeepsItsLibraryIdAcrossARestart)
{
    const QString personal = QString::fromStdString(parse(call<QString>(control(), "Accounts"))[1]["id"].get<std::string>());
    const qint64 id = messageIdIn(personal, QStringLiteral("INBOX"), QStringLiteral("climb-1@example.net"));
    ASSERT_GT(id, 0);
    // A move hands back the same id, so an id held by a client stays usable.
    EXPECT_EQ(call<qlonglong>(control(), "MoveMessage", id, QStringLiteral("Archive")), id);
    // A path is not accepted as a mailbox name. The message is still expected in Archive
    // afterwards.
    EXPECT_EQ(control().call(QStringLiteral("MoveMessage"), id, QStringLiteral("../../etc")).errorName(),
              QStringLiteral("ai.quorvane.MailHost.Error.Failed"));
    // The new process gets the same data directory, so the id can match only if it was kept on
    // disk.
    host.stop();
    startHost();
    EXPECT_EQ(messageIdIn(personal, QStringLiteral("Archive"), QStringLiteral("climb-1@example.net")), id);
    // Zero means not listed: the message was moved, not copied.
    EXPECT_EQ(messageIdIn(personal, QStringLiteral("INBOX"), QStringLiteral("climb-1@example.net")), 0);
    const json message = parse(call<QString>(control(), "Message", id));
    EXPECT_EQ(message["mailbox"], "Archive");
    // The test never sets this flag; it comes with the sample message and has to outlast both the
    // move and the restart.
    EXPECT_TRUE(message["flagged"].get<bool>());
}
