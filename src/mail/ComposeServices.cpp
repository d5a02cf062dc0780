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

const QStringList& signOffClosers()
{
    // Lower-case, compared with whole lines.
    static const QStringList closers{
        QStringLiteral("best regards"),
        QStringLiteral("best"),
        QStringLiteral("kind regards"),
        QStringLiteral("regards"),
        QStringLiteral("cheers"),
        QStringLiteral("thanks"),
        QStringLiteral("thank you"),
        QStringLiteral("many thanks"),
        QStringLiteral("sincerely"),
        QStringLiteral("yours sincerely"),
        QStringLiteral("yours truly"),
        QStringLiteral("warmly"),
        QStringLiteral("talk soon"),
        QStringLiteral("all the best"),
        QStringLiteral("vennlig hilsen"),
        QStringLiteral("med vennlig hilsen"),
        QStringLiteral("mvh"),
        QStringLiteral("hilsen"),
        QStringLiteral("beste hilsen"),
        QStringLiteral("mit freundlichen grüßen"),
        QStringLiteral("viele grüße"),
        QStringLiteral("beste grüße"),
        QStringLiteral("freundliche grüße"),
        QStringLiteral("herzliche grüße"),
        QStringLiteral("liebe grüße"),
        QStringLiteral("cordialement"),
        QStringLiteral("bien cordialement"),
        QStringLiteral("sincères salutations"),
        QStringLiteral("salutations distinguées"),
        QStringLiteral("amicalement"),
        QStringLiteral("saludos"),
        QStringLiteral("un saludo"),
        QStringLiteral("saludos cordiales"),
        QStringLiteral("atentamente"),
        QStringLiteral("cordialmente"),
        QStringLiteral("cordiali saluti"),
        QStringLiteral("distinti saluti"),
        QStringLiteral("un caro saluto"),
        QStringLiteral("saluti"),
        QStringLiteral("met vriendelijke groet"),
        QStringLiteral("vriendelijke groeten"),
        QStringLiteral("groeten"),
        QStringLiteral("hartelijke groet"),
        QStringLiteral("atenciosamente"),
        QStringLiteral("abraços"),
        QStringLiteral("cumprimentos"),
        QStringLiteral("com os melhores cumprimentos"),
        QStringLiteral("z poważaniem"),
        QStringLiteral("pozdrawiam"),
        QStringLiteral("serdecznie pozdrawiam"),
        QStringLiteral("с уважением"),
        QStringLiteral("всего доброго"),
        QStringLiteral("с наилучшими пожеланиями"),
        QStringLiteral("よろしくお願いいたします"),
        QStringLiteral("よろしくお願いします"),
        QStringLiteral("敬具"),
        QStringLiteral("감사합니다"),
        QStringLiteral("드림"),
        QStringLiteral("올림"),
        QStringLiteral("此致"),
        QStringLiteral("敬礼"),
        QStringLiteral("顺颂商祺"),
        QStringLiteral("مع خالص التحية"),
        QStringLiteral("مع التحية"),
        QStringLiteral("تحياتي"),
        QStringLiteral("وتفضلوا بقبول فائق الاحترام"),
        QStringLiteral("सादर"),
        QStringLiteral("धन्यवाद"),
        QStringLiteral("भवदीय"),
    };
    return closers;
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
