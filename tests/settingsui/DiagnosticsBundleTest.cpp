// The diagnostics report over injected sources: the whole text byte for byte, the cases that
// change its shape, and what it must never carry.
#include "settingsui/DiagnosticsBundle.h"

#include "mail/MailBridgeError.h"
#include "support/MainThreadProbe.h"
#include "support/TempDir.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using namespace std::chrono_literals;

// Reads an ISO 8601 text; the trailing Z that the callers pass makes the result a UTC time, so the
// expected report does not depend on the time zone of the machine running the tests.
QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Makes a log entry with the given metadata and fixed, non-empty previews. The golden comparison
// covers the whole text, so it would fail if either preview reached the report.
RequestLogEntry entry(const char* date, const char* provider, const char* action, qint64 in, qint64 out)
{
    RequestLogEntry e;
    e.id = QUuid::createUuid();
    e.date = at(date);
    e.provider = QString::fromLatin1(provider);
    e.action = QString::fromLatin1(action);
    e.promptPreview = QStringLiteral("Subject: Quarterly numbers for Dana");
    e.responsePreview = QStringLiteral("Thanks Dana, the numbers look right.");
    e.inputTokens = in;
    e.outputTokens = out;
    return e;
}

// Runs the build on this thread's event loop until it answers.
QString build(DiagnosticsSources sources)
{
    // Stays without a value until the coroutine has answered, which lets the wait below tell an
    // unfinished build from one that returned an empty string.
    std::optional<QString> text;
    // The coroutine reaches its captures through this lambda object, so the lambda has to stay a
    // named local until the task is done; calling a temporary here would leave the captures
    // dangling after the first suspension.
    auto run = [&]() -> QCoro::Task<> {
        QCoro::Task<QString> building = DiagnosticsBundle::build(std::move(sources));
        text = co_await std::move(building);
    };
    QCoro::Task<> running = run();
    // A build that has not answered within ten seconds is recorded as a failure here, and the
    // caller then gets an empty string, which fails its own checks too.
    EXPECT_TRUE(test::runEventLoopUntil([&] { return text.has_value(); }, 10s));
    return text.value_or(QString());
}

// Every test gets its own temporary folder and a complete set of fixed sources. A test takes
// sources(), replaces just the members it is about and passes the result to the free function
// build().
class DiagnosticsBundleTest : public ::testing::Test {
public:
    QString home() const { return temp.file(QStringLiteral("home")); }
    // Lies below home(), which is why the expected report can show it as
    // ~/.local/state/Quorvane/logs whatever the temporary folder is called.
    QString crashFolder() const { return home() + QStringLiteral("/.local/state/Quorvane/logs"); }
    // The file is filled with exactly the given number of bytes, the figure the report prints. The
    // relative path has to spell the same folder as crashFolder(), or the report would look
    // elsewhere.
    void crashFile(const QString& name, qsizetype size) const
    {
        temp.write(QStringLiteral("home/.local/state/Quorvane/logs/") + name, QByteArray(size, 'x'));
    }

    DiagnosticsSources sources() const
    {
        DiagnosticsSources s;
        // A fixed clock keeps the golden text stable, and its single-digit hour, minute and second
        // show that the report pads them with zeros: 09:05:07.
        s.now = [] { return at("2026-12-17T09:05:07Z"); };
        s.bundle = {QStringLiteral("1.4.0"), QStringLiteral("212")};
        s.executablePath = QStringLiteral("/opt/quorvane/bin/quorvane");
        s.systemName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
        s.mailVersion = [] { return std::optional<QString>(QStringLiteral("0.9.1")); };
        // One permission is granted and the other refused, so the golden report covers both
        // wordings.
        s.mailAutomation = [] { return true; };
        s.accessibility = [] { return false; };
        s.activeModel = [] { return std::pair{QStringLiteral("groq"), QStringLiteral("llama-3.3-70b-versatile")}; };
        // No rule matches by default, so the line about the active provider is followed directly
        // by an empty line unless a case replaces this function.
        s.brokenReason = [](const QString&, const QString&) { return std::optional<QString>(); };
        s.duplicates = [] { return QStringList(); };
        s.probe = []() -> QCoro::Task<QString> { co_return QStringLiteral("Mail running: yes\nMail windows: 2"); };
        s.counters = [] { return QStringLiteral("reply insertions: 3 ok, 0 failed"); };
        s.crashFolder = crashFolder();
        s.homeFolder = home();
        s.requests = [] {
            return QList<RequestLogEntry>{entry("2026-12-17T09:05:07Z", "groq", "reply", 812, 95),
                                          entry("2026-12-16T18:00:00Z", "claude", "summarize", 1200, 240)};
        };
        return s;
    }

