#pragma once

// The settings backup: building a snapshot of the current settings, checking and applying
// one read from a file, and the file's own reading and writing. Checks all come before the
// first change, so a refused file changes nothing. Applying is main-thread work (the settings
// object and the caps live there); reading and writing a file are safe on any thread.

#include "settingsui/recovery/SettingsSnapshot.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quorvane {

class AppSettings;
class CostCaps;

class Recovery {
public:
    Recovery() = delete;

    static inline const QString defaultExportFileName = QStringLiteral("Quorvane-settings.json");

    // "schema" 1, "exportedAt" = `now`, "appBuild" = `build` or "0" when it is missing or empty.
    static SettingsSnapshot makeSnapshot(const AppSettings& settings, const CostCaps& caps,
                                         const std::optional<QString>& build, const QDateTime& now);

    // Every check of an import: the schema and the two server addresses (on this machine, in
    // the forms their providers accept). Nothing when the snapshot may be applied.
    static std::optional<SnapshotRefusal> check(const SettingsSnapshot& snapshot);
    // check(), then the settings (the provider only when known, the overrides replaced by
    // the known entries, the addresses exactly as written, the local OpenAI-compatible one only
    // when present), then the caps. Returns the refusal, or nothing when applied.
    static std::optional<SnapshotRefusal> applySnapshot(const SettingsSnapshot& snapshot, AppSettings& settings,
                                                        CostCaps& caps);

    // Reads and decodes the file; a file over the size limit is refused unread. Throws
    // SnapshotRefusal. Any thread.
    static SettingsSnapshot readSnapshotFile(const QString& path);
    // Writes the bytes atomically, owner-only. The failure's description, or nothing when
    // written. Any thread.
    static std::optional<QString> writeExportFile(const QString& path, const QByteArray& bytes);
};

} // namespace quorvane
