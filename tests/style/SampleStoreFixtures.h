#pragma once

// Small folder fixtures for the sample store tests: store folders written directly (so a
// test controls every byte), listings with UUIDs masked, and a file system whose listing,
// move, copy, removal or folder creation fails where a test says.

#include "foundation/FileSystem.h"
#include "style/SampleStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>
#include <functional>
#include <optional>

namespace quorvane::test {

struct SampleSeed {
    QString messageId;
    QString dateSent;
    QString body;
};

inline StoredSample seededRecord(const SampleSeed& seed)
{
    StoredSample s;
    s.id = SampleStore::hash(seed.messageId);
    s.recipientHash = SampleStore::hash(QStringLiteral("ann@example.org"));
    s.subjectTopicHash = SampleStore::hash(QStringLiteral("plans"));
    s.dateSent = seed.dateSent;
    s.wordCount = 1;
    s.bodyPath = s.id + QStringLiteral(".lzfse");
    s.sourceMessageID = seed.messageId;
    return s;
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// A valid store folder holding the seeds, written without the store's own code paths.
inline QList<StoredSample> writeStoreFolder(const QString& folder, const QList<SampleSeed>& seeds)
{
    QList<StoredSample> records;
    QDir().mkpath(folder + QStringLiteral("/bodies"));
    for (const SampleSeed& seed : seeds) {
        records << seededRecord(seed);
        writeBytes(folder + QStringLiteral("/bodies/") + records.back().bodyPath, SampleStore::compress(seed.body));
    }
    writeBytes(folder + QStringLiteral("/index.json"), encodeSampleIndex(records));
    return records;
}

// The entry names of a folder, sorted, with every upper-case UUID shown as "UUID".
inline QStringList maskedNames(const QString& folder)
{
    static const QRegularExpression uuid(
        QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (QString& name : names)
        name.replace(uuid, QStringLiteral("UUID"));
    names.sort();
    return names;
}

// The permission bits of a file (0600 for owner-only).
inline unsigned fileMode(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return unsigned(info.st_mode) & 07777u;
}

inline QStringList idsOf(const QList<StoredSample>& samples)
{
    QStringList ids;
    for (const StoredSample& s : samples)
        ids << s.id;
    return ids;
}

// Fails the operations whose description matches one of the patterns. A description is
// "<operation> <name>" or, for move and copy, "<operation> <from name> <to name>", with the
// last path components only: "move .samples.replacement-backup-UUID samples" (UUIDs masked).
class FaultyFileSystem : public FileSystem {
public:
    struct Rule {
        QRegularExpression pattern;
        int passesLeft = 0; // matching calls that still succeed before the rule bites
    };
    QList<Rule> failing;
    QStringList calls;

    void failWhen(const QString& pattern, int afterPasses = 0)
    {
        failing.push_back({QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$")), afterPasses});
    }

    std::optional<QStringList> list(const QString& folder) override
    {
        if (refuse({QStringLiteral("list"), folder}))
            return std::nullopt;
        return FileSystem::list(folder);
    }
    bool move(const QString& from, const QString& to) override
    {
        return !refuse({QStringLiteral("move"), from, to}) && FileSystem::move(from, to);
    }
    bool copy(const QString& from, const QString& to) override
    {
        return !refuse({QStringLiteral("copy"), from, to}) && FileSystem::copy(from, to);
    }
    bool remove(const QString& path) override
    {
        return !refuse({QStringLiteral("remove"), path}) && FileSystem::remove(path);
    }
    bool createDirectories(const QString& path) override
    {
        return !refuse({QStringLiteral("mkdir"), path}) && FileSystem::createDirectories(path);
    }

private:
    bool refuse(QStringList parts)
    {
        static const QRegularExpression uuid(
            QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
        for (qsizetype i = 1; i < parts.size(); ++i)
            parts[i] = QFileInfo(parts[i]).fileName().replace(uuid, QStringLiteral("UUID"));
        const QString call = parts.join(u' ');
        calls << call;
        for (Rule& rule : failing) {
            if (!rule.pattern.match(call).hasMatch())
                continue;
            if (rule.passesLeft > 0) {
                --rule.passesLeft;
                continue;
            }
            errno = EIO;
            return true;
        }
        return false;
    }
};

} // namespace quorvane::test
