/*
 * Keeps the remembered choices as one JSON document, with a version and a list of entries, under a
 * single defaults key. Reading runs from strict decoding through canonicalKey and the newest-wins
 * merge to the size cap, while age is judged only when a query calls applies. A change loads the
 * whole set, alters it and writes the whole set back. loadChoices and persist take no lock
 * themselves, and the mutex is not recursive, so their callers must already hold it.
 */
#include "inboxreset/InboxResetSenderChoiceStore.h"

#include "foundation/Graphemes.h"
#include "foundation/Json.h"
#include "platform/DefaultsStore.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvane {

namespace {

constexpr QChar unitSeparator(0x1F);
constexpr qsizetype identityLimit = 200;

// Format characters count too, so invisible ones such as the zero-width joiner U+200D are refused,
// as is the U+001F that id() uses as its separator.
bool isControl(QChar c)
{
    const auto category = c.category();
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

bool hasControl(const QString& text)
{
    return std::any_of(text.begin(), text.end(), isControl);
}

bool hasSpace(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

double secondsSinceReference(const QDateTime& date)
{
    // Works in milliseconds, so 1500 ms becomes 1.5. Qt returns 0 from msecsTo for an invalid
    // date, which would look like the reference date itself; remember therefore tests validity
    // first.
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime dateFromSeconds(double seconds)
{
    // Rounds to the nearest millisecond, because truncating a double such as 1.4999999 would lose
    // one.
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

// Later first; equal dates by account, address, identity ascending.
template <typename Pair>
bool choicePrecedes(const Pair& a, const Pair& b)
{
    // The chain goes through every key field so that two distinct keys never tie. Without that,
    // the iteration order of QHash would decide which choices pruning drops and how the entries
    // are stored.
    if (a.second.updatedAt != b.second.updatedAt)
        return a.second.updatedAt > b.second.updatedAt;
    if (a.first.accountID != b.first.accountID)
        return a.first.accountID < b.first.accountID;
    if (a.first.address != b.first.address)
        return a.first.address < b.first.address;
    return a.first.senderIdentity < b.first.senderIdentity;
}

} // namespace

size_t qHash(const InboxResetSenderKey& key, size_t seed) noexcept
{
    // Hashes exactly the fields that operator== compares, as QHash requires; a field added to the
    // key belongs in both.
    return qHashMulti(seed, key.accountID, key.address, key.senderIdentity);
}

QString InboxResetSenderChoiceSummary::id() const
{
    return accountID + unitSeparator + address + unitSeparator + senderIdentity;
}

InboxResetSenderChoiceStore::InboxResetSenderChoiceStore(DefaultsStore& defaults, QString key, double maximumAge)
    : m_defaults(defaults), m_key(std::move(key)), m_maximumAge(maximumAge)
{
}

InboxResetSenderChoiceStore& InboxResetSenderChoiceStore::shared()
{
    static auto* store = new InboxResetSenderChoiceStore(DefaultsStore::shared());
    return *store;
}

std::optional<InboxResetSenderKey> InboxResetSenderChoiceStore::canonicalKey(const InboxResetSenderKey& key)
{
    if (key.accountID.isEmpty())
        return std::nullopt;
    const QString address = key.address.trimmed().toLower();
    if (address.isEmpty() || address.startsWith(QLatin1String("message:")) || hasControl(address) ||
        hasSpace(address) || address.count(QLatin1Char('@')) != 1 || address.front() == QLatin1Char('@') ||
        address.back() == QLatin1Char('@'))
        return std::nullopt;
    // Collapses inner whitespace as well as trimming: "  Ann   Lee " becomes "ann lee". An empty
    // name falls back to the address, so a sender without a name still has a full key.
    QString identity = key.senderIdentity.simplified().toLower();
    if (identity.isEmpty())
        identity = address;
    else
        identity = identity.size() <= identityLimit ? identity : graphemePrefix(identity, identityLimit);
    // Tested after simplified(), which has already turned tabs and line breaks into plain spaces,
    // so those do not reject a name but other control characters do.
    if (hasControl(identity))
        return std::nullopt;
    return InboxResetSenderKey{key.accountID, address, identity};
}

bool InboxResetSenderChoiceStore::applies(const Choice& choice, double now) const
{
    // Both limits are inclusive. With the default age, a choice dated 1,000 applies until
    // 7,777,000. A negative age means the choice is dated after now, which is accepted down to
    // -86,400. Choices that fail here are only hidden; they stay stored until replaced, pruned or
    // forgotten.
    const double age = now - choice.updatedAt;
    return age >= -futureTolerance && age <= m_maximumAge;
}

InboxResetSenderChoiceStore::Choices InboxResetSenderChoiceStore::loadChoices() const
{
    const auto data = m_defaults.data(m_key);
    if (!data)
        return {};
    nlohmann::json payload;
    try {
        payload = nlohmann::json::parse(data->constData(), data->constData() + data->size());
    } catch (const nlohmann::json::exception&) {
        // Unreadable data counts as no choices, so the next successful remember replaces it.
        return {};
    }
    // Decode strictly first: one wrongly typed value makes the whole value unreadable.
    struct Entry {
        QString accountID, address;
        std::optional<QString> identity;
        QString action;
        double updatedAt;
    };
    std::vector<Entry> entries;
    if (!payload.is_object())
        return {};
    const auto version = payload.find("version");
    const auto list = payload.find("entries");
    // The version must be a JSON integer; 1.0 is a floating-point number and is refused.
    if (version == payload.end() || !version->is_number_integer() || list == payload.end() || !list->is_array())
        return {};
    // Only a missing optional field gives nullopt. A missing required field or a value that is not
    // a string, null included, throws and so discards the whole list; this is why the required
    // results below can be dereferenced directly.
    const auto text = [](const nlohmann::json& object, const char* name, bool required) -> std::optional<QString> {
        const auto it = object.find(name);
        if (it == object.end()) {
            if (required)
                throw std::invalid_argument(name);
            return std::nullopt;
        }
        if (!it->is_string())
            throw std::invalid_argument(name);
        return QString::fromStdString(it->get<std::string>());
    };
    try {
        for (const auto& item : *list) {
            if (!item.is_object())
                return {};
            const auto date = item.find("updatedAt");
            if (date == item.end() || !date->is_number())
                return {};
            entries.push_back(Entry{*text(item, "accountID", true), *text(item, "address", true),
                                    text(item, "senderIdentity", false), *text(item, "action", true),
                                    date->get<double>()});
        }
    } catch (const std::exception&) {
        return {};
    }
    if (version->get<qint64>() != 1)
        return {};

    Choices choices;
    // From here on a bad value costs only its own entry, unlike the type errors above.
    for (const auto& entry : entries) {
        const auto key =
            canonicalKey({entry.accountID, entry.address, entry.identity.value_or(entry.address)});
        if (!key)
            continue;
        const auto action = inboxResetActionFromText(entry.action);
        if (!action || *action == InboxResetAction::keep)
            continue;
        if (!std::isfinite(entry.updatedAt))
            continue;
        // Different stored spellings can fold into one canonical key. The later date wins, and on
        // equal dates the entry further down the list does: 50 then 40 keeps the first, 50 then 50
        // the second.
        const auto existing = choices.constFind(*key);
        if (existing != choices.cend() && existing->updatedAt > entry.updatedAt)
            continue;
        choices.insert(*key, Choice{*action, entry.updatedAt});
    }
    return pruned(std::move(choices));
}

InboxResetSenderChoiceStore::Choices InboxResetSenderChoiceStore::pruned(Choices choices)
{
    // Of 501 choices the oldest is dropped, with ties settled by choicePrecedes.
    if (choices.size() <= maximumChoices)
        return choices;
    std::vector<std::pair<InboxResetSenderKey, Choice>> pairs;
    pairs.reserve(size_t(choices.size()));
    for (auto it = choices.cbegin(); it != choices.cend(); ++it)
        pairs.emplace_back(it.key(), it.value());
    std::sort(pairs.begin(), pairs.end(), choicePrecedes<std::pair<InboxResetSenderKey, Choice>>);
    pairs.resize(size_t(maximumChoices));
    Choices kept;
    for (const auto& [key, choice] : pairs)
        kept.insert(key, choice);
    return kept;
}

void InboxResetSenderChoiceStore::persist(const Choices& choices)
{
    // Pruned again because remember may just have added one choice above the limit.
    const Choices kept = pruned(choices);
    std::vector<std::pair<InboxResetSenderKey, Choice>> pairs;
    pairs.reserve(size_t(kept.size()));
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        pairs.emplace_back(it.key(), it.value());
    // Canonical keys always carry an identity, so the entry order equals the choice order.
    std::stable_sort(pairs.begin(), pairs.end(), choicePrecedes<std::pair<InboxResetSenderKey, Choice>>);
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& [key, choice] : pairs) {
        // Each inner pair starts with a string, so the JSON library builds an object from the
        // list, not an array of arrays.
        entries.push_back({{"accountID", key.accountID.toStdString()},
                           {"address", key.address.toStdString()},
                           {"senderIdentity", key.senderIdentity.toStdString()},
                           {"action", inboxResetActionText(choice.action).toStdString()},
                           {"updatedAt", choice.updatedAt}});
    }
    QByteArray bytes;
    try {
        bytes = encodeJson(nlohmann::json{{"version", 1}, {"entries", std::move(entries)}});
    } catch (const std::exception&) {
        return; // the previous value stays
    }
    m_defaults.setData(m_key, bytes);
}

InboxResetSenderChoices InboxResetSenderChoiceStore::actions(const QList<InboxResetSenderKey>& keys,
                                                             const QDateTime& now) const
{
    // The set folds different spellings of one sender into a single lookup, so the result can hold
    // fewer entries than the keys passed in.
    QSet<InboxResetSenderKey> canonical;
    for (const auto& key : keys) {
        if (auto c = canonicalKey(key))
            canonical.insert(*c);
    }
    InboxResetSenderChoices result;
    if (canonical.isEmpty())
        return result;
    const double moment = secondsSinceReference(now);
    std::lock_guard lock(m_lock);
    const Choices choices = loadChoices();
    for (const auto& key : canonical) {
        const auto it = choices.constFind(key);
        if (it != choices.cend() && applies(*it, moment))
            result.insert(key, it->action);
    }
    return result;
}

QList<InboxResetSenderChoiceSummary> InboxResetSenderChoiceStore::allChoices(const QDateTime& now) const
{
    const double moment = secondsSinceReference(now);
    std::vector<std::pair<InboxResetSenderKey, Choice>> pairs;
    {
        // The lock covers only the read and the filtering; sorting and building the summaries work
        // on local copies.
        std::lock_guard lock(m_lock);
        const Choices choices = loadChoices();
        for (auto it = choices.cbegin(); it != choices.cend(); ++it) {
            if (applies(it.value(), moment))
                pairs.emplace_back(it.key(), it.value());
        }
    }
    std::sort(pairs.begin(), pairs.end(), choicePrecedes<std::pair<InboxResetSenderKey, Choice>>);
    QList<InboxResetSenderChoiceSummary> summaries;
    summaries.reserve(qsizetype(pairs.size()));
    for (const auto& [key, choice] : pairs)
        summaries.append({key.accountID, key.address, key.senderIdentity, choice.action,
                          dateFromSeconds(choice.updatedAt)});
    return summaries;
}

void InboxResetSenderChoiceStore::forget(const InboxResetSenderKey& key)
{
    const auto canonical = canonicalKey(key);
    if (!canonical)
        return;
    std::lock_guard lock(m_lock);
    Choices choices = loadChoices();
    // Writes only when something was removed, so forgetting an unknown sender leaves the stored
    // value untouched, even an unreadable one.
    if (choices.remove(*canonical) > 0)
        persist(choices);
}

void InboxResetSenderChoiceStore::remember(InboxResetAction action, const InboxResetSenderKey& key,
                                           const QDateTime& now)
{
    // Returning here also leaves an earlier choice in place: a sender remembered as trash stays so
    // after a keep.
    if (action == InboxResetAction::keep || action == InboxResetAction::markRead)
        return;
    const auto canonical = canonicalKey(key);
    if (!canonical || !now.isValid())
        return;
    const double moment = secondsSinceReference(now);
    if (!std::isfinite(moment))
        return;
    std::lock_guard lock(m_lock);
    Choices choices = loadChoices();
    // Replaces action and date without comparing dates, unlike the merge in loadChoices.
    choices.insert(*canonical, Choice{action, moment});
    persist(choices);
}

void InboxResetSenderChoiceStore::forgetAll()
{
    // Under the lock, so that a remember in progress cannot write its loaded set back after the
    // removal.
    std::lock_guard lock(m_lock);
    m_defaults.remove(m_key);
}

} // namespace quorvane
