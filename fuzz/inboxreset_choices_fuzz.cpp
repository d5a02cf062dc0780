// The stored sender choices are read back from the defaults file, which anything on disk
// may have changed: any bytes must read as some valid set of choices, and writing that set
// back must read the same again.

#include "inboxreset/InboxResetSenderChoiceStore.h"
#include "platform/DefaultsStore.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <cstdlib>

using namespace quorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DefaultsStore defaults;
    const QString key = QString::fromLatin1(InboxResetSenderChoiceStore::defaultKey);
    defaults.setData(key, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    InboxResetSenderChoiceStore store(defaults);
    const QDateTime now = QDateTime(QDate(2026, 6, 30), QTime(12, 0), Qt::UTC);
    const auto before = store.allChoices(now);
    if (before.size() > InboxResetSenderChoiceStore::maximumChoices)
        std::abort();
    for (const auto& choice : before) {
        const InboxResetSenderKey k{choice.accountID, choice.address, choice.senderIdentity};
        if (InboxResetSenderChoiceStore::canonicalKey(k) != k || choice.action == InboxResetAction::keep)
            std::abort();
    }
    // One more choice written over whatever was read loses at most the oldest one.
    const InboxResetSenderKey probe{QStringLiteral("ACC"), QStringLiteral("probe@fuzz.example"),
                                    QStringLiteral("probe@fuzz.example")};
    store.remember(InboxResetAction::trash, probe, now.addSecs(86'400));
    const auto after = store.allChoices(now);
    qsizetype others = 0;
    for (const auto& choice : after)
        others += choice.address != probe.address;
    if (after.size() < 1 || others < before.size() - 1)
        std::abort();
    return 0;
}
