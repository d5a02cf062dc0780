// Feeds arbitrary bytes to the sample store's index decoder and to its folder validation and
// opening. The input is an index file, optionally followed by body files, each part after a
// "\n--body--\n" line. Decoding may only fail with JsonDecodeError; whatever decodes must
// encode and decode again unchanged. Bodies are written under the names of the decoded
// records that have a safe body path (else "unsafe-<n>"), so validation meets real files;
// it may only fail with the store's own errors, and opening never throws and never loads
// more records than validation accepted.
#include "foundation/AtomicFile.h"
#include "foundation/Json.h"
#include "style/SampleStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace quorvane;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static const QByteArray separator = "\n--body--\n";
    QList<QByteArray> pieces;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = input.indexOf(separator, from);
        pieces << input.mid(from, at < 0 ? -1 : at - from);
        if (at < 0)
            break;
        from = at + separator.size();
    }
    const QByteArray index = pieces.takeFirst();

    QList<StoredSample> decoded;
    bool decodes = false;
    try {
        decoded = decodeSampleIndex(index);
        decodes = true;
    } catch (const JsonDecodeError&) {
    }
    if (decodes)
        check(decodeSampleIndex(encodeSampleIndex(decoded)) == decoded);

    QTemporaryDir temp;
    check(temp.isValid());
    const QString root = temp.path() + QStringLiteral("/samples");
    check(QDir().mkpath(root + QStringLiteral("/bodies")));
    write(root + QStringLiteral("/index.json"), index);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const bool named = i < decoded.size() && SampleStore::hasSafeBodyPath(decoded[i]);
        const QString name = named ? decoded[i].bodyPath : QStringLiteral("unsafe-%1").arg(i);
        write(root + QStringLiteral("/bodies/") + name, pieces[i]);
    }

    qsizetype valid = -1;
    try {
        valid = SampleStore::validatedSamples(root, false).size();
    } catch (const SampleStoreError&) {
    } catch (const FileError&) {
    } catch (const JsonDecodeError&) {
    }
    check(valid < 0 || decodes);

    SampleStore store(root);
    check(!store.readsBlocked());
    check(store.allSamples().size() == std::max<qsizetype>(valid, 0));
    for (const StoredSample& s : store.allSamples())
        check(store.body(s).has_value());
    return 0;
}
