#pragma once

#include <QString>

namespace quorvane {

// The product names used before the current one; their folders are adopted at start-up.
enum class EarlierProduct { Brindlecove, Tovrel };

// Where the product keeps its files, following the XDG base directories. The environment
// is read at every call, so tests can point XDG_DATA_HOME / XDG_STATE_HOME at a temporary
// folder. Nothing is created here; see ensurePrivateDirectory().
struct Paths {
    // $XDG_DATA_HOME, or ~/.local/share when unset, empty or relative.
    static QString dataHome();
    // $XDG_STATE_HOME, or ~/.local/state when unset, empty or relative.
    static QString stateHome();

    // The stores: <data home>/Quorvane.
    static QString dataDirectory();
    // The log files: <state home>/Quorvane/logs.
    static QString logDirectory();
    // Shared between the assistant and its compose-window plug-in:
    // <data home>/group.ai.quorvane.app.
    static QString groupDirectory();

    static QString earlierProductName(EarlierProduct product);
    // <data home>/<earlier name> and <state home>/<earlier name>/logs.
    static QString earlierDataDirectory(EarlierProduct product);
    static QString earlierLogDirectory(EarlierProduct product);

    // Creates the folder (and missing parents) owner-only, and makes an existing one
    // owner-only too. False when it cannot be created or is not a folder.
    static bool ensurePrivateDirectory(const QString& path);
};

} // namespace quorvane
