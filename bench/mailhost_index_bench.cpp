// Indexing a large Maildir account: 50,000 varied messages (plain, multipart with
// HTML and attachments, newsletters, reply chains, encoded headers in several
// charsets) in eight folders, about 210 MB. Measured: indexing from scratch, a
// restart with the saved index and nothing changed, and a restart after another
// program delivered into one folder. After a restart, the first listing of the
// 5,000-message list folder is timed too (what a first Messages call asks of the store).
// Beside them, `notmuch new` on the same Maildir with nothing changed (when notmuch is
// installed; its database is built once next to the corpus and kept).
//
// Every run is a process of its own, as a start of the host is: this program started
// again (its entry point is wrapped, see mailhost_index_bench.libs) with
// QUORVANE_INDEX_BENCH_CHILD set. So the figures are the whole process's: wall time of
// the indexing, CPU time of all its threads, peak and final resident memory. The
// corpus is built once by a child of its own and kept (next to this program, or where
// QUORVANE_INDEX_BENCH_CORPUS says) for later runs; building it is never measured.
#include "PageFaults.h"

#include "mailhost/core/MailStore.h"
#include "mailhost/mime/Maildir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

// Handed on to notmuch by runMeasured, with one variable replaced.
extern char** environ;

using namespace quorvane::mailhost;
using nlohmann::json;

namespace {

// Written into the manifest and compared by corpus(). A kept corpus with the same string is reused
// as it is, so a change to Writer or buildCorpus takes effect on such a corpus once this string
// changes too.
constexpr const char* kCorpusVersion = "corpus-v2";
// The counts add up to 50,000. A std::map walks its keys in sorted order, not as written here, and
// buildCorpus numbers the messages along that walk: Archive gets 0 to 11999, Drafts starts at
// 12000, then INBOX follows.
const std::map<QString, int> kFolders = {{QStringLiteral("INBOX"), 20000}, {QStringLiteral("Archive"), 12000},
                                          {QStringLiteral("Sent"), 6000},   {QStringLiteral("Lists/dev"), 5000},
                                          {QStringLiteral("Lists/announce"), 3000}, {QStringLiteral("Junk"), 2000},
                                          {QStringLiteral("Trash"), 1500},  {QStringLiteral("Drafts"), 500}};

// Takes the field name with its colon, as in "VmRSS:", and matches it at the start of a line. stol
// skips the blanks after the name and stops before the unit. A field that is not found gives 0.
long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    return 0;
}

// The process's CPU time (all its threads), user and system apart, and its page faults.
struct Usage {
    qint64 userNs = 0;
    qint64 systemNs = 0;
    qint64 faults = 0;
    // Counters since the process started, so a caller takes two readings and subtracts.
    // RUSAGE_SELF leaves out child processes.
    static Usage now()
    {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        // Seconds and microseconds to nanoseconds: 2 s and 500 us give 2,000,500,000.
        auto ns = [](const timeval& t) { return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_usec) * 1000; };
        // Faults served from memory and faults that had to read from disk are added together.
        return {ns(u.ru_utime), ns(u.ru_stime), qint64(u.ru_minflt + u.ru_majflt)};
    }
};

// ---- The corpus -------------------------------------------------------------------

const char* const kFirst[] = {"Ana", "Ben", "Chloe", "Dmitri", "Élodie", "Farid", "Grete", "Hiro", "Ines", "Jonas",
                              "Kwame", "Lena", "Marco", "Nora", "Oskar", "Priya", "Quentin", "Rosa", "Søren", "Tomás"};
const char* const kLast[] = {"Silva", "Okafor", "Martin", "Petrov", "Durand", "Haddad", "Müller", "Sato", "García",
                             "Berg", "Mensah", "Novak", "Rossi", "Lindqvist", "Nowak", "Iyer", "Leroy", "Costa"};
const char* const kWords[] = {"quarterly", "report",  "invoice", "meeting", "agenda",  "release", "draft",  "budget",
                              "review",    "offsite", "travel",  "update",  "roadmap", "hiring",  "launch", "support",
                              "contract",  "design",  "server",  "billing", "weekly",  "notes",   "plan",   "team"};
