// Feeds arbitrary bytes to the templates.json reader. Data that decodes holds no repeated id,
// reads back as itself once written, and after the slot repair every slot is in 1 ... 9 and
// held by one template only; the repair of a repaired list changes nothing.
#include "workspace/EmailTemplate.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QList<EmailTemplate>> decoded = decodeTemplates(bytes);
    if (!decoded)
        return 0;
    QSet<QUuid> ids;
    for (const EmailTemplate& entry : *decoded) {
        if (ids.contains(entry.id))
            std::abort();
        ids.insert(entry.id);
    }
    const QList<EmailTemplate> repaired = normalizedTemplateSlots(*decoded);
    QSet<int> used;
    for (const EmailTemplate& entry : repaired) {
        if (!entry.shortcutSlot)
            continue;
        if (!isTemplateSlot(*entry.shortcutSlot) || used.contains(*entry.shortcutSlot))
            std::abort();
        used.insert(*entry.shortcutSlot);
    }
    if (normalizedTemplateSlots(repaired) != repaired)
        std::abort();
    if (decodeTemplates(encodeTemplates(repaired)) != repaired)
        std::abort();
    return 0;
}
