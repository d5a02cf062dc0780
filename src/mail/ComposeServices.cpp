/*
 * Holds two replaceable functions, one that splits a signature from a body and one that finds the
 * account for a sender, and supplies answers when neither is installed. Callers copy a function
 * out under a shared lock and run the copy after the lock is released. Without an installed
 * detector the split falls back to a search for the delimiter line; without a lookup the account
 * is none. The list of closing words is constant and needs no lock.
 */
#include "mail/ComposeServices.h"

#include <QStringList>

#include <mutex>

using namespace Qt::StringLiterals;

namespace quorvane {

namespace {

std::mutex servicesLock;

// Hands out a bare reference, so the slot itself may be read or written only while servicesLock is
// held.
std::function<SignatureDetector::Split(const QString&)>& detectorSlot()
{
    static std::function<SignatureDetector::Split(const QString&)> slot;
    return slot;
}

std::function<std::optional<SentSampleAccounts::AccountIdentity>(const std::optional<QString>&)>& lookupSlot()
{
    static std::function<std::optional<SentSampleAccounts::AccountIdentity>(const std::optional<QString>&)> slot;
    return slot;
}

template <typename Slot>
auto current(Slot& slot)
{
    std::lock_guard lock(servicesLock);
    // The copy is made before the guard unlocks. Installed code therefore runs unlocked: it may
    // call install itself without a deadlock, and a function replaced meanwhile stays alive until
    // its call ends.
    return slot;
}

} // namespace

namespace SignatureDetector {

Split splitAtDelimiter(const QString& body)
{
    QString text = body;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split(u'\n');
    // Searching backwards makes the last delimiter win: "Hi\n-- \nold\n-- \nAnn" gives the body
    // "Hi\n-- \nold" and the signature "-- \nAnn".
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i] != QLatin1String("-- ") && lines[i] != QLatin1String("--"))
            continue;
        QString before = lines.mid(0, i).join(u'\n');
        while (!before.isEmpty() && before.back().isSpace())
            before.chop(1);
        QString signature = lines.mid(i).join(u'\n');
        // The size test protects the delimiter's own trailing space: for "Hi\n-- \n\n" the
        // signature ends up as "-- ", not "--".
        while (!signature.isEmpty() && signature.back().isSpace() && signature.size() > lines[i].size())
            signature.chop(1);
        return {before, signature};
    }
    // Without a delimiter the body goes back untouched, CR LF included; a found split has LF only.
    return {body, QString()};
}

Split split(const QString& body)
{
    const auto detector = current(detectorSlot());
    return detector ? detector(body) : splitAtDelimiter(body);
}

// The sign-off check compares a whole reduced line with these entries, so a new one must be lower
// case, with no spaces, commas, dots or dashes at its ends.
const QStringList& signOffClosers()
{
    // Lower case, fifteen languages; read by the signature split and the sign-off checks.
    static const QStringList closers = {
        u"best regards"_s, u"best"_s, u"kind regards"_s, u"regards"_s,
        u"cheers"_s, u"thanks"_s, u"thank you"_s, u"many thanks"_s,
        u"sincerely"_s, u"yours sincerely"_s, u"yours truly"_s, u"warmly"_s,
        u"talk soon"_s, u"all the best"_s, u"vennlig hilsen"_s, u"med vennlig hilsen"_s,
        u"mvh"_s, u"hilsen"_s, u"beste hilsen"_s, u"mit freundlichen grüßen"_s,
        u"viele grüße"_s, u"beste grüße"_s, u"freundliche grüße"_s, u"herzliche grüße"_s,
        u"liebe grüße"_s, u"cordialement"_s, u"bien cordialement"_s, u"sincères salutations"_s,
        u"salutations distinguées"_s, u"amicalement"_s, u"saludos"_s, u"un saludo"_s,
        u"saludos cordiales"_s, u"atentamente"_s, u"cordialmente"_s, u"cordiali saluti"_s,
        u"distinti saluti"_s, u"un caro saluto"_s, u"saluti"_s, u"met vriendelijke groet"_s,
        u"vriendelijke groeten"_s, u"groeten"_s, u"hartelijke groet"_s, u"atenciosamente"_s,
        u"abraços"_s, u"cumprimentos"_s, u"com os melhores cumprimentos"_s, u"z poważaniem"_s,
        u"pozdrawiam"_s, u"serdecznie pozdrawiam"_s, u"с уважением"_s, u"всего доброго"_s,
        u"с наилучшими пожеланиями"_s, u"よろしくお願いいたします"_s, u"よろしくお願いします"_s, u"敬具"_s,
        u"감사합니다"_s, u"드림"_s, u"올림"_s, u"此致"_s,
        u"敬礼"_s, u"顺颂商祺"_s, u"مع خالص التحية"_s, u"مع التحية"_s,
        u"تحياتي"_s, u"وتفضلوا بقبول فائق الاحترام"_s, u"सादर"_s, u"धन्यवाद"_s,
        u"भवदीय"_s,
    };
    return closers;
}

void install(std::function<Split(const QString&)> detector)
{
    std::lock_guard lock(servicesLock);
    detectorSlot() = std::move(detector);
}

} // namespace SignatureDetector

namespace SentSampleAccounts {

std::optional<AccountIdentity> accountIdentity(const std::optional<QString>& senderAddress)
{
    const auto lookup = current(lookupSlot());
    // An empty slot answers none, so a caller can't tell a missing lookup from an unknown sender.
    return lookup ? lookup(senderAddress) : std::nullopt;
}

void installAccountLookup(std::function<std::optional<AccountIdentity>(const std::optional<QString>&)> lookup)
{
    std::lock_guard lock(servicesLock);
    lookupSlot() = std::move(lookup);
}

} // namespace SentSampleAccounts

} // namespace quorvane