const char* const kDomains[] = {"northwind.example", "contoso.example", "fabrikam.example", "example.org",
                                "lists.example.net", "mail.example.com"};

// Makes the messages from one seeded random sequence. Every pick moves that sequence on, so
// adding, removing or reordering a pick changes the mail written after it, and kCorpusVersion then
// has to change as well.
class Writer {
public:
    explicit Writer(quint32 seed) : m_random(seed) {}
    // Gives 0 to n - 1; n must be above zero.
    int pick(int n) { return int(m_random.bounded(n)); }
    QByteArray words(int n)
    {
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out += QByteArray(i ? " " : "") + kWords[pick(std::size(kWords))];
        return out;
    }
    QByteArray person()
    {
        // A few correspondents write much of the mail, as they do.
        const bool frequent = pick(10) < 4;
        // Four times in ten the name comes from the first five first names and first four last
        // names, so 20 combinations recur often. The domain is picked apart from the name, so one
        // name can turn up with up to four addresses.
        const int f = frequent ? pick(5) : pick(std::size(kFirst)), l = frequent ? pick(4) : pick(std::size(kLast));
        const QByteArray name = QByteArray(kFirst[f]) + ' ' + kLast[l];
        const QByteArray address = (QByteArray(kFirst[f]) + '.' + kLast[l]).toLower() + '@' + kDomains[pick(4)];
        // Non-ASCII names travel as encoded words, in either encoding.
        bool ascii = true;
        // The name is a run of UTF-8 bytes. Where char is signed, bytes from 0x80 up are negative
        // and would pass as ASCII without the cast.
        for (char c : name)
            ascii = ascii && uchar(c) < 0x80;
        if (ascii)
            return name + " <" + address + '>';
        if (pick(2))
            return "=?UTF-8?B?" + name.toBase64() + "?= <" + address + '>';
        // Percent encoding with '=' as its escape sign yields the Q encoding. Spaces are kept out
        // of it so that they can become underscores: "Élodie Silva" turns into "=C9lodie_Silva".
        // The names in the tables all fit Latin-1, so toLatin1 loses nothing.
        return "=?ISO-8859-1?Q?" + QString::fromUtf8(name).toLatin1().toPercentEncoding(" ", {}, '=').replace(' ', '_')
               + "?= <" + address + '>';
    }
    QByteArray subject(int i)
    {
        // At least three words, so s[0] below exists.
        QByteArray s = words(3 + pick(6));
        s[0] = char(toupper(s[0]));
        // Picks 3, 4 and 5 share the default, so half of the subjects are plain ones ending in the
        // message number. The "Re: " here is drawn independently of the reply headers in
        // message().
        switch (pick(6)) {
        case 0:
            return "=?UTF-8?Q?" + (s + " \xe2\x80\x94 n\xc2\xb0" + QByteArray::number(i)).toPercentEncoding(" ", {}, '=').replace(' ', '_') + "?=";
        case 1:
            return "=?UTF-8?B?" + (s + " \xe6\x9c\x88\xe6\xac\xa1\xe5\xa0\xb1\xe5\x91\x8a").toBase64() + "?=";
        case 2:
            return "Re: " + s;
        default:
            return s + " #" + QByteArray::number(i);
        }
    }
    static QByteArray messageId(int i) { return "<m" + QByteArray::number(i) + ".qv@" + kDomains[i % 6] + '>'; }
    // The size is a lower bound: whole sentences are added until it is reached. For a positive
    // size the text ends in a newline, which the multipart bodies rely on to start their next
    // boundary on a line of its own.
    QByteArray paragraphs(int bytes)
    {
        QByteArray out;
        while (out.size() < bytes)
            out += words(8 + pick(10)) + ".\n" + (pick(4) ? "" : "\n");
        return out;
    }
    // Builds headers, an empty line and the body, with bare LF line ends. The number i fixes the
    // Message-ID and the date; the folder decides whether the account's owner is sender or
    // recipient and whether list headers are certain.
    QByteArray message(int i, const QString& folder)
    {
        QByteArray h;
        const bool sent = folder == QLatin1String("Sent") || folder == QLatin1String("Drafts");
        h += "From: " + (sent ? QByteArray("Ana Silva <ana.silva@northwind.example>") : person()) + '\n';
        h += "To: " + (sent ? person() : QByteArray("Ana Silva <ana.silva@northwind.example>")) + '\n';
        if (pick(4) == 0)
            h += "Cc: " + person() + ", " + person() + '\n';
        h += "Subject: " + subject(i) + '\n';
        // The ranges keep each date valid without padding: days 1 to 28, hours 0 to 23, minutes 10
        // to 59. Message 100 is dated 17 May 2025 4:10:00.
        h += "Date: " + QByteArray::number(1 + i % 28) + " May 2025 " + QByteArray::number(i % 24) + ':'
             + QByteArray::number(10 + i % 50) + ":00 " + (pick(2) ? "+0200" : "-0500") + '\n';
        h += "Message-ID: " + messageId(i) + '\n';
        // The test for 7 keeps i / 7 at one or more, as pick needs a positive bound.
        if (pick(3) == 0 && i >= 7) { // a reply in a thread of earlier messages
            // At most 12 ancestors, and no more than exist at steps of seven. For message 30, 30 /
            // 7 allows up to 4; a depth of 4 refers to messages 2, 9, 16 and 23, and 23 is also
            // the one in In-Reply-To.
            const int depth = 1 + pick(std::min(12, i / 7));
            QByteArray refs;
            // Oldest ancestor first, the direct parent last. The newline and space between ids
            // fold the header over several lines. As numbers run on across folders, an ancestor
            // may lie in another folder.
            for (int d = depth; d > 0; --d)
                refs += messageId(i - d * 7) + (d > 1 ? "\n " : "");
            h += "In-Reply-To: " + messageId(i - 7) + '\n';
            h += "References: " + refs + '\n';
        }
        // Outside the Lists/ folders about one message in ten gets list headers as well.
        const bool list = folder.startsWith(QLatin1String("Lists/")) || pick(10) == 0;
        if (list)
            h += "List-Unsubscribe: <https://lists.example.net/u/" + QByteArray::number(pick(99999))
                 + ">, <mailto:leave@lists.example.net>\nList-Id: <dev.lists.example.net>\n";
        h += "MIME-Version: 1.0\nReceived: from mx" + QByteArray::number(pick(9)) + ".example.net by mail.northwind.example; "
             + QByteArray::number(1 + i % 28) + " May 2025\n";
        // Text lines here start with a word or a tag and base64 has no hyphen, so no line of a
        // part can be taken for this boundary.
        const QByteArray b = "b" + QByteArray::number(i) + "x" + QByteArray::number(pick(1 << 20));
        // Mail with list headers takes 3 and so is plain text. Of the rest, 8 in 20 are plain, 7
        // alternative, 3 carry an attachment and 2 are HTML only.
        const int kind = list ? 3 : pick(20);
        QByteArray body;
        if (kind < 8) { // plain
            h += "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n";
            body = paragraphs(600 + pick(3000));
        } else if (kind < 15) { // alternative
            const QByteArray text = paragraphs(500 + pick(2000));
            h += "Content-Type: multipart/alternative; boundary=\"" + b + "\"\n";
            // Both parts hold the same text. In the HTML part each newline becomes "=\n", a soft
            // line break that quoted-printable decoding removes. The generated text holds no '='
            // itself, so nothing else needs escaping.
            body = "--" + b + "\nContent-Type: text/plain; charset=utf-8\n\n" + text + "--" + b
                   + "\nContent-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n<html><body><p>"
                   + QByteArray(text).replace("\n", "</p>=\n<p>") + "</p></body></html>\n--" + b + "--\n";
        } else if (kind < 18) { // attachment
            // Random bytes, 3,000 to 14,999 of them, a third more once in base64.
            QByteArray blob(3000 + pick(12000), '\0');
            for (char& c : blob)
                c = char(pick(256));
            h += "Content-Type: multipart/mixed; boundary=\"" + b + "\"\n";
            body = "--" + b + "\nContent-Type: text/plain; charset=utf-8\n\n" + paragraphs(300 + pick(800)) + "--" + b
                   + "\nContent-Type: application/pdf; name=\"" + words(2).replace(' ', '-') + ".pdf\"\n"
                   + "Content-Disposition: attachment\nContent-Transfer-Encoding: base64\n\n";
            const QByteArray encoded = blob.toBase64();
            // Lines of 76 characters, the longest that MIME allows for base64. mid() returns what
            // is left for the last one: 3,000 bytes make 4,000 characters in 53 lines.
            for (qsizetype at = 0; at < encoded.size(); at += 76)
                body += encoded.mid(at, 76) + '\n';
            body += "--" + b + "--\n";
        } else { // newsletter, HTML only, Latin-1
            h += "Content-Type: text/html; charset=iso-8859-1\n";
            body = "<html><head><style>p{margin:0}</style></head><body><h1>" + words(4) + "</h1>";
            // The limit is drawn anew on each pass. The loop can end once the body has 2,500 bytes
            // and must end by 6,499. The raw 0xE9 bytes added below are valid in the declared
            // Latin-1 but not as UTF-8, so reading this body right takes the charset header.
            while (body.size() < 2500 + pick(4000))
                body += "<p>" + words(12) + " \xe9t\xe9 <a href=\"https://lists.example.net/a/" + QByteArray::number(pick(1 << 20))
                        + "\">" + words(2) + "</a></p>\n";
            body += "</body></html>\n";
        }
        return h + '\n' + body;
    }

private:
    QRandomGenerator m_random;
};

