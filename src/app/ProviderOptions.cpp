/*
 * Turns command-line options for the model provider into saved settings, in two stages. Parsing
 * only collects values or returns an error text; applying checks them against the chosen kind,
 * refuses while another instance runs, then stores the key and lastly the settings. That order
 * means a refusal or a failed key write leaves the settings as they were. The terminal, keyring
 * and message output are reached through the ProviderOptionsIO passed in, and the last two
 * functions do the real key reading and storing.
 */
#include "app/ProviderOptions.h"

#include "app/Seams.h"
#include "providers/LoopbackEndpoint.h"
#include "settings/AppSettings.h"
#include "settings/KeychainStore.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace quorvane {

namespace {

QString kindList()
{
    QStringList names;
    for (AIProviderKind kind : allAIProviderKinds)
        names << rawValue(kind);
    return names.join(QStringLiteral(", "));
}

bool isLocalServerKind(AIProviderKind kind)
{
    return kind == AIProviderKind::ollama || kind == AIProviderKind::localopenai;
}

} // namespace

// Returns the options, or the message for the first error met. Index 0, the program name, is
// skipped, and arguments that match no option are passed over without an error. When an option is
// repeated, the last value wins.
std::variant<ProviderOptions, QString> parseProviderOptions(const QStringList& arguments)
{
    ProviderOptions options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // "--name value" and "--name=value" alike.
        QString name = argument;
        std::optional<QString> inlineValue;
        if (argument.startsWith(QLatin1String("--")) && argument.contains(u'=')) {
            name = argument.section(u'=', 0, 0);
            // Splits at the first equals sign only, so "--model=a=b" gives the name "--model" and
            // the value "a=b".
            inlineValue = argument.section(u'=', 1);
        }
        // The next argument is the value unless it is another option (so that a key given
        // as an option's value is never read as, and repeated back as, a kind or a model).
        const auto value = [&]() -> std::optional<QString> {
            if (inlineValue)
                return inlineValue;
            // Taking the next argument also advances i, so the loop does not read it again as an
            // option. "--model --provider" therefore yields no value and an error; a value that
            // itself begins with two dashes has to be written with the equals sign.
            if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--")))
                return arguments[++i];
            return std::nullopt;
        };
        if (name == QLatin1String("--provider")) {
            const std::optional<QString> text = value();
            if (!text)
                return QStringLiteral("--provider needs a kind: %1.").arg(kindList());
            options.provider = aiProviderKindFromRawValue(text->trimmed());
            if (!options.provider)
                return QStringLiteral("Unknown provider \"%1\". The kinds are: %2.").arg(*text, kindList());
        } else if (name == QLatin1String("--base-url")) {
            options.baseURL = value();
            if (!options.baseURL)
                return QStringLiteral("--base-url needs the address of a model server on this machine.");
        } else if (name == QLatin1String("--model")) {
            options.model = value();
            if (!options.model)
                return QStringLiteral("--model needs a model name.");
        } else if (name == QLatin1String("--api-key-stdin")) {
            if (inlineValue)
                return QStringLiteral("--api-key-stdin takes no value: the key is read from standard input.");
            options.apiKeyFromStdin = true;
        } else if (name == QLatin1String("--api-key") || name == QLatin1String("--key")) {
            // A value on the command line shows in every user's process list.
            return QStringLiteral("An API key is never taken from the command line, where other programs can "
                                  "read it. Use --api-key-stdin and type or pipe the key.");
        }
    }
    return options;
}

