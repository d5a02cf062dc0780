// Indexing a large Maildir: a generated account of 50,000 messages, indexed from
// scratch (headers parsed) and again with the index of the first run (summaries
// reused). Reports wall time and the resident memory the store holds afterwards.
#include "mailhost/core/MailStore.h"
#include "mailhost/mime/Maildir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>

using namespace quorvane::mailhost;

namespace {

constexpr int kMessages = 50000;

long residentKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    return 0;
}

struct Corpus {
    QTemporaryDir dir;
    HostConfig config;
    Corpus()
    {
        const QString root = dir.path() + QStringLiteral("/Big");
        maildir::ensureFolder(root, QStringLiteral("INBOX"));
        maildir::ensureFolder(root, QStringLiteral("Archive"));
        for (int i = 0; i < kMessages; ++i) {
            const QString folder = i % 5 == 0 ? root + QStringLiteral("/.Archive") : root;
            const std::string path = (folder + QStringLiteral("/cur/%1.M%2P1Q1.bench:2,%3")
                                                   .arg(1700000000 + i)
                                                   .arg(i)
                                                   .arg(i % 3 == 0 ? QStringLiteral("S") : QString()))
                                         .toStdString();
            std::ofstream out(path, std::ios::binary);
            out << "From: Sender " << i % 997 << " <sender" << i % 997 << "@example.com>\n"
                << "To: Reader <reader@example.org>\n"
                << "Subject: =?UTF-8?Q?Message_" << i << "_=E2=80=94_weekly_update?=\n"
                << "Date: Mon, 12 May 2025 09:" << (i / 60) % 60 << ":" << i % 60 << " +0200\n"
                << "Message-ID: <msg-" << i << "@example.com>\n"
                << "References: <msg-" << (i > 0 ? i - 1 : 0) << "@example.com>\n"
                << "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n\n";
            for (int line = 0; line < 40; ++line)
                out << "Body line " << line << " of message " << i << ", with some ordinary text in it.\n";
        }
        Account a;
        a.id = QStringLiteral("BENCH");
        a.name = QStringLiteral("Big");
        a.maildir = root;
        a.addresses << QStringLiteral("reader@example.org");
        config.accounts << a;
    }
};

Corpus& corpus()
{
    static Corpus c;
    return c;
}

void BM_IndexFromScratch(benchmark::State& state)
{
    Corpus& c = corpus();
    for (auto _ : state) {
        QTemporaryDir data;
        const long before = residentKiB("VmRSS:");
        MailStore store(c.config, data.path());
        store.startIndexing();
        store.waitForIndexing();
        state.counters["messages"] = store.messageCount();
        state.counters["rss_growth_MiB"] = double(residentKiB("VmRSS:") - before) / 1024.0;
    }
    state.counters["peak_rss_MiB"] = double(residentKiB("VmHWM:")) / 1024.0;
}
BENCHMARK(BM_IndexFromScratch)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_ReindexWithSavedIndex(benchmark::State& state)
{
    Corpus& c = corpus();
    QTemporaryDir data;
    {
        MailStore first(c.config, data.path());
        first.startIndexing();
        first.waitForIndexing();
    }
    for (auto _ : state) {
        MailStore store(c.config, data.path());
        store.startIndexing();
        store.waitForIndexing();
        state.counters["messages"] = store.messageCount();
    }
}
BENCHMARK(BM_ReindexWithSavedIndex)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
