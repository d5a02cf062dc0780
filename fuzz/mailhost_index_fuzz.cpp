// Feeds arbitrary bytes to the mapped library index reader, as a damaged or foreign
// file in the data folder would present them: it must refuse them or read them without
// a step outside the bytes, and what it reads must survive being written again.
#include "mailhost/core/IndexSnapshot.h"

#include <QHash>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace quorvane::mailhost;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

auto fields(const MessageRecord& r)
{
    return std::make_tuple(r.id, r.accountId, r.mailbox, r.unique, r.flags, r.inNew, r.size, r.mtimeMs, r.messageId,
                           r.messageIdSynthesized, r.subject, r.from, r.fromAddress, r.to, r.cc, r.hasDate, r.dateSecs,
                           r.dateOffset, r.inReplyTo, r.references, r.listUnsubscribe, r.malformed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto map = IndexMap::fromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!map)
        return 0;
    QHash<int, QList<MessageRecord>> byFolder;
    qint64 previous = 0;
    for (qsizetype row = 0; row < map->size(); ++row) {
        const qint64 id = map->idAt(row);
        check(id > previous && map->find(id) == row && id < map->nextId());
        previous = id;
        const int folder = map->folderAt(row);
        check(folder >= 0 && folder < map->folderCount());
        check(!map->folder(folder).account.isEmpty() && !map->folder(folder).mailbox.isEmpty());
        if (auto r = map->decode(row)) {
            check(r->id == id && !r->unique.isEmpty());
            byFolder[folder] << *r;
        }
    }
    // Whatever decoded is written and read back unchanged, and intact.
    IndexMapWriter writer;
    for (int f = 0; f < map->folderCount(); ++f)
        writer.addFolder(FolderId{map->folder(f).account, map->folder(f).mailbox}, map->stamp(f), byFolder.value(f));
    const auto again = IndexMap::fromBytes(writer.finish(map->nextId()));
    check(again && again->intact() && again->folderCount() == map->folderCount());
    for (const QList<MessageRecord>& records : std::as_const(byFolder))
        for (const MessageRecord& r : records) {
            const qsizetype row = again->find(r.id);
            check(row >= 0);
            const auto back = again->decode(row);
            check(back && fields(*back) == fields(r));
        }
    return 0;
}
