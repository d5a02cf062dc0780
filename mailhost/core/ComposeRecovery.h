#pragma once

#include "mailhost/core/Compose.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace quorvane::mailhost {

// A compose window's message kept as a file in the host's data folder when the host ended
// and its draft could not be saved: the message as its draft would be (RFC 5322, the
// ".eml" form any mail program opens), led by one header of the host's own that names the
// window's account, kind and earlier draft.
struct RecoveredCompose {
    QString path;
    ComposeContent content;
    std::optional<qint64> draftId; // the window's earlier draft, which a save replaces
};

// A new file name for a recovered message in `dataDir`.
QString newRecoveryPath(const QString& dataDir);

// The file's bytes for a window holding `content` whose draft would be `message`.
QByteArray recoveryFileBytes(const ComposeContent& content, std::optional<qint64> draftId, const QByteArray& message);

// Reads back what recoveryFileBytes wrote; nullopt for bytes that are not such a file.
std::optional<RecoveredCompose> parseRecoveryFile(const QByteArray& bytes);

// The recovered messages of `dataDir`, oldest first. Only regular files are read (never
// through a link, never one over the size cap); one that cannot be read is logged and left.
QList<RecoveredCompose> readRecoveryFiles(const QString& dataDir);

} // namespace quorvane::mailhost