// Sets access and modification time alike, to the whole second.
void setTimes(const QString& path, time_t when)
{
    const timespec t[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, 0);
}

// Returns the child's exit code, 0 for success. Everything is written under a ".partial" name and
// renamed at the very end, so a build that stops halfway leaves no half-filled directory under the
// target's name; its remains are cleared at the next build.
int buildCorpus(const QString& target)
{
    const QString partial = target + QStringLiteral(".partial");
    QDir(partial).removeRecursively();
    const QString root = partial + QStringLiteral("/Big");
    int i = 0;
    json counts = json::object();
    for (const auto& [folder, count] : kFolders) {
        if (!maildir::ensureFolder(root, folder))
            return 1;
        const QString path = maildir::folderPath(root, folder);
        // Seeded from the folder's name, so each folder draws from a sequence of its own.
        Writer w(quint32(qHash(folder)));
        QString keywords;
        // Junk mail carries the letter that stands for the junk keyword in this folder; it is
        // appended to the flags in each file name. In the other folders the string stays empty.
        if (folder == QLatin1String("Junk"))
            keywords = QChar(maildir::Keywords(path).letterFor(maildir::kJunkKeyword, true));
        // k counts within the folder, while i runs on through all folders and so keeps file names
        // and Message-IDs distinct. The first file in Drafts has i = 12000 and k = 0:
        // "1700012000.M12000P0Q1.bench".
        for (int k = 0; k < count; ++k, ++i) {
            const QString unique = QStringLiteral("%1.M%2P%3Q1.bench").arg(1700000000 + i).arg(i).arg(k);
            // About a tenth of INBOX is left in new/, under the bare unique name without flags.
            // For those files the flags drawn below go unused.
            const bool fresh = folder == QLatin1String("INBOX") && w.pick(10) == 0;
            QString flags = w.pick(10) < 7 ? QStringLiteral("S") : QString();
            if (w.pick(20) == 0)
                flags += u'F';
            if (w.pick(10) == 0)
                flags += u'R';
            const QString file = fresh ? path + QStringLiteral("/new/") + unique
                                       : path + QStringLiteral("/cur/") + maildir::makeFileName(unique, flags + keywords);
            std::ofstream out(QFile::encodeName(file).constData(), std::ios::binary);
            const QByteArray raw = w.message(i, folder);
            out.write(raw.constData(), raw.size());
            // Catches a file that could not be opened too, as such a stream stays in its failed
            // state through the write.
            if (!out)
                return 1;
        }
        counts[folder.toStdString()] = count;
    }
    // Mail that has sat a while: folder times well before any run.
    const time_t past = ::time(nullptr) - 3600;
    // Has to follow the last file written, since creating a file moves its directory's
    // modification time. The rename further down leaves the times of cur and new alone.
    for (const auto& [folder, count] : kFolders)
        for (const char* sub : {"/cur", "/new"})
            setTimes(maildir::folderPath(root, folder) + QLatin1String(sub), past);
    // Written after all the mail: its version is what corpus() takes as proof of a finished build.
    QFile manifest(partial + QStringLiteral("/manifest.json"));
    if (!manifest.open(QIODevice::WriteOnly))
        return 1;
    // By now i is the total over all folders, the figure the benchmarks later expect from the
    // store.
    manifest.write(QByteArray::fromStdString(json{{"version", kCorpusVersion}, {"messages", i}, {"folders", counts}}.dump()));
    manifest.close();
    // A directory cannot be renamed over one that still holds files, so an older corpus goes
    // first.
    QDir(target).removeRecursively();
    return QDir().rename(partial, target) ? 0 : 1;
}

