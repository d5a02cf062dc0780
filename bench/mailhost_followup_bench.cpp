// The mail host's two follow-up families over five accounts at the store's caps: 20 sent
// messages and 2 x 30 received ones per account, each with an 8 KB header block.
#include "mailhost/core/FollowUpFamilies.h"
#include "mailhost/core/MailStore.h"
#include "mailhost/core/SelectionModel.h"
#include "mailhost/mime/Maildir.h"
#include "support/MainThreadProbe.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quorvane::mailhost;
using namespace std::chrono_literals;

namespace {

QByteArray message(const QString& id, int minute)
{
    // The minute is padded to two digits, so 5 gives 09:05:00.
    QByteArray raw = QStringLiteral("From: Peer <peer@x.org>\nTo: me@me.example\nCc: other@x.org\nSubject: Re: Question\n"
                                    "Date: Mon, 12 May 2025 09:%1:00 +0000\nMessage-ID: <%2>\nReferences: <orig@x>\n")
                         .arg(minute % 60, 2, 10, QLatin1Char('0'))
                         .arg(id)
                         .toUtf8();
    // The filler consists of whole Received lines added before the blank line, so all of it counts
    // as header; the block ends at the first line that reaches 8,192 bytes.
    int n = 0;
    while (raw.size() < 8192)
        raw += QStringLiteral("Received: from relay%1.example.org by mx.example.org; Mon, 12 May 2025 09:14:00 +0200\n")
                   .arg(n++)
                   .toUtf8();
    // The headers already end in a newline, so the leading one here makes the blank line that
    // separates them from the body.
    return raw + "\nBody\n";
}

// Builds the mail folders on disk, indexes them and then answers requests through the endpoint.
// The endpoint is given plain pointers to the store and the selection, so it is declared after
// both and destroyed before them; the directory is declared first and so is removed last.
struct World {
    World()
    {
        // Runs on across folders and accounts while i restarts in each folder, so file names and
        // message IDs stay unique: the second account's first INBOX message is m81@x, although its
        // timestamp equals that of m1@x.
        int n = 0;
        for (int a = 0; a < 5; ++a) {
            Account account{QStringLiteral("ACC-%1").arg(a), QStringLiteral("Account %1").arg(a), QStringLiteral("Me"),
                            {QStringLiteral("me@me.example")}, dir.path() + QStringLiteral("/acc%1").arg(a)};
            for (const auto& [box, count] : {std::pair{QStringLiteral("INBOX"), 30}, std::pair{QStringLiteral("Sent"), 20},
                                             std::pair{QStringLiteral("Archive"), 30}}) {
                maildir::ensureFolder(account.maildir, box);
                for (int i = 0; i < count; ++i) {
                    QFile f(maildir::folderPath(account.maildir, box) + QStringLiteral("/cur/")
                            + maildir::makeFileName(QStringLiteral("%1.M%2P1Q1.bench").arg(1747000000 + i).arg(++n),
                                                    QStringLiteral("S")));
                    f.open(QIODevice::WriteOnly);
                    f.write(message(QStringLiteral("m%1@x").arg(n), i));
                }
            }
            config.accounts << account;
            ids.push_back(account.id.toStdString());
        }
        store = std::make_unique<MailStore>(config, dir.path() + QStringLiteral("/data"));
        store->startIndexing();
        // All messages must be on disk before indexing starts, and indexing must end before the
        // first request, or a run could see only some of them.
        store->waitForIndexing();
        endpoint = std::make_unique<ScriptEndpoint>(store.get(), &selection);
        addFollowUpFamilies(*endpoint);
    }
    // The answer arrives through a callback, so the event loop runs until it is there or ten
    // seconds have passed. A timeout gives an empty string, which counts as no records.
    QString run(const char* family, int limit)
    {
        const nlohmann::json request{{"family", family}, {"params", {{"accountIDs", ids}, {"limit", limit}}}};
        std::optional<ScriptResult> result;
        endpoint->run(QString::fromStdString(request.dump()), 10, [&](const ScriptResult& r) { result = r; });
        quorvane::test::runEventLoopUntil([&] { return result.has_value(); }, 10s);
        return result ? result->text : QString();
    }

    QTemporaryDir dir;
    HostConfig config;
    nlohmann::json ids = nlohmann::json::array();
    std::unique_ptr<MailStore> store;
    SelectionModel selection;
    std::unique_ptr<ScriptEndpoint> endpoint;
};

void BM_HostFollowUpFamiliesFiveAccounts(benchmark::State& state)
{
    World world;
    qsizetype records = 0;
    qsizetype size = 0;
    for (auto _ : state) {
        // The limits equal the folder sizes: 20 in Sent, and 30 each in INBOX and Archive.
        const QString sent = world.run("followUpSentMetadata", 20);
        const QString received = world.run("followUpReceivedMetadata", 30);
        records = sent.count(QStringLiteral("<<<|WAITING_ON_RECORD|>>>")) + received.count(QStringLiteral("<<<|WAITING_ON_RECORD|>>>"));
        size = sent.size() + received.size();
    }
    // Each account yields 20 + 2 x 30 = 80 records, 400 in all; the count checked is that of the
    // last iteration.
    if (records != 5 * 80)
        state.SkipWithError("records missing");
    // Two bytes per UTF-16 unit, in decimal megabytes.
    state.counters["answer_MB"] = double(size * 2) / 1e6;
}
BENCHMARK(BM_HostFollowUpFamiliesFiveAccounts)->Unit(benchmark::kMillisecond);

} // namespace
