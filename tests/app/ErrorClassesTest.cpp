// The activity history's class strings for the mail and provider errors, as start-up
// registers them: stable names, never the error's own text.
#include "app/ErrorClasses.h"
#include "mail/MailBridgeError.h"
#include "providers/AIError.h"
#include "records/ErrorClass.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvane {
namespace {

// Pairs ready-made exceptions with the class string each must give and runs every pair through
// classifyError. Classifiers are installed first, then the table is built, then the loop compares.
// Several errors carry text of their own, so exact equality also proves that none of it gets into
// the class.
TEST(ErrorClasses, EveryCaseHasItsStableClassAndNoPayloadText)
{
    // Must come before the loop: classifyError relies on these registrations to tell the mail and
    // provider errors apart.
    installErrorClassifiers();
    // Details that are codes do show: HTTP status 429 gives "provider-http-429", and the cause
    // focusLost is appended to "mail-draft-range-unavailable", which stands alone without a cause.
    // The plain runtime_error covers the fallback, "unexpected".
    const std::pair<std::exception_ptr, const char*> cases[] = {
        {std::make_exception_ptr(AIError::http(429, QStringLiteral("slow down, alice@example.com"))), "provider-http-429"},
        {std::make_exception_ptr(AIError::http(503, {})), "provider-http-503"},
        {std::make_exception_ptr(AIError::providerUnavailable(QStringLiteral("switched off"))), "provider-unavailable"},
        {std::make_exception_ptr(AIError::missingKey()), "provider-missing-key"},
        {std::make_exception_ptr(AIError::decode()), "provider-invalid-response"},
        {std::make_exception_ptr(AIError::offline()), "offline"},
        {std::make_exception_ptr(MailBridgeError::scriptError(QStringLiteral("Bob's draft"))), "mail-automation"},
        {std::make_exception_ptr(MailBridgeError::mailTimeout(12)), "mail-timeout"},
        {std::make_exception_ptr(MailBridgeError::draftRangeUnavailable()), "mail-draft-range-unavailable"},
        {std::make_exception_ptr(MailBridgeError::draftRangeUnavailable(ComposeSelectionFailureCause::focusLost)),
         "mail-draft-range-unavailable-focusLost"},
        {std::make_exception_ptr(MailBridgeError::draftRangeUnavailable(ComposeSelectionFailureCause::selectionReadbackMismatch)),
         "mail-draft-range-unavailable-selectionReadbackMismatch"},
        {std::make_exception_ptr(MailBridgeError::noSelection()), "mail-selection-unavailable"},
        {std::make_exception_ptr(MailBridgeError::noOpenDraft()), "mail-draft-unavailable"},
        {std::make_exception_ptr(MailBridgeError::mailNotRunning()), "mail-not-running"},
        {std::make_exception_ptr(MailBridgeError::draftChanged()), "mail-draft-changed"},
        {std::make_exception_ptr(MailBridgeError::draftWriteUnverified()), "mail-write-unverified"},
        {std::make_exception_ptr(std::runtime_error("disk full")), "unexpected"},
    };
    // toStdString() makes this a comparison of characters; two const char* values would be
    // compared as pointers.
    for (const auto& [error, expected] : cases)
        EXPECT_EQ(classifyError(error).toStdString(), expected);
}

} // namespace
} // namespace quorvane