// ---- One start of the store -------------------------------------------------------

int indexOnce(const QString& corpus, const QString& data)
{
    HostConfig config = HostConfig::forMaildir(corpus + QStringLiteral("/Big"));
    // Taken after the Qt application object exists and before the store is built, so the
    // differences cover the store's construction and indexing but not the program's start-up.
    const Usage before = Usage::now();
    QElapsedTimer wall;
    wall.start();
    MailStore store(config, data);
    store.startIndexing();
    store.waitForIndexing();
    // The clock stops first, so the readings that follow do not count as indexing time.
    const qint64 ns = wall.nsecsElapsed();
    const Usage after = Usage::now();
    const long peakKiB = statusKiB("VmHWM:"), rssKiB = statusKiB("VmRSS:"); // before the look below
    const IndexingStats stats = store.lastIndexingStats();
    // The first listing of a large folder after the start, as a client's first request.
    QElapsedTimer firstListing;
    firstListing.start();
    // This has to be the first request to the store: the check below lists every folder and would
    // leave nothing "first" to time.
    const qsizetype listed = store.messages(config.accounts[0].id, QStringLiteral("Lists/dev")).size();
    const qint64 firstListingNs = firstListing.nsecsElapsed();
    // A look at the result: every message has an id, a Message-ID and a folder.
    int complete = 0;
    // Each comparison adds 0 or 1. measure() wants the sum to equal the number of messages, so an
    // incomplete record shows as a shortfall, and so does one listed under the wrong folder.
    for (const MailboxInfo& mb : store.mailboxes(config.accounts[0].id))
        for (const MessageRecord& r : store.messages(config.accounts[0].id, mb.name))
            complete += r.id > 0 && !r.messageId.isEmpty() && r.mailbox == mb.name;
    const json report = {{"wall_ns", ns},
                         {"user_ns", after.userNs - before.userNs},
                         {"system_ns", after.systemNs - before.systemNs},
                         {"page_faults", after.faults - before.faults},
                         {"peak_rss_kib", peakKiB},
                         {"rss_kib", rssKiB},
                         {"messages", store.messageCount()},
                         {"complete", complete},
                         {"folders_read", stats.foldersRead},
                         {"files_examined", stats.filesExamined},
                         {"headers_parsed", stats.headersParsed},
                         {"first_listing_ns", firstListingNs},
                         {"first_listing_size", listed}};
    // The parent parses the whole of standard output as one JSON value, so nothing else may be
    // printed there by this process. Diagnostics belong on standard error, which is passed
    // through.
    std::printf("%s\n", report.dump().c_str());
    return 0;
}

