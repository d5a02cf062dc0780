// The host's own files in its data folder: each store clears what interrupted writes of
// it left behind, and a file it cannot read is kept aside, never written over.
#include "mailhost/core/ConsentStore.h"
#include "mailhost/core/MailStore.h"
#include "mailhost/core/RuleStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvane::mailhost;

namespace {

// A file that cannot be opened reads as empty. The tests compare with non-empty bytes, so a
// missing file still fails them.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT leaves only this helper, not the calling test. The file is closed on return, so its
// bytes are on disk before a store opens it.
void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(HostFiles, EachStoreSweepsItsOwnStaleTemporariesAtStart)
{
    struct Case {
        QString file;
        std::function<void(const QString& folder)> open;
    };
    // Constructing the store is the start being tested; each lambda lets it go out of scope at
    // once and writes nothing through it.
    const Case cases[] = {
        {QStringLiteral("consent.json"), [](const QString& d) { ConsentStore store(d + QStringLiteral("/consent.json")); }},
        {QStringLiteral("rules.json"), [](const QString& d) { RuleStore store(d + QStringLiteral("/rules.json")); }},
        {MailStore::indexFileName(), [](const QString& d) { MailStore store(HostConfig{}, d); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        QTemporaryDir dir;
        // For rules.json this gives ".rules.json.tmp-3k9z1". The second name has the same shape
        // but another file's name inside, so a sweep that matched any ".tmp-" file would be
        // caught.
        const QString stale = QStringLiteral(".") + c.file + QStringLiteral(".tmp-3k9z1");
        const QString others = QStringLiteral(".other.json.tmp-3k9z1");
        put(dir.filePath(c.file), "{}");
        put(dir.filePath(stale), "half written");
        put(dir.filePath(others), "not this store's");
        c.open(dir.path());
        // The list is sorted by name and the leading dot comes first, hence this order.
        EXPECT_EQ(filesIn(dir.path()), QStringList({others, c.file}));
        EXPECT_EQ(contents(dir.filePath(c.file)), QByteArray("{}"));
    }
}

TEST(HostFiles, ADamagedFileIsKeptAsideBeforeTheNextWrite)
{
    struct Case {
        QString file;
        std::function<void(const QString& path)> write;
        // Opens a second store on the same path, so the answer comes from what was written to disk
        // and not from the memory of the first store.
        std::function<bool(const QString& path)> holdsOnlyTheNewEntry;
    };
    const MailRule rule{QStringLiteral("Junk from x"), true, {{QStringLiteral("From"), QStringLiteral("contains"), QStringLiteral("x@")}}};
    const Case cases[] = {
        {QStringLiteral("rules.json"),
         [&](const QString& path) { EXPECT_TRUE(RuleStore(path).add(rule)); },
         [&](const QString& path) { return RuleStore(path).rules() == QList<MailRule>{rule}; }},
        {QStringLiteral("consent.json"),
         [](const QString& path) { ConsentStore(path).setDecision(ConsentStore::kAutomation, QStringLiteral("/bin/a"), true); },
         [](const QString& path) {
             ConsentStore store(path);
             return store.all().value(ConsentStore::kAutomation).size() == 1
                 && store.decision(ConsentStore::kAutomation, QStringLiteral("/bin/a")) == ConsentDecision::Granted;
         }},
    };
    // The JSON breaks off inside "true", so it cannot be parsed. The same bytes serve for
    // consent.json, where only their being unreadable counts.
    const QByteArray damaged = R"({"rules": [{"name": "earlier", "enabled": tr)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(c.file);
        put(path, damaged);
        c.write(path);
        EXPECT_TRUE(c.holdsOnlyTheNewEntry(path));
        // For rules.json the pattern is "rules.unreadable-*.json". Exactly one match is wanted,
        // and the reopening in the check above must not have produced another.
        const QStringList aside = QDir(dir.path()).entryList({QFileInfo(c.file).baseName() + QStringLiteral(".unreadable-*.json")});
        ASSERT_EQ(aside.size(), 1) << filesIn(dir.path()).join(u' ').toStdString();
        EXPECT_EQ(contents(dir.filePath(aside.first())), damaged);
    }
}