    test::TempDir temp;
};

TEST_F(DiagnosticsBundleTest, GoldenReport)
{
    crashFile(QStringLiteral("crash-20261216-101500.log"), 2048);
    // Built from UTF-8 because the dash and the bullets lie outside Latin-1. The column padding
    // and the empty lines are part of what is compared, and there is no line feed after the last
    // line.
    const QString expected = QString::fromUtf8(
        "=== Quorvane diagnostics ===\n"
        "Generated: 2026-12-17T09:05:07Z\n"
        "\n"
        "App:           Quorvane 1.4.0 (212)\n"
        "Executable:    /opt/quorvane/bin/quorvane\n"
        "System:        Debian GNU/Linux 12 (bookworm)\n"
        "Mail program:  0.9.1\n"
        "\n"
        "Mail Automation: granted\n"
        "Accessibility:   NOT granted\n"
        "\n"
        "Active provider: groq \u2014 model: llama-3.3-70b-versatile\n"
        "\n"
        "=== MailBridge probe ===\n"
        "Mail running: yes\n"
        "Mail windows: 2\n"
        "\n"
        "=== MailBridge counters (this session) ===\n"
        "reply insertions: 3 ok, 0 failed\n"
        "\n"
        "=== Crash dumps (~/.local/state/Quorvane/logs) ===\n"
        "  crash-20261216-101500.log (2048 bytes)\n"
        "\n"
        "=== Recent AI requests (last 50, metadata only) ===\n"
        "\u2022 2026-12-17T09:05:07Z [groq] reply in=812t out=95t\n"
        "\u2022 2026-12-16T18:00:00Z [claude] summarize in=1200t out=240t\n"
        "\n"
        "=== End ===");
    // Compared as std::string because GoogleTest prints a line-by-line difference for long strings
    // of that type, which shows at once which part of the report moved.
    EXPECT_EQ(build(sources()).toStdString(), expected.toStdString());
}

