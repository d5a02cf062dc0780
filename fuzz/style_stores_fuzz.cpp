// Feeds arbitrary bytes to the style stores' loaders. The first byte picks the file: 0 the
// voice preferences file, 1 to 5 one file of an otherwise valid style generation ("global",
// "recipients", "topics", "accounts" or its "meta"), 6 the legacy meta beside valid legacy
// mirrors. Loading never throws. The voice store keeps only normalized records under their
// own keys and, unless its writes are blocked, rewrites them so that a second load agrees.
// A generation either loads without a read block or blocks both reads with nothing loaded.
#include "foundation/AtomicFile.h"
#include "foundation/Json.h"
#include "style/StyleIndexer.h"
#include "style/VoicePreferences.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace quorvane;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

QList<VoiceAccountPreferences> records(VoicePreferencesStore& store)
{
    return store.withLockedPreferences([](const QList<VoiceAccountPreferences>& all) { return all; });
}

void fuzzVoicePreferences(const QString& folder, const QByteArray& bytes)
{
    const QString path = folder + QStringLiteral("/voice_preferences.json");
    writeFileAtomically(path, bytes);
    VoicePreferencesStore store(path);
    const QList<VoiceAccountPreferences> loaded = records(store);
    for (const VoiceAccountPreferences& record : loaded) {
        VoiceAccountPreferences again = record;
        again.normalize();
        check(again == record);
        check(store.preferences(record.account) == record);
    }
    if (store.writesBlocked())
        return;
    store.update(QStringLiteral("fuzz@example.org"), std::nullopt, [](VoiceAccountPreferences&) {});
    VoicePreferencesStore reread(path);
    check(!reread.loadRecoveryWarning());
    check(records(reread).size() == records(store).size());
}

nlohmann::json profileJson(qint64 samples)
{
    StyleProfile p;
    p.sampleCount = samples;
    return p;
}

void fuzzGeneration(const QString& data, int file, const QByteArray& bytes)
{
    const QString generation = data + QStringLiteral("/samples/style-generation");
    const QString profiles = generation + QStringLiteral("/profiles");
    const nlohmann::json map{{"someone@example.org", profileJson(2)}};
    writeFileAtomically(profiles + QStringLiteral("/global.json"), encodeJson(profileJson(3)));
    writeFileAtomically(profiles + QStringLiteral("/recipients.json"), encodeJson(map));
    writeFileAtomically(profiles + QStringLiteral("/topics.json"), encodeJson(map));
    writeFileAtomically(profiles + QStringLiteral("/accounts.json"), encodeJson(map));
    writeFileAtomically(generation + QStringLiteral("/meta.json"),
                        R"({"generationVersion":1,"lastIndexedAt":1700000000,"accountScopeVersion":2})");
    static const char* const names[] = {"profiles/global.json", "profiles/recipients.json", "profiles/topics.json",
                                        "profiles/accounts.json", "meta.json"};
    writeFileAtomically(generation + u'/' + QLatin1String(names[file - 1]), bytes);

    VoicePreferencesStore prefs(data + QStringLiteral("/voice_preferences.json"));
    StyleIndexer indexer(prefs, {.dataDirectory = data});
    const auto state = indexer.readState();
    if (state.voiceContextReadsBlocked) {
        check(state.accountContextReadsBlocked && indexer.perRecipient().isEmpty()
              && indexer.globalProfile() == StyleProfile() && !state.lastIndexedAt);
    } else {
        check(state.lastIndexedAt.has_value());
        check(state.accountContextReadsBlocked == (state.accountScopeVersion != 2));
        check(state.accountProfilesLoaded != state.accountContextReadsBlocked);
        indexer.topCorrespondentAddresses(80);
        indexer.recipientStyleSummary(QStringLiteral("someone@example.org"));
    }
}

void fuzzLegacyMeta(const QString& data, const QByteArray& bytes)
{
    const nlohmann::json map{{"someone@example.org", profileJson(2)}};
    writeFileAtomically(data + QStringLiteral("/profiles/global.json"), encodeJson(profileJson(3)));
    writeFileAtomically(data + QStringLiteral("/profiles/accounts.json"), encodeJson(map));
    writeFileAtomically(data + QStringLiteral("/meta.json"), bytes);
    VoicePreferencesStore prefs(data + QStringLiteral("/voice_preferences.json"));
    StyleIndexer indexer(prefs, {.dataDirectory = data});
    const auto state = indexer.readState();
    // Profiles come from the mirrors whatever the meta says; accounts only at version 2.
    check(indexer.globalProfile().sampleCount == 3);
    check(indexer.perAccountProfile().isEmpty() == (state.accountScopeVersion != 2));
    if (state.voiceContextReadsBlocked)
        check(state.accountContextReadsBlocked);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int selector = data[0] % 7;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    QTemporaryDir dir;
    check(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Quorvane"));
    check(QDir().mkpath(folder));
    if (selector == 0)
        fuzzVoicePreferences(folder, bytes);
    else if (selector <= 5)
        fuzzGeneration(folder, selector, bytes);
    else
        fuzzLegacyMeta(folder, bytes);
    return 0;
}
