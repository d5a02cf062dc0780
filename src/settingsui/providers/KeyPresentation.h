#pragma once

// How a provider key being edited is shown back to the user: a preview that identifies the
// stored key without revealing it, and a warning when the key lacks its vendor's prefix.
// Pure; any thread.

#include "settings/AIProviderKind.h"

#include <QString>

#include <optional>

namespace quorvane {

// The vendor's published start of its API keys; empty for the local kinds.
QString expectedKeyPrefix(AIProviderKind kind);

// Nothing for a blank key. A trimmed key of 20 characters or more: the kind's public prefix
// (when the key starts with it), "…", the last 4 characters, two spaces and "(N chars)".
// A shorter one: one bullet per character, since its last four would give away too much.
std::optional<QString> maskedKeyPreview(AIProviderKind kind, const QString& key);

// "providers.expected_prefix" with the expected prefix, when the trimmed key is not blank and
// does not start with it (case-sensitive).
std::optional<QString> keyPrefixWarning(AIProviderKind kind, const QString& key);

} // namespace quorvane
