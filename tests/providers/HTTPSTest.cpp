// The internet session over real TLS: certificates are verified, and a redirect is
// followed only to the same origin over HTTPS.
#include "TransportFixture.h"

#include "providers/AIError.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

using namespace quorvane;
using namespace quorvane::testing;
using namespace std::chrono_literals;

namespace {

// The directory macro must expand to a string literal, because it is joined to "/tls/" at compile
// time.
QString tlsFile(const char* name)
{
    return QStringLiteral(QUORVANE_TEST_DATA_DIR "/tls/") + QString::fromLatin1(name);
}

LoopbackServer::TLS testCertificate()
{
    return {tlsFile("loopback-test-cert.pem").toStdString(), tlsFile("loopback-test-key.pem").toStdString()};
}

// Trusts the test certificate in this process for one scope, the way a system CA is trusted.
class TrustTestCertificate {
public:
    // The earlier configuration is saved in the initialiser, before the default is replaced. The
    // certificate is added to a copy, so the usual CAs stay trusted as well.
    TrustTestCertificate()
        : m_previous(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration configuration = m_previous;
        configuration.addCaCertificates(tlsFile("loopback-test-cert.pem"));
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    // Runs on an early return from a failed ASSERT too, so the extra trust cannot leak into later
    // tests that expect the certificate to be refused.
    ~TrustTestCertificate() { QSslConfiguration::setDefaultConfiguration(m_previous); }

private:
    QSslConfiguration m_previous;
};

// Adds a TLS server beside the base fixture's plain one, so a test can watch both ends of a
// redirect that leaves the secure origin.
class SecureTransportTest : public TransportTest {
protected:
    SecureTransportTest()
        : secure(testCertificate())
    {
    }
    LoopbackServer secure;
};

} // namespace

TEST_F(SecureTransportTest, AnUntrustedCertificateFailsWithoutRetry)
{
    secure.post("/v1/chat/completions", [](auto&, auto& response, int) { response.set_content("{}", "application/json"); });
    secure.start();
    const auto outcome = await(HTTP::postJSON(secure.url("/v1/chat/completions"), {}, {}, true, false));
    const auto error = errorAs<TransportError>(outcome.error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), TransportError::Code::secureConnectionFailed);
    // The handshake fails before any HTTP is exchanged, so the handler never sees the request or
    // its headers.
    EXPECT_EQ(secure.requestCount(), 0u);
    EXPECT_TRUE(waits().isEmpty());
}

TEST_F(SecureTransportTest, RedirectsStayOnTheSameSecureOrigin)
{
    // Must be in place before the first connection, since a new connection takes its CAs from the
    // default configuration.
    TrustTestCertificate trust;
    server.post("/elsewhere", [](auto&, auto& response, int) { response.set_content("{}", "application/json"); });
    server.start();
    // Targets are named when asked for: the port is known only once the server runs.
    const auto target = [this] { return secure.url("/v2/chat").toString(); };
    // Builds a handler that works out its target on each request. Status 307 tells the client to
    // repeat the same method and body, which is why the followed request must still be a POST with
    // {"a":1}.
    const auto redirectTo = [](std::function<QString()> location) {
        return [location](auto&, httplib::Response& response, int) {
            response.status = 307;
            response.set_header("Location", location().toStdString());
        };
    };
    secure.post("/same", redirectTo(target));
    secure.post("/downgrade", redirectTo([&] { return target().replace("https:", "http:"); }));
    // Both names lead to the same machine, but origins are compared by host name, so this counts
    // as another host.
    secure.post("/other-host", redirectTo([&] { return target().replace("127.0.0.1", "localhost"); }));
    // Points at the plain server's port with the scheme changed to https, so only the port differs
    // from the secure origin.
    secure.post("/other-port", redirectTo([this] { return server.url("/elsewhere").toString().replace("http:", "https:"); }));
    secure.post("/v2/chat", [](auto&, auto& response, int) { response.set_content(R"({"moved":true})", "application/json"); });
    secure.start();

    const HTTPHeaders key{{"Authorization", "Bearer sk-secret"}};
    const auto followed = await(HTTP::postJSON(secure.url("/same"), key, {{"a", 1}}, true, false));
    ASSERT_FALSE(followed.error);
    EXPECT_EQ(*followed.value, QByteArray(R"({"moved":true})"));

    for (const char* path : {"/downgrade", "/other-host", "/other-port"}) {
        SCOPED_TRACE(path);
        // A refused redirect is reported as an ordinary HTTP error with its own status, 307, and
        // not as a transport failure.
        const auto refused = await(HTTP::postJSON(secure.url(QString::fromLatin1(path)), key, {}, true, false));
        const auto error = errorAs<AIError>(refused.error);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AIError::Kind::http);
        EXPECT_EQ(error->statusCode(), 307);
    }
    // The key went to the service's own origin only.
    const auto requests = secure.requests();
    // Two requests for the followed redirect, /same and then /v2/chat, plus one for each of the
    // three refused ones.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[1].path, "/v2/chat");
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer sk-secret");
    EXPECT_EQ(requests[1].body, R"({"a":1})");
    // The plain server would have counted a request with the key in it, had the client gone there.
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(waits().isEmpty());
}
