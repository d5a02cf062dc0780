// One sidebar poll of the compose plug-in: the session's two status keys read and the
// envelope decoded, from a real store file holding 1,000 keys as a busy day leaves them
// (330 sessions with metadata, status and envelope, 10 profile values), through the same
// per-thread connection the plug-in uses.
#include <benchmark/benchmark.h>

#include "extension/SharedDefaults.h"
#include "foundation/Json.h"
#include "platform/sharedsuite/SqliteSharedSuite.h"

#include <QTemporaryDir>

namespace quorvane {
namespace {

const QString suiteName = QString::fromLatin1(ComposeBridge::suiteName);

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

struct Fixture {
    QTemporaryDir dir;
    QString watched;
    SharedDefaults defaults{SharedDefaults::Sources{
        [this] { return SqliteSharedSuite::openForThisThread(dir.path(), suiteName); }, nullptr, nullptr}};

    Fixture()
    {
        SqliteSharedSuite suite(dir.path(), suiteName);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 330; ++i) {
            const QString session = uuid();
            ComposeSessionMetadata m{2, session, uuid(), QStringLiteral("reply"), QStringLiteral("Re: planning %1").arg(i)};
            m.toAddresses = {QStringLiteral("colleague%1@example.org").arg(i)};
            m.capturedAt = now;
            suite.setValue(ComposeBridgeKeys::sessionMetadata(session), encodeJson(nlohmann::json(m)));
            const ComposeActionStatusEnvelope e{2, uuid(), session, QStringLiteral("improve"), ComposeActionPhase::working,
                                                now, std::nullopt};
            suite.setValue(ComposeBridgeKeys::statusEnvelope(session), encodeJson(nlohmann::json(e)));
            suite.setValue(ComposeBridgeKeys::status(session), QStringLiteral("working"));
            if (i == 165)
                watched = session;
        }
        for (int i = 0; i < 10; ++i)
            suite.setValue(QStringLiteral("profile.%1").arg(i), QStringLiteral("value"));
        if (suite.keys().size() != 1000)
            qFatal("the fixture suite should hold 1,000 keys");
    }
};

void BM_SidebarPollOver1000Keys(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        const ComposeActionStatusEnvelope read = f.defaults.composeActionStatus(f.watched);
        if (read.phase != ComposeActionPhase::working || read.sessionID != f.watched || read.requestID.isEmpty())
            state.SkipWithError("the poll must read the session's working status");
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_SidebarPollOver1000Keys)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvane
