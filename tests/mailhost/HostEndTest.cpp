// The mail host program ended by a signal while compose windows hold changes: what they
// hold is in Drafts afterwards, or, where a draft cannot be written, reopened at the next
// start as a recovered window.
#include "MailHostProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>

using namespace quorvane;
using quorvane::test::MailHostProcess;
using nlohmann::json;

namespace {

class HostEnd : public ::testing::Test {
protected:
    QStringList hostArguments() const
    {
        return host.arguments({QStringLiteral("--trust-accessibility"), MailHostProcess::testProgram()});
    }
    // Called again within one test, this starts a new process on the same data folder, which is
    // how a later start can see what an earlier one left. The wait for the index matters because
    // openReply looks a message up in the host's own listing.
    void startHost()
    {
        host.start(hostArguments());
        host.waitUntilIndexed();
    }

    // Blocks for at most 10 s. An error reply marks the test failed but does not stop it: the
    // reply is still returned, and callers that read value(0) of its empty argument list end up
    // with 0.
    QDBusMessage call(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(mailhostbus::service, path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = host.bus().call(message, QDBus::Block, 10000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply;
    }
    // The host answers with JSON text in the first reply argument. A reply without arguments
    // becomes JSON null, and text that does not parse becomes a discarded value instead of an
    // exception, so a comparison fails rather than the whole test being torn down.
    json ax(const char* method, const QVariantList& arguments)
    {
        const QDBusMessage reply =
            call(mailhostbus::accessibilityPath, mailhostbus::accessibilityInterface, QString::fromLatin1(method), arguments);
        if (reply.arguments().isEmpty())
            return nullptr;
        return json::parse(reply.arguments().constFirst().toString().toStdString(), nullptr, false);
    }
    json attribute(quint64 element, const char* name)
    {
        return ax("AttributeValue", {QVariant::fromValue(qulonglong(element)), QString::fromLatin1(name)});
    }
    // The window's body, found as a client finds it: the one text area under the window.
    quint64 bodyOf(quint64 window)
    {
        // Breadth first from the window itself, one bus call for each role and each child list.
        // Null in place of a child list simply ends that branch.
        QList<quint64> queue{window};
        while (!queue.isEmpty()) {
            const quint64 e = queue.takeFirst();
            if (attribute(e, "AXRole") == "AXTextArea")
                return e;
            for (const json& child : attribute(e, "AXChildren"))
                queue << child["element"].get<quint64>();
        }
        ADD_FAILURE() << "no text area";
        // ADD_FAILURE does not leave the function, so 0 stands for "not found" and the test runs
        // on, already marked as failed.
        return 0;
    }
    // Writes a line at the caret of the window's body, through the accessibility interface.
    void writeLine(quint64 window, const QString& line)
    {
        // The value crosses the bus as JSON text, so dump() adds the quotes and escapes the line
        // break that ends the line.
        const json value = (line + u'\n').toStdString();
        ax("SetAttributeValue", {QVariant::fromValue(qulonglong(bodyOf(window))), QStringLiteral("AXSelectedText"),
                                 QString::fromStdString(value.dump())});
    }
    quint64 openReply(const QString& messageId)
    {
        // Goes through the INBOX of each account in turn and opens a reply to the first message
        // whose Message-ID matches. The bus method takes the host's numeric id, not the
        // Message-ID, hence the lookup.
        for (const json& account : json::parse(host.control(QStringLiteral("Accounts")).toStdString()))
            for (const json& m : json::parse(
                     host.control(QStringLiteral("Messages"),
                                  {QString::fromStdString(account["id"].get<std::string>()), QStringLiteral("INBOX")})
                         .toStdString()))
                if (m["messageId"] == messageId.toStdString())
                    return call(mailhostbus::controlPath, mailhostbus::controlInterface, QStringLiteral("OpenReply"),
                                {QVariant::fromValue(m["id"].get<qlonglong>()), false})
                        .arguments()
                        .value(0)
                        .toULongLong();
        ADD_FAILURE() << "no message " << messageId.toStdString();
        return 0;
    }
    quint64 openNewMessage(const QString& subject)
    {
        return call(mailhostbus::controlPath, mailhostbus::controlInterface, QStringLiteral("OpenNewMessage"),
                    {QStringList{QStringLiteral("someone@example.org")}, subject, QString()})
            .arguments()
            .value(0)
            .toULongLong();
    }
    // Signals the host and answers how long it took to end; -1 when it did not end in 5 s.
    qint64 endBy(int signal)
    {
        QElapsedTimer clock;
        // Started before the signal is sent, so the measured time covers all the host does between
        // the signal and its exit.
        clock.start();
        ::kill(pid_t(host.process().processId()), signal);
        if (!host.process().waitForFinished(5000))
            return -1;
        // Read before the wait for the bus name below, which is therefore not counted. That wait
        // keeps the next startHost() from meeting the name of the process that has just ended.
        const qint64 took = clock.elapsed();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !host.onBus(); }, 5000));
        return took;
    }
    // Every message file of the sample's Drafts folders that holds `text`.
    QStringList draftsHolding(const QString& text) const
    {
        QStringList out;
        // Hidden is needed for the folders as much as for the files: the iterator would otherwise
        // not descend into ".Drafts", whose leading dot makes it hidden.
        QDirIterator it(host.sampleMailbox(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // In a Maildir only "cur" and "new" hold delivered messages, and only "cur" is
            // accepted here, so a half-written file under "tmp" does not pass for a saved draft.
            if (!path.contains(QLatin1String("/.Drafts/cur/")))
                continue;
            QFile f(path);
            // The search runs over the raw file and undoes no transfer encoding. The texts looked
            // for must therefore stay short, plain ASCII lines.
            if (f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains(text))
                out << path;
        }
        return out;
    }
    QStringList recoveryFiles() const
    {
        return QDir(host.dataDir()).entryList({QStringLiteral("recovered-*.eml")}, QDir::Files);
    }
    QString draftsFolderOfFirstAccount() const { return host.firstSampleAccountRoot() + QStringLiteral("/.Drafts"); }

    // Declared before the host because the host's data path is built from it. Destruction runs the
    // other way round, so the host object is gone before its folder is removed.
    QTemporaryDir dir;
    MailHostProcess host{dir.path() + QStringLiteral("/data")};
};

TEST_F(HostEnd, ASignalSavesEveryChangedComposeWindowIntoDraftsAndEndsWithinTheBound)
{
    struct Case {
        const char* name;
        int signal;
    };
    // All rounds share one fixture, so each text carries its signal's name: a draft left by the
    // SIGTERM round cannot be counted in the SIGINT round.
    const Case cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startHost();
        const QString replyLine = QStringLiteral("Reply line kept on %1.").arg(QLatin1String(c.name));
        const QString newLine = QStringLiteral("New message line kept on %1.").arg(QLatin1String(c.name));
        writeLine(openReply(QStringLiteral("inv-4471@supplier.example")), replyLine);
        writeLine(openNewMessage(QStringLiteral("Kept on %1").arg(QLatin1String(c.name))), newLine);
        // An untouched window is not a draft.
        openNewMessage(QStringLiteral("Untouched on %1").arg(QLatin1String(c.name)));

        const qint64 took = endBy(c.signal);
        // endBy's -1 stops the test here. The 5 s inside endBy only limits the waiting; the bound
        // the host has to meet is the 3 s below.
        ASSERT_GE(took, 0) << "the host did not end";
        EXPECT_LT(took, 3000);
        // A process killed by the signal's default action would be reported as CrashExit, so this
        // shows that the host handled the signal and left by itself.
        EXPECT_EQ(host.process().exitStatus(), QProcess::NormalExit);
        // Exactly one: none would be lost text, two would be the same window saved twice.
        EXPECT_EQ(draftsHolding(replyLine).size(), 1);
        EXPECT_EQ(draftsHolding(newLine).size(), 1);
        EXPECT_TRUE(draftsHolding(QStringLiteral("Untouched on %1").arg(QLatin1String(c.name))).isEmpty());
        EXPECT_TRUE(recoveryFiles().isEmpty());
    }
}

