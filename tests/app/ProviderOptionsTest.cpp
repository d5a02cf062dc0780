// The provider options of the command line: what each combination stores, what it refuses
// (and that a refusal stores nothing), and that a key read from standard input reaches the
// keyring only: never the defaults file, the log or what the program says.
#include "app/ProviderOptions.h"
#include "app/Seams.h"
#include "platform/DefaultsStore.h"
#include "platform/InMemorySecretStore.h"
#include "settings/AppSettings.h"
#include "settings/KeychainStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <variant>

namespace quorvane::test {
namespace {

const QString kKey = QStringLiteral("sk-ant-api03-ZyXwVuTsRqPoNmLk-4821");

class OneInstance final : public InstanceRegistry {
public:
    explicit OneInstance(bool otherRuns) : m_otherRuns(otherRuns) {}
    std::vector<qint64> otherInstancePids() override { return m_otherRuns ? std::vector<qint64>{4242} : std::vector<qint64>{}; }
    void activate(qint64) override { ADD_FAILURE() << "options never bring the running instance forward"; }

private:
    bool m_otherRuns;
};

// Everything written to file descriptor 2 (where the log's lines go) while it lives.
class CapturedStandardError {
public:
    explicit CapturedStandardError(const QString& path)
        : m_path(path)
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int file = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~CapturedStandardError() { restore(); }
    QByteArray text()
    {
        restore();
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QString m_path;
    int m_saved = -1;
};

struct OptionsCase {
    const char* name;
    QStringList arguments;
    bool otherInstance = false;
    std::optional<QString> stdinLine;
    bool accepted = false;
    const char* said = ""; // a part of the refusal
    AIProviderKind provider = AIProviderKind::ollama; // the default
    std::optional<QString> localOpenAIBaseURL; // nothing: the default stays
    std::optional<QString> ollamaBaseURL;
    QString model;
    std::optional<QString> keyringClaude;
};

void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

class ProviderOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ProviderOptionsTest, StoresWhatIsAcceptedAndNothingElse)
{
    const OptionsCase& c = GetParam();
    TempDir temp;
    const QString defaultsPath = temp.file(QStringLiteral("defaults.json"));
    auto keyring = std::make_shared<InMemorySecretStore>();
    SecretStore::setShared(keyring);
    OneInstance instances(c.otherInstance);
    QStringList said;
    ProviderOptionsIO io{
        .readKeyLine = [&] { return c.stdinLine; },
        .storeKey = [](const QString& account, const QString& key) -> std::optional<QString> {
            KeychainStore::write(account, key);
            return std::nullopt;
        },
        .say = [&](const QString& line) { said << line; },
    };

    bool accepted = false;
    QByteArray logged;
    {
        DefaultsStore defaults(defaultsPath);
        AppSettings settings(defaults);
        defaults.flush();
        const QByteArray before = QFile::exists(defaultsPath) ? [&] {
            QFile f(defaultsPath);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }() : QByteArray();
        CapturedStandardError stderrCapture(temp.file(QStringLiteral("stderr.txt")));
        const auto parsed = parseProviderOptions(QStringList{QStringLiteral("quorvane")} + c.arguments);
        if (const QString* refusal = std::get_if<QString>(&parsed))
            said << *refusal;
        else
            accepted = applyProviderOptions(std::get<ProviderOptions>(parsed), settings, instances, io);
        logged = stderrCapture.text();
        EXPECT_EQ(accepted, c.accepted) << said.join(u'\n').toStdString();
        EXPECT_EQ(settings.activeProvider(), c.provider);
        DefaultsStore fresh(temp.file(QStringLiteral("fresh.json")));
        const AppSettings defaultSettings(fresh);
        EXPECT_EQ(settings.localOpenAIBaseURL(), c.localOpenAIBaseURL.value_or(defaultSettings.localOpenAIBaseURL()));
        EXPECT_EQ(settings.ollamaBaseURL(), c.ollamaBaseURL.value_or(defaultSettings.ollamaBaseURL()));
        EXPECT_EQ(settings.modelOverrides().value(settings.activeProvider()), c.model);
        if (!accepted) {
            defaults.flush();
            QFile after(defaultsPath);
            EXPECT_EQ(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray(), before) << "a refusal stored something";
            ASSERT_EQ(said.size(), 1);
            EXPECT_TRUE(said.constFirst().contains(QLatin1String(c.said))) << said.constFirst().toStdString();
        }
    }
    EXPECT_EQ(KeychainStore::read(keychainKey(AIProviderKind::claude)), c.keyringClaude);

