/*
 * Moves settings between the live objects and a backup file. On export, makeSnapshot() copies the
 * settings and caps into a snapshot, and writeExportFile() puts the bytes encoded from it on disk.
 * On import, readSnapshotFile() does a bounded read and decodes, then applySnapshot() has check()
 * pass the whole snapshot before it calls the first setter. Failures to read are thrown as
 * refusals, while check() and applySnapshot() return theirs.
 */
#include "settingsui/recovery/Recovery.h"

#include "foundation/FileSystem.h"
#include "providers/LoopbackEndpoint.h"
#include "records/CostCaps.h"
#include "settings/AIProviderKind.h"
#include "settings/AppSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <sys/stat.h>

namespace quorvane {

using Reason = SnapshotRefusal::Reason;

// Copies the values as they stand, without running check(): an address or cap that check() refuses
// still enters the snapshot, and would be refused when applied.
SettingsSnapshot Recovery::makeSnapshot(const AppSettings& settings, const CostCaps& caps,
                                        const std::optional<QString>& build, const QDateTime& now)
{
    SettingsSnapshot s;
    s.schema = SettingsSnapshot::currentSchema;
    s.exportedAt = now;
    s.appBuild = build && !build->isEmpty() ? *build : QStringLiteral("0");
    s.activeProvider = rawValue(settings.activeProvider());
    const ModelOverrides overrides = settings.modelOverrides();
    // Kinds are stored under their raw values, which applySnapshot() turns back into kinds.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        s.modelOverrides[rawValue(it.key())] = it.value();
    s.userSignature = settings.userSignature();
    s.userDisplayName = settings.userDisplayName();
    s.userPrimaryEmail = settings.userPrimaryEmail();
    s.ollamaBaseURL = settings.ollamaBaseURL();
    s.indexFromAccount = settings.indexFromAccount();
    s.maxIndexedMessages = settings.maxIndexedMessages();
    s.subscribeToBetaUpdates = settings.subscribeToBetaUpdates();
    s.dailySoftCapUSD = caps.dailySoftCapUSD();
    s.monthlySoftCapUSD = caps.monthlySoftCapUSD();
    s.localOpenAIBaseURL = settings.localOpenAIBaseURL();
    return s;
}

std::optional<SnapshotRefusal> Recovery::check(const SettingsSnapshot& s)
{
    // Only an exact match passes: a lower or higher schema number is refused, not converted.
    if (s.schema != SettingsSnapshot::currentSchema)
        return SnapshotRefusal(Reason::unsupportedSchema);
    if (!OllamaEndpoint::baseURL(s.ollamaBaseURL))
        return SnapshotRefusal(Reason::notLocalAddress, QStringLiteral("ollamaBaseURL"));
    // Unlike the Ollama address, this one may be absent; the check is then skipped and
    // applySnapshot() keeps the current address.
    if (s.localOpenAIBaseURL && !LocalOpenAIEndpoint::baseURL(*s.localOpenAIBaseURL))
        return SnapshotRefusal(Reason::notLocalAddress, QStringLiteral("localOpenAIBaseURL"));
    // A cap below zero would switch it off without a word; one that is not finite means nothing.
    for (const auto& [cap, member] : {std::pair{s.dailySoftCapUSD, "dailySoftCapUSD"},
                                      std::pair{s.monthlySoftCapUSD, "monthlySoftCapUSD"}}) {
        // The finite test is needed beside the comparison, because NaN < 0 is false and NaN would
        // pass. A cap of 0 is accepted, -0.01 is refused, and the refusal carries the name of the
        // first bad member.
        if (!std::isfinite(cap) || cap < 0)
            return SnapshotRefusal(Reason::capOutOfRange, QString::fromLatin1(member));
    }
    return std::nullopt;
}

std::optional<SnapshotRefusal> Recovery::applySnapshot(const SettingsSnapshot& s, AppSettings& settings, CostCaps& caps)
{
    if (std::optional<SnapshotRefusal> refusal = check(s))
        return refusal;

    // An unknown provider is not a refusal: the active one stays as it was and the rest of the
    // snapshot is still applied.
    if (const std::optional<AIProviderKind> provider = aiProviderKindFromRawValue(s.activeProvider))
        settings.setActiveProvider(*provider);
    // Starts empty, so the result replaces the current overrides instead of merging with them. Of
    // three entries with one unknown kind, two are set; with no known entry, the overrides are
    // cleared.
    ModelOverrides overrides;
    for (const auto& [raw, model] : s.modelOverrides) {
        if (const std::optional<AIProviderKind> kind = aiProviderKindFromRawValue(raw))
            overrides.insert(*kind, model);
    }
    settings.setModelOverrides(overrides);
    settings.setUserSignature(s.userSignature);
    settings.setUserDisplayName(s.userDisplayName);
    settings.setUserPrimaryEmail(s.userPrimaryEmail);
    settings.setOllamaBaseURL(s.ollamaBaseURL);
    if (s.localOpenAIBaseURL)
        settings.setLocalOpenAIBaseURL(*s.localOpenAIBaseURL);
    settings.setIndexFromAccount(s.indexFromAccount);
    settings.setMaxIndexedMessages(s.maxIndexedMessages);
    settings.setSubscribeToBetaUpdates(s.subscribeToBetaUpdates);

    caps.setDailySoftCapUSD(s.dailySoftCapUSD);
    caps.setMonthlySoftCapUSD(s.monthlySoftCapUSD);
    return std::nullopt;
}

SettingsSnapshot Recovery::readSnapshotFile(const QString& path)
{
    // Opened without waiting (a FIFO the user picked never blocks the import), and read only
    // when it is a regular file within the limit, asked of the open file before any read. The
    // user's file is never moved.
    const FileRead read
        = FileSystem::real().readBounded(path, ReadLimits{SettingsSnapshotCodec::maxFileBytes, true});
    // Tested before the general failure, so that an oversized file gets its own reason instead of
    // "unreadable".
    if (read.outcome == FileRead::Outcome::overLimit)
        throw SnapshotRefusal(Reason::tooLarge);
    if (!read.ok())
        throw SnapshotRefusal(Reason::unreadable);
    return SettingsSnapshotCodec::decode(read.bytes);
}

// QSaveFile writes to a temporary file beside the target, so until commit() a file already at
// `path` keeps its content. The mode is set on the open handle while that temporary file is still
// empty, so the user's data is never in it under wider permissions.
std::optional<QString> Recovery::writeExportFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The file holds the user's name, address and signature: owner-only, whatever the umask
    // or the file it replaces allowed.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        file.cancelWriting();
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    // A short write counts as a failure too, or a truncated backup could be committed.
    if (file.write(bytes) != bytes.size()) {
        // Copied before cancelWriting(), which puts its own message in place of the cause.
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    // The rename onto `path` happens here, so a failure at this point still leaves the earlier
    // file in place.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace quorvane
