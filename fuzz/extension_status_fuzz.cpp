// Feeds arbitrary store contents to the compose plug-in's reads: a session's envelope and
// plain phase, and a stored request (the application, or anything else able to write the
// shared file, may have put anything there). Input: "<phase>\0<envelope>\0<request>".
// Nothing may throw or crash, a read is of a version the plug-in knows, and removing the
// session leaves none of its status behind.
#include "extension/ComposeRules.h"
#include "extension/SharedDefaults.h"
#include "platform/sharedsuite/SharedSuite.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>

namespace {

const QString kSession = QStringLiteral("6F1C2B0E-3D4A-4E59-9A7B-1C2D3E4F5A6B");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    InMemorySharedSuite suite;
    suite.setValue(ComposeBridgeKeys::status(kSession), QString::fromUtf8(parts.value(0)));
    if (parts.size() > 1)
        suite.setValue(ComposeBridgeKeys::statusEnvelope(kSession), parts[1]);
    if (parts.size() > 2)
        suite.setValue(QStringLiteral("composeRequest.FUZZ"), parts[2]);
    SharedDefaults defaults(SharedDefaults::Sources{
        [&suite]() -> std::unique_ptr<SharedSuite> { return std::make_unique<BorrowedSharedSuite>(suite); }, nullptr,
        nullptr});

    const ComposeActionStatusEnvelope read = defaults.composeActionStatus(kSession);
    if (read.phase == ComposeActionPhase::takingLonger || read.phase == ComposeActionPhase::hostUnavailable) {
        if (read.version != 2)
            std::abort();
    } else if (read.version != 1 && read.version != 2) {
        std::abort();
    }
    (void)canRetry(read);
    (void)ComposeFailureRendering::detailKey(read.failureCode.value_or(ComposeActionFailureCode::actionFailed));
    (void)defaults.pendingRequest(kSession, suite);
    (void)defaults.requestComposeAction(QStringLiteral("improve"), kSession);
    (void)defaults.retryComposeAction(read, kSession);
    defaults.removeComposeSession(kSession);
    if (suite.value(ComposeBridgeKeys::statusEnvelope(kSession)))
        std::abort();
    return 0;
}