// Each case starts from the default sources, changes one thing and looks only at the part of the
// report that the change affects. Wording and layout as a whole are left to the golden test.
TEST_F(DiagnosticsBundleTest, ShapeOfTheReport)
{
    struct Case {
        const char* name;
        // Gets the fixture as well as the sources, because some cases change files in the
        // temporary folder and not a source function.
        std::function<void(DiagnosticsSources&, DiagnosticsBundleTest&)> arrange;
        // Receives the report twice: as one text for checks that span several lines, and split at
        // line feeds for checks on single lines.
        std::function<void(const QString& report, const QStringList& lines)> check;
    };
    auto after = [](const QStringList& lines, const char* header) {
        return lines.value(lines.indexOf(QString::fromUtf8(header)) + 1);
    };
    const Case cases[] = {
        {"no crash folder, no requests: (none) twice",
         [](DiagnosticsSources& s, DiagnosticsBundleTest&) { s.requests = [] { return QList<RequestLogEntry>(); }; },
         [&](const QString&, const QStringList& lines) {
             EXPECT_EQ(after(lines, "=== Crash dumps (~/.local/state/Quorvane/logs) ==="), QStringLiteral("  (none)"));
             EXPECT_EQ(after(lines, "=== Recent AI requests (last 50, metadata only) ==="), QStringLiteral("  (none)"));
             // Exactly two, so no other section may fall back to the same placeholder.
             EXPECT_EQ(lines.count(QStringLiteral("  (none)")), 2);
         }},
        {"120 requests: the 50 newest, newest first",
         [](DiagnosticsSources& s, DiagnosticsBundleTest&) {
             s.requests = [] {
                 QList<RequestLogEntry> entries;
                 const QDateTime newest = at("2026-12-17T09:00:00Z");
                 for (int i = 0; i < 120; ++i) {
                     // The loop index serves as both token counts, so a printed line tells which
                     // entry it came from. The date given here is replaced on the next line by one
                     // that lies i minutes before the newest.
                     RequestLogEntry e = entry("2026-12-17T09:00:00Z", "openai", "reply", i, i);
                     e.date = newest.addSecs(-60 * i);
                     entries << e;
                 }
                 return entries;
             };
         },
         [&](const QString&, const QStringList& lines) {
             // Anchored at the start of the line, so it picks up request lines but would not match
             // the indented bullets of the duplicate installations.
             const QStringList requests = lines.filter(QRegularExpression(QStringLiteral("^\u2022 ")));
             // Has to be an assertion that stops the check, since first() and last() below need a
             // list that is not empty.
             ASSERT_EQ(requests.size(), 50);
             EXPECT_EQ(requests.first(), QString::fromUtf8("\u2022 2026-12-17T09:00:00Z [openai] reply in=0t out=0t"));
             // The fiftieth entry has index 49: 09:00 less 49 minutes is 08:11, and both token
             // counts are 49. Entry 50 and everything older must be left out.
             EXPECT_EQ(requests.last(), QString::fromUtf8("\u2022 2026-12-17T08:11:00Z [openai] reply in=49t out=49t"));
         }},
        {"crash files: only non-empty crash-*, sorted by name, no hidden ones",
         [](DiagnosticsSources&, DiagnosticsBundleTest& t) {
             // Written before crash-1.log so that the order of creation differs from the order by
             // name that the check expects.
             t.crashFile(QStringLiteral("crash-2.log"), 20);
             t.crashFile(QStringLiteral("report.log"), 5);
             t.crashFile(QStringLiteral(".crash-0.log"), 7);
             t.crashFile(QStringLiteral("crash-1.log"), 3);
             // The running instance's own file, opened ahead of any crash.
             t.crashFile(QStringLiteral("crash-0.log"), 0);
         },
         [&](const QString&, const QStringList& lines) {
             const qsizetype header = lines.indexOf(QStringLiteral("=== Crash dumps (~/.local/state/Quorvane/logs) ==="));
             // Takes three lines although two files are expected: the empty third line ends the
             // section and so proves that none of the other three files is listed.
             EXPECT_EQ(lines.mid(header + 1, 3),
                       (QStringList{QStringLiteral("  crash-1.log (3 bytes)"), QStringLiteral("  crash-2.log (20 bytes)"),
                                    QString()}));
         }},
        {"a probe that outlasts its budget",
         [](DiagnosticsSources& s, DiagnosticsBundleTest&) {
             s.probe = []() -> QCoro::Task<QString> {
                 throw MailBridgeError::mailTimeout(30);
                 // Never reached, but its presence makes the lambda a coroutine. The exception
                 // therefore ends up in the task and surfaces when the task is awaited, as with a
                 // real probe, and is not thrown out of the call itself.
                 co_return QString();
             };
         },
         [&](const QString& report, const QStringList& lines) {
             EXPECT_EQ(after(lines, "=== MailBridge probe ==="), QStringLiteral("(failed to run)"));
             EXPECT_TRUE(report.endsWith(QStringLiteral("\n=== End ===")));
             // The sections after the failed probe must still be written in full; this line comes
             // from the default request list.
             EXPECT_TRUE(lines.contains(QString::fromUtf8("\u2022 2026-12-17T09:05:07Z [groq] reply in=812t out=95t")));
         }},
        {"a broken-provider rule matches",
         [](DiagnosticsSources& s, DiagnosticsBundleTest&) {
             // Answers only for the exact pair that the default active model reports, so the case
             // also proves that provider and model are handed over in this order.
             s.brokenReason = [](const QString& provider, const QString& model) {
                 return provider == QLatin1String("groq") && model == QLatin1String("llama-3.3-70b-versatile")
                            ? std::optional<QString>(QStringLiteral("rate limits"))
                            : std::nullopt;
             };
         },
         [&](const QString&, const QStringList& lines) {
             EXPECT_EQ(after(lines, "Active provider: groq \u2014 model: llama-3.3-70b-versatile"),
                       QString::fromUtf8("  \u26A0 Currently flagged broken in remote config: rate limits"));
         }},
        {"no broken-provider rule: the empty line follows at once",
         [](DiagnosticsSources&, DiagnosticsBundleTest&) {},
         [&](const QString&, const QStringList& lines) {
             EXPECT_EQ(after(lines, "Active provider: groq \u2014 model: llama-3.3-70b-versatile"), QString());
         }},
        {"two other copies",
         [](DiagnosticsSources& s, DiagnosticsBundleTest&) {
             s.duplicates = [] { return QStringList{QStringLiteral("/opt/a/quorvane"), QStringLiteral("/usr/bin/quorvane")}; };
         },
         [&](const QString& report, const QStringList&) {
             // Checked as one passage because the position matters: an empty line before the
             // warning, the indented paths in the given order, and an empty line before the probe
             // section.
             EXPECT_TRUE(report.contains(QString::fromUtf8("\n\n\u26A0 Duplicate installations detected:\n"
                                                           "  \u2022 /opt/a/quorvane\n"
                                                           "  \u2022 /usr/bin/quorvane\n"
                                                           "\n"
                                                           "=== MailBridge probe ===\n")));
         }},
        {"a probe answer with its own line feed",
         [](DiagnosticsSources& s, DiagnosticsBundleTest&) {
             s.probe = []() -> QCoro::Task<QString> { co_return QStringLiteral("Mail running: yes\n"); };
         },
         [&](const QString& report, const QStringList&) {
             // Three line feeds in a row: the probe's own, the one that ends its line and the one
             // of the empty separator line. The answer is thus inserted as it came, without
             // trimming.
             EXPECT_TRUE(report.contains(QStringLiteral("Mail running: yes\n\n\n=== MailBridge counters (this session) ===")));
         }},
        {"what cannot be had is said plainly",
         [](DiagnosticsSources& s, DiagnosticsBundleTest&) {
             s.bundle = {};
             s.mailVersion = [] { return std::optional<QString>(); };
             s.mailAutomation = [] { return false; };
             // A check that throws must count as a permission not granted and must not end the
             // report.
             s.accessibility = []() -> bool { throw std::runtime_error("no bus"); };
         },
         [&](const QString&, const QStringList& lines) {
             EXPECT_TRUE(lines.contains(QStringLiteral("App:           Quorvane ? (?)")));
             EXPECT_TRUE(lines.contains(QStringLiteral("Mail program:  not detected")));
             EXPECT_TRUE(lines.contains(QStringLiteral("Mail Automation: NOT granted")));
             EXPECT_TRUE(lines.contains(QStringLiteral("Accessibility:   NOT granted")));
         }},
    };
    // In order: the first case finds no crash folder; a later one fills it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sources are fresh for every case, but the temporary folder is shared, so crash files
        // written by one case are still there for those that follow.
        DiagnosticsSources s = sources();
        c.arrange(s, *this);
        const QString report = build(std::move(s));
        // Holds for every shape of the report, as does the fixed opening below, so both are
        // checked here and not in the single cases.
        EXPECT_FALSE(report.endsWith(QLatin1Char('\n')));
        EXPECT_TRUE(report.startsWith(QStringLiteral("=== Quorvane diagnostics ===\nGenerated: ")));
        c.check(report, report.split(QLatin1Char('\n')));
    }
}

