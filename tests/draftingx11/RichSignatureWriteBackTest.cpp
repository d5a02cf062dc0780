// A rewrite written back into the real mail host's compose window: the draft's signature has
// a font of its own and a link, and both survive the new text above them.
#include "drafting/DraftWriteBack.h"

#include "drafting/DraftingTestSupport.h"
#include "mail/MailHostTest.h"
#include "mail/BodyCache.h"
#include "mail/ComposeBackends.h"
#include "mail/ComposeEditorBridge.h"
#include "mail/ComposeReplies.h"
#include "mail/ComposeRichBody.h"
#include "mailhost/core/HostConfig.h"
#include "mailhost/core/SampleMailbox.h"
#include "platform/MailHostBus.h"
#include "platform/axtrust/AxTrust.h"
#include "platform/compose/MailHostCompose.h"

#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace quorvane;
using namespace quorvane::test;
using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

// The signature as plain text. The plain body handed to the bridge and both expected bodies end
// with it, and richDraftHtml must yield the same characters, trailing space after the dashes
// included, or the equality checks fail.
const QString kSignature = u"-- \nAna Silva\nNorthwind"_s;

// Runs a host on the X11 platform, points the shared compose backends and the accessibility trust
// at its bus, and reads results back from outside: the plain body through the accessibility tree,
// the formatted one through the clipboard.
class RichSignatureWriteBack : public MailHostTest {
protected:
    RichSignatureWriteBack() : MailHostTest(u"xcb"_s) {}

    void SetUp() override
    {
        MailHostTest::SetUp();
        mailhost::HostConfig config;
        const QString mail = temp.file(u"mail"_s);
        ASSERT_TRUE(mailhost::writeSampleMailbox(mail, &config, nullptr));
        for (auto& account : config.accounts)
            account.signature.clear(); // the draft brings its own, rich one
        // The cleared signatures have to be on disk before the host starts, because it is handed
        // this file with --config. An account signature would otherwise stand beside the one the
        // draft brings.
        ASSERT_TRUE(config.save(mail + u"/mailhost.json"_s, nullptr));
        host->start(host->arguments({u"--config"_s, mail + u"/mailhost.json"_s, u"--trust-accessibility"_s,
                                     MailHostProcess::testProgram()}));
        host->waitUntilIndexed();
        // setShared hands back the set it replaces, which is kept so that TearDown can put it
        // back.
        previousBackends = ComposeBackends::setShared({std::make_shared<MailHostAxApi>(host->bus()),
                                                       std::make_shared<QtPasteboard>(),
                                                       std::make_shared<MailHostKeyEvents>(host->bus())});
        AxTrust::setShared(std::make_shared<MailHostAxTrust>(host->bus()));
        // Editor records and cached bodies are shared by the whole process, so what an earlier
        // test left there must not answer for this host's windows.
        ComposeEditorBridge::forgetAllRecords();
        BodyCache::shared().clear();
    }
    void TearDown() override
    {
        // The shared objects were built on this host's bus, so they are swapped out before the
        // base class tears down.
        ComposeBackends::setShared(previousBackends);
        AxTrust::setShared(nullptr);
        MailHostTest::TearDown();
    }

    // Attribute values travel as JSON text in the reply's first argument. A reply without
    // arguments becomes a null json value.
    json ax(const char* method, const QVariantList& arguments)
    {
        const QDBusMessage reply = mailhostbus::call(host->bus(), mailhostbus::accessibilityPath,
                                                     mailhostbus::accessibilityInterface, QString::fromLatin1(method),
                                                     arguments, std::chrono::seconds(10));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? json() : json::parse(reply.arguments().first().toString().toStdString());
    }
    // The body of the focused compose window, as its editor holds it.
    QString frontBody()
    {
        // Element 1 is the root of the tree, the one asked for the focused window.
        const auto window = axElementFrom(ax("AttributeValue", {qulonglong(1), u"AXFocusedWindow"_s}));
        if (!window)
            return u"<no window>"_s;
        // Breadth-first walk from the window. The first AXTextArea met counts as the body, and its
        // id stays in `editor` for frontBodyHtml.
        QList<quint64> queue{*window};
        while (!queue.isEmpty()) {
            const quint64 e = queue.takeFirst();
            if (ax("AttributeValue", {qulonglong(e), u"AXRole"_s}) == "AXTextArea") {
                editor = e;
                return QString::fromStdString(ax("AttributeValue", {qulonglong(e), u"AXValue"_s}).get<std::string>());
            }
            for (const json& c : ax("AttributeValue", {qulonglong(e), u"AXChildren"_s}))
                queue << c["element"].get<quint64>();
        }
        return u"<no editor>"_s;
    }