TEST_F(HostEnd, ADraftThatCannotBeSavedIsReopenedAsRecoveredUntilTheUserDecides)
{
    struct Case {
        const char* name;
        bool save; // else the window is closed without saving
    };
    const Case cases[] = {{"saved", true}, {"discarded", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startHost();
        const QString subject = QStringLiteral("Recovered and %1").arg(QLatin1String(c.name));
        const QString line = QStringLiteral("Written before the end, %1 after it.").arg(QLatin1String(c.name));
        writeLine(openNewMessage(subject), line);
        // The account's Drafts cannot be written: a file stands where the folder was.
        const QString drafts = draftsFolderOfFirstAccount();
        ASSERT_TRUE(QDir().rename(drafts, drafts + QStringLiteral(".aside")));
        {
            // Opening for writing creates an empty file, which also stops the folder from being
            // made anew under that name. The inner scope closes it before the signal is sent.
            QFile blocker(drafts);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        ASSERT_GE(endBy(SIGTERM), 0);
        // The blocker has to go first, as a folder cannot be renamed onto a file. With the folder
        // back before the next start, the SaveDraft call further down can succeed.
        ASSERT_TRUE(QFile::remove(drafts));
        ASSERT_TRUE(QDir().rename(drafts + QStringLiteral(".aside"), drafts));
        EXPECT_TRUE(draftsHolding(line).isEmpty());
        ASSERT_EQ(recoveryFiles().size(), 1);
        QFile kept(host.dataDir() + u'/' + recoveryFiles().first());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(kept.readAll()).contains(line));

        startHost();
        const json windows = json::parse(host.control(QStringLiteral("ComposeWindows")).toStdString());
        // Only the recovered window may be open. The check is fatal because the next lines index
        // into the array.
        ASSERT_EQ(windows.size(), 1u);
        const quint64 window = windows[0]["element"].get<quint64>();
        EXPECT_EQ(windows[0]["subject"], subject.toStdString());
        const QString title = QString::fromStdString(attribute(window, "AXTitle").get<std::string>());
        EXPECT_TRUE(title.startsWith(QStringLiteral("Recovered")) && title.contains(subject)) << title.toStdString();
        EXPECT_TRUE(QString::fromStdString(attribute(bodyOf(window), "AXValue").get<std::string>()).contains(line));
        // Still kept while the window is open.
        EXPECT_EQ(recoveryFiles().size(), 1);

        if (c.save) {
            call(mailhostbus::controlPath, mailhostbus::controlInterface, QStringLiteral("SaveDraft"),
                 {QVariant::fromValue(qulonglong(window))});
            EXPECT_EQ(draftsHolding(line).size(), 1);
        } else {
            // The script is given the window by its subject. The family's name speaks of a reply,
            // but the window closed here began as a new message.
            const json request = {{"family", "closePrewarmedReply"}, {"params", {{"subject", subject.toStdString()}}}};
            const QDBusMessage answer = call(mailhostbus::scriptsPath, mailhostbus::scriptsInterface, QStringLiteral("Run"),
                                             {QString::fromStdString(request.dump()), 10.0});
            EXPECT_EQ(answer.arguments().value(0).toString(), QStringLiteral("closed"));
            EXPECT_TRUE(draftsHolding(line).isEmpty());
        }
        // Either decision, saving or closing unsaved, must end the safekeeping; otherwise the
        // window would come back at each start.
        EXPECT_TRUE(recoveryFiles().isEmpty());
        // This round's second process is still running, and the next round calls startHost() on
        // the same object.
        host.stop();
    }
}

} // namespace