// "corpus" builds the corpus, while any other role indexes. Paths arrive in environment variables,
// so the command line stays free of options of its own.
int runChild(int argc, char** argv, const QByteArray& role)
{
    QCoreApplication app(argc, argv);
    if (role == "corpus")
        return buildCorpus(qEnvironmentVariable("QUORVANE_INDEX_BENCH_TARGET"));
    return indexOnce(qEnvironmentVariable("QUORVANE_INDEX_BENCH_TARGET"), qEnvironmentVariable("QUORVANE_INDEX_BENCH_DATA"));
}

// ---- The parent: Google Benchmark -------------------------------------------------

std::optional<json> child(const char* role, const QString& target, const QString& data = {})
{
    // Starts this same program with the role in its environment, which __wrap_main looks for. The
    // variables go into a copy, so the parent itself does not turn into a child. Gives nullopt
    // when the process cannot start, crashes or exits with another code than 0.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVANE_INDEX_BENCH_CHILD"), QString::fromLatin1(role));
    env.insert(QStringLiteral("QUORVANE_INDEX_BENCH_TARGET"), target);
    env.insert(QStringLiteral("QUORVANE_INDEX_BENCH_DATA"), data);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer wall;
    wall.start();
    p.start(QCoreApplication::applicationFilePath(), {});
    // No time limit, as building the corpus or a first index can take long.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    const qint64 processNs = wall.nsecsElapsed();
    const QByteArray out = p.readAllStandardOutput().trimmed();
    // The corpus child prints nothing and gets an empty object, which is enough for corpus() to
    // see that it succeeded. The last argument makes a parse error yield a discarded value instead
    // of an exception.
    json report = out.isEmpty() ? json::object() : json::parse(out.constData(), nullptr, false);
    if (report.is_object())
        report["process_ns"] = processNs; // from exec to exit, program start-up included
    return report;
}

