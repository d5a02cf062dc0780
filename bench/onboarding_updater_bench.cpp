// The updater's hot paths on realistic data, each checking its result:
//  - Ed25519 verification of a 100 MB archive beside SHA-512 over the same mapped bytes
//    (the verification hashes the bytes once with SHA-512, so the ratio should stay near 1);
//  - reading and choosing from a 500-item feed;
//  - a 100 MB loopback download followed by verification, with the main thread probed for
//    stalls (the download is written as it arrives; the verification runs on a pool thread).
// The compiled cpp-httplib of the system is built with these (its pkg-config flags).
#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#include "MainThreadStalls.h"
#include "platform/updater/UpdateSigning.h"
#include "providers/LoopbackServer.h"

#include "foundation/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/notifier/Notifier.h"
#include "platform/updater/Ed25519.h"
#include "platform/updater/FeedUpdater.h"
#include "platform/updater/UpdateFeed.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <chrono>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

// Times the update path from feed to verified archive, and pairs the heavy figures with a
// baseline: plain hashing for verification, an idle main thread for the download. One signed
// archive is made on first use and shared, as a file for the verification and as bytes for the
// loopback server. The feed case needs neither archive nor server, since it works on a document
// built in memory. Wrong results end a benchmark with an error instead of a figure.
constexpr qint64 archiveBytes = 100 * 1000 * 1000;

QByteArray pseudoRandom(qint64 size)
{
    // Left uninitialized because the loop writes every byte, which holds only when the size is a
    // multiple of 8: 100,000,000 bytes are exactly 12,500,000 words.
    QByteArray bytes(size, Qt::Uninitialized);
    quint64 state = 0x9E3779B97F4A7C15ull;
    auto* words = reinterpret_cast<quint64*>(bytes.data());
    for (qint64 i = 0; i < size / 8; ++i) {
        // An xorshift step: the state must not start at zero, or it would stay zero and fill the
        // archive with zeros. The fixed start gives the same bytes in each run.
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        words[i] = state;
    }
    return bytes;
}

// Holds the same content twice, in memory and on disk, with a signature over it. The temporary
// folder is a member, so the file at `path` lasts as long as this object.
struct Archive {
    QTemporaryDir folder;
    QString path;
    QByteArray bytes;
    TestSigningKey key;
    QByteArray publicKey;
    QByteArray signature;