    // The key is never anywhere but the keyring.
    QFile defaultsFile(defaultsPath);
    const QByteArray stored = defaultsFile.open(QIODevice::ReadOnly) ? defaultsFile.readAll() : QByteArray();
    EXPECT_FALSE(stored.contains(kKey.toUtf8())) << stored.toStdString();
    EXPECT_FALSE(logged.contains(kKey.toUtf8())) << logged.toStdString();
    EXPECT_FALSE(said.join(u'\n').contains(kKey));
    SecretStore::setShared(nullptr);
}

const QString lanURL = QStringLiteral("http://192.168.1.20:8080/v1");
const QString loopbackURL = QStringLiteral("http://127.0.0.1:8080/v1");

INSTANTIATE_TEST_SUITE_P(
    Cases, ProviderOptionsTest,
    ::testing::Values(
        OptionsCase{.name = "LocalKindWithLoopbackURLIsStored",
                    .arguments = {"--provider", "localopenai", "--base-url", loopbackURL},
                    .accepted = true, .provider = AIProviderKind::localopenai, .localOpenAIBaseURL = loopbackURL},
        OptionsCase{.name = "OllamaWithLocalhostAndModelIsStored",
                    .arguments = {"--provider=ollama", "--base-url=http://localhost:11434", "--model", "llama3.2:3b"},
                    .accepted = true, .provider = AIProviderKind::ollama,
                    .ollamaBaseURL = QStringLiteral("http://localhost:11434"), .model = QStringLiteral("llama3.2:3b")},
        OptionsCase{.name = "LanURLIsRefusedAndNothingStored",
                    .arguments = {"--provider", "localopenai", "--base-url", lanURL, "--model", "m"},
                    .said = "not an address on this machine"},
        OptionsCase{.name = "PublicHostIsRefused",
                    .arguments = {"--provider", "ollama", "--base-url", "http://models.example.com:11434"},
                    .said = "not an address on this machine"},
        OptionsCase{.name = "BaseURLForACloudKindIsRefused",
                    .arguments = {"--provider", "claude", "--base-url", loopbackURL},
                    .said = "--provider ollama or --provider localopenai"},
        OptionsCase{.name = "CloudKeyFromStandardInputGoesToTheKeyring",
                    .arguments = {"--provider", "claude", "--api-key-stdin"},
                    .stdinLine = QStringLiteral("  ") + kKey + QStringLiteral("\r"),
                    .accepted = true, .provider = AIProviderKind::claude, .keyringClaude = kKey},
        OptionsCase{.name = "EmptyStandardInputStoresNothing",
                    .arguments = {"--provider", "claude", "--api-key-stdin"},
                    .said = "No API key was read"},
        OptionsCase{.name = "KeyAsAValueIsRefused",
                    .arguments = {"--provider", "claude", QStringLiteral("--api-key=") + kKey},
                    .said = "never taken from the command line"},
        OptionsCase{.name = "KeyForALocalKindIsRefused",
                    .arguments = {"--provider", "ollama", "--api-key-stdin"}, .stdinLine = kKey,
                    .said = "cloud kinds"},
        OptionsCase{.name = "UnknownKindIsRefused",
                    .arguments = {"--provider", "skynet"},
                    .said = "Unknown provider \"skynet\""},
        OptionsCase{.name = "MissingKindIsRefused", .arguments = {"--provider"}, .said = "needs a kind"},
        OptionsCase{.name = "AKeyInPlaceOfTheKindIsNotRepeated",
                    .arguments = {"--provider", QStringLiteral("--api-key=") + kKey}, .said = "needs a kind"},
        OptionsCase{.name = "AnotherInstanceRunningChangesNothing",
                    .arguments = {"--provider", "claude", "--api-key-stdin", "--model", "m"},
                    .otherInstance = true, .stdinLine = kKey, .said = "Quit it first"}),
    [](const ::testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorvane::test
