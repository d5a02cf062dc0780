#include "providers/LoopbackEndpoint.h"

#include <gtest/gtest.h>

using namespace quorvane;

TEST(LoopbackEndpointTest, AcceptsOnlyLoopbackBaseAddresses)
{
    const struct {
        const char* text;
        const char* ollama; // nullptr: refused
        const char* localOpenAI;
    } cases[] = {
        // Blank means the default server.
        {"", "http://127.0.0.1:11434", "http://127.0.0.1:8000"},
        {" \t\n\u00a0", "http://127.0.0.1:11434", "http://127.0.0.1:8000"},
        // Case and surrounding blanks do not matter; an accepted trailing "/" is dropped.
        {"  HTTP://LOCALHOST:11434/ \n", "http://localhost:11434", "http://localhost:11434"},
        {"https://[::1]", "https://[::1]", "https://[::1]"},
        {"http://[::1]:8080/", "http://[::1]:8080", "http://[::1]:8080"},
        {"https://127.0.0.1:65000", "https://127.0.0.1:65000", "https://127.0.0.1:65000"},
        // Only the local server takes the "/v1" the user may type along.
        {"http://localhost:8000/v1/", nullptr, "http://localhost:8000"},
        {"http://localhost:8000/v1", nullptr, "http://localhost:8000"},
        {"http://localhost:8000/v2", nullptr, nullptr},
        {"http://localhost:8000/V1", nullptr, nullptr},
        {"http://localhost:11434/api", nullptr, nullptr},
        // Another machine, or what only looks like this one.
        {"http://192.168.1.5:11434", nullptr, nullptr},
        {"http://10.0.0.2", nullptr, nullptr},
        {"http://0.0.0.0:11434", nullptr, nullptr},
        {"http://localhost.example.com:11434", nullptr, nullptr},
        {"http://127.0.0.1.nip.io", nullptr, nullptr},
        {"http://[::ffff:192.168.1.5]", nullptr, nullptr},
        // No scheme, or another one.
        {"127.0.0.1:11434", nullptr, nullptr},
        {"localhost:11434", nullptr, nullptr},
        {"ftp://localhost", nullptr, nullptr},
        {"file:///tmp/socket", nullptr, nullptr},
        // User, password, query and fragment: present counts, even empty.
        {"http://user@localhost:11434", nullptr, nullptr},
        {"http://user:secret@localhost:11434", nullptr, nullptr},
        {"http://@localhost:11434", nullptr, nullptr},
        {"http://localhost:11434?", nullptr, nullptr},
        {"http://localhost:11434/?", nullptr, nullptr},
        {"http://localhost:11434#", nullptr, nullptr},
        {"http://localhost:11434/?model=x", nullptr, nullptr},
        {"http://localhost:11434/#top", nullptr, nullptr},
        // Unparsable.
        {"http://local host:11434", nullptr, nullptr},
        {"http://localhost:99999", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const std::optional<QUrl> ollama = OllamaEndpoint::baseURL(text);
        const std::optional<QUrl> local = LocalOpenAIEndpoint::baseURL(text);
        EXPECT_EQ(ollama ? ollama->toString().toStdString() : "refused", c.ollama ? c.ollama : "refused");
        EXPECT_EQ(local ? local->toString().toStdString() : "refused", c.localOpenAI ? c.localOpenAI : "refused");
    }
}

TEST(LoopbackEndpointTest, TakesTheDefaultAsGivenAndHonoursTheAllowedPaths)
{
    // The default is not trimmed or replaced: a refused default refuses blank input.
    EXPECT_FALSE(LoopbackEndpoint::baseURL(" ", QStringLiteral(" http://127.0.0.1:1 "), {QString()}));
    EXPECT_EQ(LoopbackEndpoint::baseURL(QString(), QStringLiteral("http://[::1]:7/x"), {QStringLiteral("/x")}),
              QUrl(QStringLiteral("http://[::1]:7")));
    // Paths compare percent-decoded and exactly.
    EXPECT_EQ(LoopbackEndpoint::baseURL(QStringLiteral("http://localhost/%76%31"), QString(), {QStringLiteral("/v1")}),
              QUrl(QStringLiteral("http://localhost")));
    EXPECT_FALSE(LoopbackEndpoint::baseURL(QStringLiteral("http://localhost//"), QString(), {QStringLiteral("/")}));
    EXPECT_EQ(LoopbackEndpoint::withPath(QUrl(QStringLiteral("http://localhost:8000")), QStringLiteral("/v1/models")),
              QUrl(QStringLiteral("http://localhost:8000/v1/models")));
}