    Archive()
        : bytes(pseudoRandom(archiveBytes))
    {
        path = folder.filePath(QStringLiteral("Quorvane-2.0.tar.gz"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.close();
        // verifyFile takes the decoded key, while the updater's configuration takes the Base64
        // text of the same key.
        publicKey = *Ed25519::decodePublicKey(key.publicKeyBase64());
        signature = key.sign(bytes);
    }
    // Built on the first call. Callers fetch it before their loops, so generating, writing and
    // signing 100 MB stays out of the measured rounds.
    static Archive& shared()
    {
        static Archive archive;
        return archive;
    }
};

QByteArray sha512OfFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    uchar* mapped = file.map(0, file.size());
    unsigned char digest[64];
    unsigned int length = 0;
    EVP_Digest(mapped, size_t(file.size()), digest, &length, EVP_sha512(), nullptr);
    file.unmap(mapped);
    // Copies the digest out of the stack buffer; the mapping is already gone here and is no longer
    // needed.
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}

// Both over the same file in one run: the ratio of the two is the figure to watch
// (verification may cost at most 1.3 × the hash).
void BM_Ed25519VerifyVersusSha512_100MB(benchmark::State& state)
{
    Archive& archive = Archive::shared();
    double verifySeconds = 0;
    double hashSeconds = 0;
    for (auto _ : state) {
        // The two parts are clocked separately because the benchmark's own time per round covers
        // both together.
        auto start = std::chrono::steady_clock::now();
        const bool valid = Ed25519::verifyFile(archive.publicKey, archive.signature, archive.path);
        verifySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        const QByteArray digest = sha512OfFile(archive.path);
        hashSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!valid || digest.size() != 64) {
            state.SkipWithError("verification failed");
            return;
        }
    }
    state.counters["verify_ms"] = 1000 * verifySeconds / double(state.iterations());
    state.counters["sha512_ms"] = 1000 * hashSeconds / double(state.iterations());
    // A ratio of totals, so the number of rounds cancels out: 650 ms of verifying against 500 ms
    // of hashing gives 1.3, which still counts as within the limit. The label only reports this
    // and does not fail the run.
    state.counters["ratio"] = verifySeconds / hashSeconds;
    state.SetLabel(verifySeconds <= 1.3 * hashSeconds ? "within 1.3 x SHA-512" : "SLOWER THAN 1.3 x SHA-512");
}
BENCHMARK(BM_Ed25519VerifyVersusSha512_100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ParseAndChoose500ItemFeed(benchmark::State& state)
{
    QList<FeedEntry> entries;
    for (int i = 0; i < 500; ++i) {
        // Builds run from 100 to 599 in rising order, so the expected choice is the last entry and
        // the whole list matters. The signatures have the length of real ones but are just a
        // repeated letter.
        FeedEntry entry{QString::number(100 + i), QStringLiteral("1.%1").arg(i),
                        QStringLiteral("https://updates.quorvane.app/Quorvane-1.%1.tar.gz").arg(i),
                        80'000'000 + i, QByteArray(64, char('a' + i % 26)).toBase64(), {}, {}};
        // Every fifth entry is beta, 100 in all. The last one (i = 499) is not, so the expected
        // build 599 does not depend on how beta entries are treated.
        if (i % 5 == 0)
            entry.channel = QStringLiteral("beta");
        if (i % 3 == 0)
            entry.releaseNotes = QStringLiteral("https://quorvane.app/notes/1.%1").arg(i);
        entries.append(entry);
    }
    const QByteArray feed = feedDocument(entries);
    for (auto _ : state) {
        const auto items = UpdateFeed::parse(feed);
        const auto chosen = UpdateFeed::choose(*items, 300, {});
        if (!items || items->size() != 500 || !chosen || chosen->build != 599) {
            state.SkipWithError("wrong result");
            return;
        }
    }
    state.counters["feed_kB"] = double(feed.size()) / 1000;
}
BENCHMARK(BM_ParseAndChoose500ItemFeed)->Unit(benchmark::kMillisecond);

void BM_MainThreadDuring100MBDownloadAndVerify(benchmark::State& state)
{
    Archive& archive = Archive::shared();
    LoopbackServer server;
    const std::string body = archive.bytes.toStdString();
    server.get("/Quorvane-2.0.tar.gz", [&body](const httplib::Request&, httplib::Response& response, int) {
        response.set_content(body, "application/gzip");
    });
    server.start();
    // The item is filled in by hand and passed straight to downloadUpdate, so the feed address set
    // below needs no handler on the server. Length and signature must match the served bytes, and
    // the signature must belong to the key given in the configuration.
    UpdateItem item;
    item.build = 200;
    item.shortVersion = QStringLiteral("2.0");
    item.enclosure.url = server.url(QStringLiteral("/Quorvane-2.0.tar.gz"));
    item.enclosure.length = archiveBytes;
    item.enclosure.type = QStringLiteral("application/gzip");
    item.enclosure.signature = archive.signature;
    DefaultsStore defaults;
    SystemClock clock;
    RecordingNotifier notifier;
    LongestStalls stalls;
    for (auto _ : state) {
        // A new folder for each round, so no round finds the file of an earlier one. It is
        // declared before the updater and therefore outlives it.
        QTemporaryDir downloads;
        FeedUpdater::Configuration configuration;
        configuration.feedUrl = server.url(QStringLiteral("/appcast.xml"));
        configuration.publicKey = archive.key.publicKeyBase64();
        configuration.downloadFolder = downloads.path();
        FeedUpdater updater(configuration, defaults, clock, notifier);
        std::optional<QString> path;
        bool done = false;
        // The captures live in the lambda object, not in the coroutine's frame, so `run` must stay
        // in scope until `done` is set. Calling run() on a temporary would leave the coroutine
        // with dangling references after its first suspension.
        auto run = [&]() -> QCoro::Task<> {
            try {
                QCoro::Task<QString> download = updater.downloadUpdate(item);
                path = co_await std::move(download);
            } catch (const std::exception&) {
            }
            done = true;
        };
        // Started before run(), so that work done synchronously before the first suspension counts
        // as a stall too.
        quorvane::test::MainThreadProbe probe;
        run();
        quorvane::test::runEventLoopUntil([&] { return done; }, std::chrono::seconds(120));
        stalls.add(probe);
        if (!path || QFile(*path).size() != archiveBytes) {
            state.SkipWithError("download failed");
            return;
        }
    }
    stalls.reportAgainstOneFrame(state);
}
BENCHMARK(BM_MainThreadDuring100MBDownloadAndVerify)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MainThreadIdle(benchmark::State& state)
{
    // The gaps of a main thread with nothing to do, for judging how much of the download's figure
    // is the machine's own noise.
    idleMainThreadFor(state, std::chrono::milliseconds(500));
}
BENCHMARK(BM_MainThreadIdle)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