// Returns false after saying why, and true once the given options are saved. Only options that
// were present change a setting.
bool applyProviderOptions(const ProviderOptions& options, AppSettings& settings, InstanceRegistry& instances,
                          const ProviderOptionsIO& io)
{
    // Without --provider the other options apply to the active kind: "--model x" alone sets the
    // model of the provider in use.
    const AIProviderKind kind = options.provider.value_or(settings.activeProvider());

    // Every check that needs no one else comes first.
    std::optional<QString> baseURL;
    if (options.baseURL) {
        if (!isLocalServerKind(kind)) {
            io.say(QStringLiteral("--base-url is for a model server on this machine: use it with --provider "
                                  "ollama or --provider localopenai."));
            return false;
        }
        const std::optional<QUrl> accepted = kind == AIProviderKind::ollama
                                                 ? OllamaEndpoint::baseURL(*options.baseURL)
                                                 : LocalOpenAIEndpoint::baseURL(*options.baseURL);
        if (!accepted) {
            io.say(QStringLiteral("\"%1\" is not an address on this machine. A local server must be reached "
                                  "over http or https at localhost, 127.0.0.1 or ::1 (for example "
                                  "http://127.0.0.1:8080/v1). Nothing was changed.")
                       .arg(*options.baseURL));
            return false;
        }
        // The parsed URL serves only as the check; what gets saved is the user's own text,
        // trimmed.
        baseURL = options.baseURL->trimmed();
    }
    if (options.apiKeyFromStdin && !isCloudProvider(kind)) {
        io.say(QStringLiteral("%1 runs without an API key; --api-key-stdin is for the cloud kinds.")
                   .arg(displayName(kind)));
        return false;
    }

    // Checked before the key is read, so nobody types a key only to be turned away.
    if (!instances.otherInstancePids().empty()) {
        io.say(QStringLiteral("Quorvane is already running. Quit it first (Quit in its tray menu), then start "
                              "it again with these options. Nothing was changed."));
        return false;
    }

    if (options.apiKeyFromStdin) {
        const std::optional<QString> line = io.readKeyLine();
        // No input and a blank line both become an empty key here. Trimming also drops the
        // carriage return of a piped "abc\r\n".
        const QString key = line.value_or(QString()).trimmed();
        if (key.isEmpty()) {
            io.say(QStringLiteral("No API key was read from standard input. Nothing was changed."));
            return false;
        }
        // The key goes first because this write can fail; the settings below are not touched until
        // it has succeeded.
        if (const std::optional<QString> failure = io.storeKey(keychainKey(kind), key)) {
            io.say(QStringLiteral("The key could not be stored in the keyring: %1 Nothing was changed.")
                       .arg(*failure));
            return false;
        }
    }

    if (options.provider)
        settings.setActiveProvider(kind);
    if (baseURL) {
        if (kind == AIProviderKind::ollama)
            settings.setOllamaBaseURL(*baseURL);
        else
            settings.setLocalOpenAIBaseURL(*baseURL);
    }
    if (options.model) {
        // The whole map is read, changed for this kind and written back, which keeps the models of
        // the other kinds.
        ModelOverrides overrides = settings.modelOverrides();
        const QString model = options.model->trimmed();
        // An empty name clears the override: "--model=" parses to an empty value and ends here,
        // while a bare "--model" was already refused by the parser.
        if (model.isEmpty())
            overrides.remove(kind);
        else
            overrides.insert(kind, model);
        settings.setModelOverrides(overrides);
    }
    return true;
}

// Reads up to the first newline or the end of input. Returns nullopt only when not a single byte
// arrived; an empty line gives an empty string.
std::optional<QString> readKeyLineFromStandardInput()
{
    // On a terminal the key is typed without echo, as a password is.
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        // The prompt goes to standard error, which keeps standard output free of it, and piped
        // input gets no prompt.
        std::fputs("API key: ", stderr);
        std::fflush(stderr);
        termios quiet = saved;
        // Only echo is turned off, so line editing still works. TCSAFLUSH also discards input
        // typed before the switch.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    bool any = false;
    // c is an int so that EOF stays distinct from data: a byte 0xFF arrives as 255, not as -1.
    for (int c = std::fgetc(stdin); c != EOF; c = std::fgetc(stdin)) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(char(c));
    }
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The Enter key was not echoed, so this ends the prompt's line.
        std::fputs("\n", stderr);
    }
    if (!any)
        return std::nullopt;
    return QString::fromUtf8(line);
}

// Returns nullopt on success and the error text on failure, and does not return before the write
// has ended. The nested event loop needs a running Qt application object, and other events can be
// handled in the meantime.
std::optional<QString> storeKeyInKeyring(const QString& account, const QString& key)
{
    // The keyring may take a while (or show its own prompt): the write runs on a worker
    // while this thread keeps handling events.
    QFutureWatcher<std::optional<QString>> watcher;
    QEventLoop loop;
    // Connected before the future is set, so a write that ends at once is not missed.
    QObject::connect(&watcher, &QFutureWatcher<std::optional<QString>>::finished, &loop, &QEventLoop::quit);
    // The lambda captures copies, so the worker does not touch this function's arguments. A
    // KeychainError is turned into text on the worker and travels back as an ordinary result.
    watcher.setFuture(QtConcurrent::run([account, key]() -> std::optional<QString> {
        try {
            KeychainStore::write(account, key);
            return std::nullopt;
        } catch (const KeychainError& error) {
            return error.localizedDescription();
        }
    }));
    if (!watcher.isFinished())
        loop.exec();
    return watcher.result();
}

} // namespace quorvane