    // The focused window's body with its formatting, as a copy of it puts it on the clipboard.
    QString frontBodyHtml()
    {
        // Called for its side effect: it sets `editor` to the text area of the window now in
        // front.
        frontBody();
        // The marker has neither HTML nor the word Northwind, so whatever the clipboard held
        // before cannot satisfy the wait below.
        QGuiApplication::clipboard()->setText(u"nothing copied yet"_s);
        // The keys carry no element of their own, so the editor needs the focus before Ctrl+A and
        // Ctrl+C are posted.
        ax("SetAttributeValue", {qulonglong(editor), u"AXFocused"_s, u"true"_s});
        MailHostKeyEvents keys(host->bus());
        keys.post(Qt::Key_A, Qt::ControlModifier);
        keys.post(Qt::Key_C, Qt::ControlModifier);
        const auto copied = [] {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            return data && data->hasHtml() && data->text().contains(u"Northwind"_s);
        };
        // The copy arrives from another process, so events must keep running until the clipboard
        // shows it.
        EXPECT_TRUE(QTest::qWaitFor(copied, 5000));
        return QGuiApplication::clipboard()->mimeData()->html();
    }

    // Zero until frontBody has found a text area.
    quint64 editor = 0;
    ComposeBackends previousBackends;
};

// The draft as the user wrote it: plain words, then the signature with the name in its own
// font and the company as a link.
QString richDraftHtml()
{
    // Built in a QTextDocument so that its plain text matches the plain body sent along with it.
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(u"Hello team,\nnotes follow.\n\n-- \n"_s, QTextCharFormat());
    QTextCharFormat name;
    name.setFontFamilies({u"Courier New"_s});
    c.insertText(u"Ana Silva"_s, name);
    // The explicit plain format ends the font at the name; without it the line break would take
    // over Courier New.
    c.insertText(u"\n"_s, QTextCharFormat());
    QTextCharFormat company;
    company.setAnchor(true);
    company.setAnchorHref(u"https://northwind.example/"_s);
    c.insertText(u"Northwind"_s, company);
    return doc.toHtml();
}

// The format of the word's first character. charFormat describes the character before the cursor,
// so the cursor must end one past the start: for a word at 0 it stands at 1 and reads character 0.
// This relies on documentText offsets being document positions.
QTextCharFormat formatOf(QTextDocument& doc, const QString& word)
{
    const qsizetype at = ComposeRichBody::documentText(doc).indexOf(word);
    EXPECT_GE(at, 0) << word.toStdString();
    QTextCursor c(&doc);
    c.setPosition(int(at));
    c.setPosition(int(at + 1), QTextCursor::KeepAnchor);
    return c.charFormat();
}

} // namespace

TEST_F(RichSignatureWriteBack, TheSignatureKeepsItsFontAndLink)
{
    // Opening the draft runs on a worker thread, so this thread can go on handling events while it
    // waits.
    auto opening = QtConcurrent::run([] {
        MailBridge::newDraft({u"ben.okafor@northwind.example"_s}, u"Plans"_s, u"Hello team,\nnotes follow."_s);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return opening.isFinished(); }, 30000));
    // The user's draft, given its rich signature through the bridge's own rich write.
    MailDraftRef draft = test::awaited(MailBridge::openDraftAsync(std::nullopt));
    test::awaited(MailBridge::replaceOpenDraftBodyAsync(u"Hello team,\nnotes follow.\n\n"_s + kSignature,
                                                         richDraftHtml(), draft));

    // Opened again so that the reference describes the body just written, not the one it replaced.
    // The check below proves the starting point before the rewrite.
    draft = test::awaited(MailBridge::openDraftAsync(std::nullopt));
    ASSERT_EQ(draft.content, u"Hello team,\nnotes follow.\n\n"_s + kSignature);
    // The two leading spaces are deliberate: the expected body starts directly at "Hi all", and a
    // single line break separates the new text from the signature.
    test::awaited(Actions::writeDraft(draft, u"  Hi all,\nthe notes are attached.\n"_s));

    EXPECT_EQ(frontBody(), u"Hi all,\nthe notes are attached.\n"_s + kSignature);
    const QString html = frontBodyHtml();
    QTextDocument doc;
    doc.setHtml(html);
    EXPECT_TRUE(formatOf(doc, u"Ana Silva"_s).fontFamilies().toStringList().contains(u"Courier New"_s))
        << html.toStdString();
    EXPECT_EQ(formatOf(doc, u"Northwind"_s).anchorHref(), u"https://northwind.example/"_s);
    // The new text must not pick up the link from the signature below it.
    EXPECT_FALSE(formatOf(doc, u"Hi all"_s).isAnchor());
}
