#include "mail/ComposeServices.h"

#include <QStringList>

#include <mutex>

namespace quorvane {

namespace {

std::mutex servicesLock;

std::function<SignatureDetector::Split(const QString&)>& detectorSlot()
{
    static std::function<SignatureDetector::Split(const QString&)> slot;
    return slot;
}

std::function<std::optional<SampleStore::AccountIdentity>(const std::optional<QString>&)>& lookupSlot()
{
    static std::function<std::optional<SampleStore::AccountIdentity>(const std::optional<QString>&)> slot;
    return slot;
}

template <typename Slot>
auto current(Slot& slot)
{
    std::lock_guard lock(servicesLock);
    return slot;
}

} // namespace

namespace SignatureDetector {

Split splitAtDelimiter(const QString& body)
{
    QString text = body;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i] != QLatin1String("-- ") && lines[i] != QLatin1String("--"))
            continue;
        QString before = lines.mid(0, i).join(u'\n');
        while (!before.isEmpty() && before.back().isSpace())
            before.chop(1);
        QString signature = lines.mid(i).join(u'\n');
        while (!signature.isEmpty() && signature.back().isSpace() && signature.size() > lines[i].size())
            signature.chop(1);
        return {before, signature};
    }
    return {body, QString()};
}

Split split(const QString& body)
{
    const auto detector = current(detectorSlot());
    return detector ? detector(body) : splitAtDelimiter(body);
}

void install(std::function<Split(const QString&)> detector)
{
    std::lock_guard lock(servicesLock);
    detectorSlot() = std::move(detector);
}

} // namespace SignatureDetector

namespace SampleStore {

std::optional<AccountIdentity> accountIdentity(const std::optional<QString>& senderAddress)
{
    const auto lookup = current(lookupSlot());
    return lookup ? lookup(senderAddress) : std::nullopt;
}

void installAccountLookup(std::function<std::optional<AccountIdentity>(const std::optional<QString>&)> lookup)
{
    std::lock_guard lock(servicesLock);
    lookupSlot() = std::move(lookup);
}

} // namespace SampleStore

} // namespace quorvane