// The path is the directory that holds the manifest and the Maildir "Big"; the count comes from
// the manifest.
struct Corpus {
    QString path;
    int messages = 0;
};

// The work is done on the first call and its outcome kept for the whole process, a failure
// included: later benchmarks then skip at once instead of building again. The pointer stays valid,
// as it refers to the static.
const Corpus* corpus()
{
    static std::optional<Corpus> built = [] () -> std::optional<Corpus> {
        const QString path = qEnvironmentVariableIsSet("QUORVANE_INDEX_BENCH_CORPUS")
                                 ? qEnvironmentVariable("QUORVANE_INDEX_BENCH_CORPUS")
                                 : QCoreApplication::applicationDirPath() + QStringLiteral("/mailhost-index-corpus");
        // Reads the file at each call, so that the second look sees what the child has just
        // written. A missing or unreadable manifest becomes an empty object, because value()
        // throws on anything but an object.
        auto manifest = [&] {
            QFile f(path + QStringLiteral("/manifest.json"));
            json m = f.open(QIODevice::ReadOnly) ? json::parse(f.readAll().toStdString(), nullptr, false) : json();
            return m.is_object() ? m : json::object();
        };
        // The child is started only when the version differs, so a kept corpus costs one file
        // read.
        if (manifest().value("version", "") != kCorpusVersion && !child("corpus", path))
            return std::nullopt;
        const json m = manifest();
        if (m.value("version", "") != kCorpusVersion)
            return std::nullopt;
        return Corpus{path, m.value("messages", 0)};
    }();
    return built ? &*built : nullptr;
}

// One measured start: its figures as counters, its wall time as the iteration's time.
bool measure(benchmark::State& state, const json& r, int expected)
{
    // The default of -1 makes a missing field fail the check as well.
    if (r.value("messages", -1) != expected || r.value("complete", -1) != expected) {
        state.SkipWithError("the index does not hold every message");
        return false;
    }
    // The benchmarks use manual time, so this value, in seconds, is what gets reported; starting
    // the child and checking its result stay out of it. The counters below are assigned, not
    // summed, and end up holding the last iteration's figures.
    state.SetIterationTime(r.value("wall_ns", 0.0) / 1e9);
    state.counters["cpu_ms"] = (r.value("user_ns", 0.0) + r.value("system_ns", 0.0)) / 1e6;
    state.counters["user_ms"] = r.value("user_ns", 0.0) / 1e6;
    state.counters["page_faults"] = r.value("page_faults", 0);
    state.counters["page_fault_us"] = pageFaultMicros();
    state.counters["peak_rss_MiB"] = r.value("peak_rss_kib", 0.0) / 1024;
    state.counters["rss_MiB"] = r.value("rss_kib", 0.0) / 1024;
    state.counters["folders_read"] = r.value("folders_read", 0);
    state.counters["files_examined"] = r.value("files_examined", 0);
    state.counters["headers_parsed"] = r.value("headers_parsed", 0);
    state.counters["messages"] = expected;
    state.counters["process_ms"] = r.value("process_ns", 0.0) / 1e6;
    if (r.contains("first_listing_ns")) {
        state.counters["first_listing_ms"] = r.value("first_listing_ns", 0.0) / 1e6;
        state.counters["first_listing_size"] = r.value("first_listing_size", 0);
    }
    return true;
}

