#pragma once

// What the user last chose to do with each sender's mail, remembered for 90 days so that a
// later scan can propose the same move. The choices are one JSON value in the owner-only
// defaults file (they hold addresses and display names). Every operation reads the stored
// value again; one lock serializes reads and load-modify-writes, so any thread may call.

#include "mail/inboxreset/InboxResetRecords.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>

namespace quorvane {

class DefaultsStore;

// A sender group: account, normalized address and normalized display name (or, for a
// message without a usable address, the "message:" fallback in both text fields).
struct InboxResetSenderKey {
    QString accountID;
    QString address;
    QString senderIdentity;
    bool operator==(const InboxResetSenderKey&) const = default;
};
size_t qHash(const InboxResetSenderKey& key, size_t seed = 0) noexcept;

using InboxResetSenderChoices = QHash<InboxResetSenderKey, InboxResetAction>;

struct InboxResetSenderChoiceSummary {
    QString accountID;
    QString address;
    QString senderIdentity;
    InboxResetAction action = InboxResetAction::archive;
    QDateTime updatedAt;
    // The three key fields joined by U+001F.
    QString id() const;
    bool operator==(const InboxResetSenderChoiceSummary&) const = default;
};

class InboxResetSenderChoiceStore {
public:
    static constexpr const char* defaultKey = "inbox_reset.sender_choices.v1";
    static constexpr double defaultMaximumAge = 7'776'000; // 90 days, in seconds
    static constexpr double futureTolerance = 86'400;      // a clock a day ahead still counts
    static constexpr qsizetype maximumChoices = 500;

    InboxResetSenderChoiceStore(DefaultsStore& defaults, QString key = QString::fromLatin1(defaultKey),
                                double maximumAge = defaultMaximumAge);
    InboxResetSenderChoiceStore(const InboxResetSenderChoiceStore&) = delete;
    InboxResetSenderChoiceStore& operator=(const InboxResetSenderChoiceStore&) = delete;

    // Over the application's defaults; never released.
    static InboxResetSenderChoiceStore& shared();

    // The one normalization of a sender; none for a key that may be neither stored nor
    // looked up (empty account, implausible address, the per-message fallback, control
    // characters).
    static std::optional<InboxResetSenderKey> canonicalKey(const InboxResetSenderKey& key);

    // The choices that apply at `now`, keyed by canonical key. Reads nothing when no key
    // is canonical.
    InboxResetSenderChoices actions(const QList<InboxResetSenderKey>& keys, const QDateTime& now) const;
    // Every choice that applies at `now`, newest first.
    QList<InboxResetSenderChoiceSummary> allChoices(const QDateTime& now) const;
    void forget(const InboxResetSenderKey& key);
    // Only archive, archiveAndMarkRead, junk and trash are remembered; an invalid `now`
    // stores nothing.
    void remember(InboxResetAction action, const InboxResetSenderKey& key, const QDateTime& now);
    // Forgets every sender (the defaults entry is removed).
    void forgetAll();

private:
    struct Choice {
        InboxResetAction action;
        double updatedAt; // seconds since 2001-01-01 UTC
    };
    using Choices = QHash<InboxResetSenderKey, Choice>;

    Choices loadChoices() const;
    void persist(const Choices& choices);
    static Choices pruned(Choices choices);
    bool applies(const Choice& choice, double now) const;

    DefaultsStore& m_defaults;
    const QString m_key;
    const double m_maximumAge;
    mutable std::mutex m_lock;
};

} // namespace quorvane
