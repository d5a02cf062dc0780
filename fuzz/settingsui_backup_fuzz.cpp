// Feeds arbitrary bytes to the settings backup reader. It either refuses them with one of its
// reasons or yields a snapshot that passes its own limits; a snapshot that decodes is written
// again and reads back as itself, and the check of an import never throws.
#include "settingsui/recovery/Recovery.h"
#include "settingsui/recovery/SettingsSnapshot.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    SettingsSnapshot snapshot;
    try {
        snapshot = SettingsSnapshotCodec::decode(bytes);
    } catch (const SnapshotRefusal&) {
        return 0;
    }
    if (snapshot.userSignature.size() > SettingsSnapshotCodec::maxStringLength || !snapshot.exportedAt.isValid())
        std::abort();
    (void)Recovery::check(snapshot);
    QByteArray again;
    try {
        again = SettingsSnapshotCodec::encode(snapshot);
    } catch (const std::runtime_error&) {
        // Text that is not valid Unicode cannot be written back; the reader took it as UTF-8,
        // so this never happens.
        std::abort();
    }
    SettingsSnapshot reread = SettingsSnapshotCodec::decode(again);
    // The file always carries the local server's address; an absent one reads back empty.
    if (!snapshot.localOpenAIBaseURL)
        reread.localOpenAIBaseURL.reset();
    if (!(reread == snapshot))
        std::abort();
    return 0;
}
