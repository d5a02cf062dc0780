#pragma once

// The command-line options that choose the language-model provider (--provider, --base-url,
// --model, --api-key-stdin). They store exactly what the settings window edits: the active
// provider, a local server's address, the model override, and a cloud key in the keyring.
// Everything is checked before anything is stored, so a refused option changes nothing.

#include "settings/AIProviderKind.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

namespace quorvane {

class AppSettings;
class InstanceRegistry;

struct ProviderOptions {
    std::optional<AIProviderKind> provider;
    std::optional<QString> baseURL;
    std::optional<QString> model;
    bool apiKeyFromStdin = false;

    bool any() const { return provider || baseURL || model || apiKeyFromStdin; }
};

// The options found among `arguments` (the program's name first), or the plain sentence
// that refuses them: an unknown kind, a missing value, a key given as a value.
std::variant<ProviderOptions, QString> parseProviderOptions(const QStringList& arguments);

struct ProviderOptionsIO {
    // One line of standard input (the key), read without echo on a terminal; nothing at
    // the end of the input.
    std::function<std::optional<QString>()> readKeyLine;
    // Stores the key under the keyring account; an error text when the keyring refused.
    std::function<std::optional<QString>(const QString& account, const QString& key)> storeKey;
    // A line for the user (standard error).
    std::function<void(const QString&)> say;
};

// Applies parsed options: refused (with a sentence through `io.say`) when another instance
// runs, when the base URL is not on this machine or belongs to no local kind, when a key is
// asked for a kind that needs none, or when the key cannot be read or stored. Answers
// whether start-up may go on.
bool applyProviderOptions(const ProviderOptions& options, AppSettings& settings, InstanceRegistry& instances,
                          const ProviderOptionsIO& io);

// The production reader and keyring writer (the key is written on a worker; the caller's
// event loop keeps running meanwhile).
std::optional<QString> readKeyLineFromStandardInput();
std::optional<QString> storeKeyInKeyring(const QString& account, const QString& key);

} // namespace quorvane