TEST_F(DiagnosticsBundleTest, CarriesNoPrivateContent)
{
    // What the user wrote and read, and a key, sit in every source the report reads.
    const QString subject = QStringLiteral("Merger talks with Halvorsen");
    const QString body = QStringLiteral("please keep the offer of 4.2 million between us");
    const QString prompt = QStringLiteral("Write a warm reply declining the offer");
    const QString key = QStringLiteral("gsk_live_8f1c2d3e4f5a6b7c8d9e");
    DiagnosticsSources s = sources();
    s.requests = [=] {
        RequestLogEntry e = entry("2026-12-17T09:05:07Z", "groq", "reply", 812, 95);
        // Replaces the fixed previews with the texts searched for below, so that they really are
        // present in the data the report is built from.
        e.promptPreview = prompt + QLatin1Char(' ') + body + QLatin1Char(' ') + key;
        e.responsePreview = subject;
        return QList<RequestLogEntry>{e};
    };
    // The probe names a compose window's title only by its length.
    s.probe = [=]() -> QCoro::Task<QString> {
        co_return QStringLiteral("SE windows: 1\n  win: <title %1 chars>\n").arg(subject.size());
    };
    const QString report = build(std::move(s));
    // The search covers the whole report and not only the request lines, so a leak through any
    // section would be found.
    for (const QString& secret : {subject, body, prompt, key, QStringLiteral("Dana")})
        EXPECT_FALSE(report.contains(secret)) << secret.toStdString();
    // The subject has 27 characters. Finding its length shows that the probe's answer did reach
    // the report, so the missing subject is not merely the result of a missing section.
    EXPECT_TRUE(report.contains(QStringLiteral("<title 27 chars>")));
}

TEST(DiagnosticsBundleFolder, HomeIsWrittenAsTilde)
{
    struct Case {
        const char* folder;
        const char* home;
        const char* shown;
    };
    // In order: a folder inside the home folder is shortened; one whose name merely begins with
    // the same characters is not, so a plain prefix test would be wrong; a trailing slash is
    // dropped from a folder elsewhere; and a trailing slash on the home folder makes no
    // difference, with the home folder itself becoming a lone tilde.
    const Case cases[] = {
        {"/home/dana/.local/state/Quorvane/logs", "/home/dana", "~/.local/state/Quorvane/logs"},
        {"/home/dana2/logs", "/home/dana", "/home/dana2/logs"},
        {"/var/log/quorvane/", "/home/dana", "/var/log/quorvane"},
        {"/home/dana", "/home/dana/", "~"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiagnosticsBundle::displayedFolder(QString::fromLatin1(c.folder), QString::fromLatin1(c.home)),
                  QString::fromLatin1(c.shown))
            << c.folder;
}

} // namespace
} // namespace quorvane
