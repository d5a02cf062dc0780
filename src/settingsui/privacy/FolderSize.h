#pragma once

// The space a folder takes on disk: the allocated size (blocks × 512) of every item below
// it, hidden items included. Blocking; callers run it on a worker.

#include <QString>

#include <optional>

namespace quorvane {

// Nothing when an item below the folder cannot be read (a folder that cannot be listed, an
// entry whose size cannot be read); 0 for a missing folder. Symbolic links count as
// themselves and are not followed.
std::optional<quint64> allocatedFolderSize(const QString& folder);

// What the privacy pane shows: the size in decimal units, an unmeasurable folder as 0 bytes.
QString formattedFolderSize(std::optional<quint64> bytes);

} // namespace quorvane