void BM_IndexFromScratch(benchmark::State& state)
{
    const Corpus* c = corpus();
    if (!c) {
        state.SkipWithError("no corpus");
        return;
    }
    for (auto _ : state) {
        // A new empty directory for each iteration, so there is no saved index to start from. It
        // is removed when the iteration ends, after the child has exited.
        QTemporaryDir data;
        const auto r = child("index", c->path, data.path());
        if (!r || !measure(state, *r, c->messages))
            return;
        if (r->value("headers_parsed", 0) != c->messages)
            state.SkipWithError("a fresh index must read every message");
    }
}
// A fixed number of iterations, as each one indexes the whole corpus and the library would
// otherwise choose the count itself.
BENCHMARK(BM_IndexFromScratch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_RestartNothingChanged(benchmark::State& state)
{
    const Corpus* c = corpus();
    QTemporaryDir data;
    // This unmeasured run saves the index in the directory that the iterations then share.
    if (!c || !child("index", c->path, data.path())) {
        state.SkipWithError("no corpus or no first index");
        return;
    }
    for (auto _ : state) {
        const auto r = child("index", c->path, data.path());
        if (!r || !measure(state, *r, c->messages))
            return;
        // Zero is the expected figure, so the default is -1 and a missing field does not pass for
        // it.
        if (r->value("folders_read", -1) != 0)
            state.SkipWithError("an unchanged folder was read again");
    }
}
BENCHMARK(BM_RestartNothingChanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_RestartAfterDeliveryToOneFolder(benchmark::State& state)
{
    const Corpus* c = corpus();
    QTemporaryDir data;
    if (!c || !child("index", c->path, data.path())) {
        state.SkipWithError("no corpus or no first index");
        return;
    }
    // Another program delivers into the development list between starts.
    const QString folder = maildir::folderPath(c->path + QStringLiteral("/Big"), QStringLiteral("Lists/dev"));
    // Kept from before the first delivery, as each file added to new/ changes these times.
    struct stat before {};
    ::stat(QFile::encodeName(folder + QStringLiteral("/new")).constData(), &before);
    QStringList delivered;
    Writer w(7);
    for (auto _ : state) {
        // The file names start with 1800000000, while those of the corpus end at 1700049999, so
        // they cannot meet.
        const QString file = folder + QStringLiteral("/new/1800000000.M%1P1Q1.delivered").arg(delivered.size());
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        // Numbers from 90000 on lie beyond the corpus's 50,000, which keeps the Message-IDs apart
        // from those already there.
        f.write(w.message(90000 + int(delivered.size()), QStringLiteral("Lists/dev")));
        f.close();
        // Noted before the run, so the file is removed even when that run fails.
        delivered << file;
        const auto r = child("index", c->path, data.path());
        // Earlier deliveries stay in place, so the expected total grows by one each time: 50,001,
        // then 50,002, then 50,003. A failure leaves the loop with break, not return, so that the
        // clean-up below still happens.
        if (!r || !measure(state, *r, c->messages + int(delivered.size())))
            break;
        // Earlier deliveries are in the saved index by now, so one new header is expected in every
        // iteration.
        if (r->value("folders_read", -1) != 1 || r->value("headers_parsed", -1) != 1)
            state.SkipWithError("more than the one folder was read again");
    }
    // The corpus as it was, its folder times too.
    for (const QString& file : delivered)
        QFile::remove(file);
    // After the removals, since these change the directory's modification time again.
    const timespec t[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(folder + QStringLiteral("/new")).constData(), t, 0);
}
BENCHMARK(BM_RestartAfterDeliveryToOneFolder)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// ---- notmuch on the same Maildir ---------------------------------------------------

struct Measured {
    // Stays false on the early returns of runMeasured, whose other figures then mean nothing.
    bool ok = false;
    qint64 wallNs = 0;
    qint64 userNs = 0;
    qint64 systemNs = 0;
    long peakKiB = 0;
};

// Runs a program to its end, its output discarded, with its own resource use.
Measured runMeasured(const QStringList& args, const QByteArray& configFile)
{
    std::vector<QByteArray> storage;
    for (const QString& a : args)
        storage.push_back(QFile::encodeName(a));
    // The pointers lead into the strings above, so they are collected once that vector has stopped
    // growing. Both lists end in a null pointer, as exec requires.
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStorage;
    // An inherited NOTMUCH_CONFIG is dropped, so the one added below is the sole entry of that
    // name. The 15 is the length of the prefix with its '='.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "NOTMUCH_CONFIG=", 15) != 0)
            envStorage.emplace_back(*e);
    envStorage.push_back("NOTMUCH_CONFIG=" + configFile);
    std::vector<char*> envp;
    for (QByteArray& e : envStorage)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer wall;
    wall.start();
    pid_t pid = 0;
    Measured m;
    // Looks the program up in PATH. The file actions have to be released on both ways out.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return m;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage u{};
    // wait4 reports the resources of this one process, whereas RUSAGE_CHILDREN would add up all
    // children waited for so far.
    if (::wait4(pid, &status, 0, &u) != pid)
        return m;
    m.wallNs = wall.nsecsElapsed();
    auto ns = [](const timeval& t) { return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_usec) * 1000; };
    m.userNs = ns(u.ru_utime);
    m.systemNs = ns(u.ru_stime);
    // Linux gives this value in KiB.
    m.peakKiB = u.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

void BM_NotmuchNewNothingChanged(benchmark::State& state)
{
    const Corpus* c = corpus();
    if (!c || QStandardPaths::findExecutable(QStringLiteral("notmuch")).isEmpty()) {
        state.SkipWithError("no corpus or no notmuch");
        return;
    }
    // Its database beside the corpus, built once (minutes) and kept.
    const QString home = c->path + QStringLiteral(".notmuch");
    QDir().mkpath(home + QStringLiteral("/db"));
    const QByteArray config = QFile::encodeName(home + QStringLiteral("/config"));
    QFile f(QString::fromLocal8Bit(config));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        state.SkipWithError("no notmuch configuration");
        return;
    }
    // Written anew on each run, so it matches the corpus path in use. The database path lies
    // outside mail_root, which keeps its files out of the Maildir being indexed.
    f.write("[database]\npath=" + QFile::encodeName(home + QStringLiteral("/db")) + "\nmail_root="
            + QFile::encodeName(c->path + QStringLiteral("/Big")) + "\n[new]\ntags=unread;inbox;\nignore=dovecot-keywords\n"
            + "[maildir]\nsynchronize_flags=true\n");
    f.close();
    // Not measured: it builds the database the first time and later brings it up to date, so that
    // the runs in the loop find nothing changed.
    if (!runMeasured({QStringLiteral("notmuch"), QStringLiteral("new"), QStringLiteral("--quiet")}, config).ok) {
        state.SkipWithError("notmuch new failed");
        return;
    }
    for (auto _ : state) {
        const Measured m = runMeasured({QStringLiteral("notmuch"), QStringLiteral("new"), QStringLiteral("--quiet")}, config);
        if (!m.ok) {
            state.SkipWithError("notmuch new failed");
            return;
        }
        // This span includes the start of the notmuch process, while the store's iteration time
        // begins inside a child that is already running. Keep that in mind when setting the two
        // side by side.
        state.SetIterationTime(double(m.wallNs) / 1e9);
        state.counters["cpu_ms"] = double(m.userNs + m.systemNs) / 1e6;
        state.counters["user_ms"] = double(m.userNs) / 1e6;
        state.counters["peak_rss_MiB"] = double(m.peakKiB) / 1024;
        state.counters["messages"] = c->messages;
    }
}
BENCHMARK(BM_NotmuchNewNothingChanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

// With the linker's --wrap=main, calls to main reach __wrap_main, and this name leads to the main
// that was wrapped, here the benchmark's.
extern "C" int __real_main(int argc, char** argv);

// The program's entry: a child run (one start of the store, or building the corpus),
// or the benchmark main.
extern "C" int __wrap_main(int argc, char** argv)
{
    // Checked before the benchmark's own main runs, so a child neither parses benchmark options
    // nor runs benchmarks.
    if (const char* role = std::getenv("QUORVANE_INDEX_BENCH_CHILD"))
        return runChild(argc, argv, role);
    return __real_main(argc, argv);
}
