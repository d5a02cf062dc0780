#pragma once

// The settings backup file: one JSON object holding the main settings and the spending caps,
// never an API key. The format is fixed: sorted keys (the inner keys of "modelOverrides"
// too), two-space indent, "/" written as "\/", "exportedAt" in UTC with whole seconds and a
// "Z". Reading it is strict and bounded, since the file comes from outside: every required
// member present with its type, unknown members ignored, and limits checked before anything
// is used. A refusal names our own member, never anything from the file. Pure; any thread.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <stdexcept>

namespace quorvane {

struct SettingsSnapshot {
    static constexpr qint64 currentSchema = 1;

    qint64 schema = currentSchema;
    QDateTime exportedAt;
    QString appBuild;
    // Raw values, kept as read: an unknown kind is decided when the snapshot is applied.
    QString activeProvider;
    std::map<QString, QString> modelOverrides;
    QString userSignature;
    QString userDisplayName;
    QString userPrimaryEmail;
    QString ollamaBaseURL;
    QString indexFromAccount;
    qint64 maxIndexedMessages = 0;
    bool subscribeToBetaUpdates = false;
    double dailySoftCapUSD = 0;
    double monthlySoftCapUSD = 0;
    // Always written; optional when read.
    std::optional<QString> localOpenAIBaseURL;

    bool operator==(const SettingsSnapshot&) const = default;
};

// Why a file was refused. `member` is one of the snapshot's own member names (empty where
// the reason concerns the whole file).
class SnapshotRefusal : public std::runtime_error {
public:
    enum class Reason {
        unreadable,        // the file could not be read
        tooLarge,          // over maxFileBytes, refused unread
        notJson,           // not UTF-8, or not a JSON object
        tooDeep,           // nested deeper than maxDepth
        duplicateMember,   // a member given twice
        missingMember,     // a required member is absent
        wrongType,         // a member of another type (or an integer beyond 64 bits)
        tooLong,           // a text over maxStringLength characters
        numberOutOfRange,  // a number that is not finite
        unsupportedSchema, // "schema" other than 1
        notLocalAddress,   // a server address not on this machine
        dateForm,          // "exportedAt" not in the whole-second "Z" form
        capOutOfRange,     // a spending cap below zero or not finite
    };

    explicit SnapshotRefusal(Reason reason, QString member = {});

    Reason reason() const noexcept { return m_reason; }
    const QString& member() const noexcept { return m_member; }
    // The reason in the user's words, for the import-failed alert.
    QString localizedReason() const;

private:
    Reason m_reason;
    QString m_member;
};

class SettingsSnapshotCodec {
public:
    SettingsSnapshotCodec() = delete;

    static constexpr qint64 maxFileBytes = 1024 * 1024;
    static constexpr int maxDepth = 16;
    static constexpr qsizetype maxStringLength = 100'000;

    // The file's bytes. Throws std::runtime_error when the snapshot cannot be encoded (text
    // that is not valid Unicode, an invalid date, a number that is not finite).
    static QByteArray encode(const SettingsSnapshot& snapshot);
    // Throws SnapshotRefusal for anything but a complete, well-formed snapshot.
    static SettingsSnapshot decode(const QByteArray& bytes);

    // "2025-03-01T08:15:30Z": UTC, whole seconds.
    static QString formatDate(const QDateTime& date);
    // The same form only; nothing for any other.
    static std::optional<QDateTime> parseDate(const QString& text);
};

} // namespace quorvane
