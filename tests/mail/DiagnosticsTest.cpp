// What mail automation tells the user and the diagnostics report: error texts, the refusal
// detail of a ranged write, the counters and the mail program's version.
#include "mail/ComposeSelectionFailureCause.h"
#include "mail/MailBridgeError.h"
#include "mail/MailBridgeStats.h"
#include "mail/MailVersion.h"

#include "MailTestSupport.h"
#include "foundation/Localization.h"
#include "platform/workspace/FakeWorkspace.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Fixes translations and the US English locale for each test, as the expected texts depend on
// both, down to the comma in "12,000". The default locale is shared by the whole process, so the
// previous one is kept and restored.
class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override
    {
        installTranslations();
        // Must come before setDefault, since QLocale() copies whatever default is current at that
        // moment.
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // GoogleTest runs this even after a fatal failure in the test body, so the locale cannot leak
    // into other tests.
    void TearDown() override { QLocale::setDefault(m_locale); }

private:
    QLocale m_locale;
};

} // namespace

TEST_F(Diagnostics, DescribesEveryMailBridgeError)
{
    const QString refusal = QStringLiteral("The text to replace could not be selected safely, so the draft was left as it was.");
    // Built inside the test because tr() needs the translations that SetUp installs. A script
    // error is placed inside a fixed frame, and the timeout is formatted with the locale's
    // thousands separator. A range refusal with a cause keeps the same sentence and adds the
    // cause's raw name on a second line.
    const struct {
        MailBridgeError error;
        QString description;
    } cases[] = {
        {MailBridgeError::scriptError(QStringLiteral("Mail got an error")),
         QStringLiteral("Mail Host scripting failed: Mail got an error")},
        // An already localized text of its own goes inside the same frame.
        {MailBridgeError::scriptError(tr("error.applescript_compile")),
         QStringLiteral("Mail Host scripting failed: The request for Mail Host could not be prepared.")},
        {MailBridgeError::mailTimeout(12000), QStringLiteral("Mail Host did not answer within 12,000 seconds.")},
        {MailBridgeError::draftRangeUnavailable(), refusal},
        {MailBridgeError::draftRangeUnavailable(ComposeSelectionFailureCause::focusLost),
         refusal + QStringLiteral("\nDiagnostic: focusLost")},
        {MailBridgeError::noSelection(), QStringLiteral("Select a message in Mail Host first.")},
        {MailBridgeError::noOpenDraft(), QStringLiteral("No open draft was found in Mail Host.")},
        {MailBridgeError::mailNotRunning(), QStringLiteral("Mail Host is not running.")},
        {MailBridgeError::draftChanged(), QStringLiteral("The draft changed in the meantime, so nothing was written.")},
        {MailBridgeError::draftWriteUnverified(), QStringLiteral("The change to the draft could not be confirmed.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.errorDescription(), c.description) << c.error.what();
}

TEST_F(Diagnostics, NamesSelectionFailureCausesByTheirRawValues)
{
    // The raw names appear in diagnostics, so renaming or reordering a cause shows up here.
    // Comparing the whole list also catches a cause that was added without updating it.
    const QStringList names{"spanOutOfBounds",          "focusUnavailable",          "selectedRangeNotSettable",
                            "markerRangeUnavailable",   "keyboardSelectionUnavailable", "selectionReadbackMismatch",
                            "focusLost"};
    QStringList raw;
    for (ComposeSelectionFailureCause cause : allComposeSelectionFailureCauses()) {
        raw << rawValue(cause);
        // Each name must lead back to the cause it came from; two causes sharing a name would fail
        // here.
        EXPECT_EQ(composeSelectionFailureCause(rawValue(cause)), cause);
    }
    EXPECT_EQ(raw, names);
    // The lookup is case-sensitive and answers an unknown name with no value instead of picking
    // some default cause.
    EXPECT_EQ(composeSelectionFailureCause(QStringLiteral("FocusLost")), std::nullopt);

    const QString refusal = tr("ext.compose.error_expansion_range");
    // Without a cause the plain sentence must stand alone, with no empty diagnostic line below it.
    EXPECT_EQ(VeskCompose::localizedRangeRefusalDetail(std::nullopt), refusal);
    EXPECT_EQ(VeskCompose::localizedRangeRefusalDetail(ComposeSelectionFailureCause::selectionReadbackMismatch),
              refusal + u'\n' + trFormat("veskcompose.selection_diagnostic", "selectionReadbackMismatch"));
}

TEST_F(Diagnostics, ReportsDraftAndReplyCounters)
{
    // With no calls recorded, the report says so in words instead of printing zeros.
    MailBridgeStats fresh;
    EXPECT_EQ(fresh.diagnosticsText(),
              QStringLiteral("openDraft: no draft access this session\ncomposeReply: not invoked this session"));

    MailBridgeStats drafts;
    // The path noted first is listed second, so the lines do not follow the order of arrival. The
    // total is the sum over the paths: 2 + 1 = 3.
    drafts.noteDraftPathHit(QStringLiteral("composeEditorFrontmost"));
    drafts.noteDraftPathHit(QStringLiteral("composeEditor"));
    drafts.noteDraftPathHit(QStringLiteral("composeEditor"));
    EXPECT_EQ(drafts.diagnosticsText(), QStringLiteral("openDraft (3 total this session):\n"
                                                       "  • composeEditor: 2\n"
                                                       "  • composeEditorFrontmost: 1\n"
                                                       "composeReply: not invoked this session"));

    // A success clears the last failure step; a success without a path adds no path line.
    MailBridgeStats recovered;
    // The later success removes the failure step from the report, but the failure itself is still
    // counted.
    recovered.noteReplyFailed(QStringLiteral("paste"), QStringLiteral("timed out"));
    recovered.noteReplySucceeded();
    EXPECT_EQ(recovered.diagnosticsText(),
              QStringLiteral("openDraft: no draft access this session\ncomposeReply: 1 succeeded, 1 failed"));

    MailBridgeStats failing;
    // The order of calls matters: the failure comes last, so its step is still shown. Were the
    // success noted after it, that line would be gone. The report names the step only and leaves
    // out the detail text. A path hit does not count as a success; the two are noted separately.
    failing.noteReplyPathHit(QStringLiteral("provenEditor"));
    failing.noteReplySucceeded();
    failing.noteReplyFailed(QStringLiteral("frontmost"), QStringLiteral("Mail Host is not frontmost"));
    EXPECT_EQ(failing.diagnosticsText(), QStringLiteral("openDraft: no draft access this session\n"
                                                        "composeReply: 1 succeeded, 1 failed\n"
                                                        "  • via provenEditor: 1\n"
                                                        "  last failure step: frontmost"));
}

TEST_F(Diagnostics, ReadsTheMailVersionFromTheFirstSourceThatHasOne)
{
    const QString mail = QStringLiteral("com.apple.mail");
    // The running program is asked first and the installed one second. An empty or blank answer is
    // treated like none at all, so it neither hides a usable second answer nor reaches the report
    // as a version.
    const struct {
        const char* name;
        std::optional<QString> running;
        std::optional<QString> installed;
        std::optional<QString> expected;
    } cases[] = {
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"the running program", QStringLiteral("16.0"), QStringLiteral("15.0"), QStringLiteral("16.0")},
        {"an empty answer is passed over", QString(), QStringLiteral("15.0"), QStringLiteral("15.0")},
        {"not running", std::nullopt, QStringLiteral("15.0"), QStringLiteral("15.0")},
        {"blank everywhere", QStringLiteral(" "), QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        // A new workspace for each row keeps the versions of one case from leaking into the next.
        FakeWorkspace workspace;
        workspace.setVersions(mail, c.running, c.installed);
        // read() is asynchronous; waitFor blocks until it has finished, so the result can be
        // compared directly, the missing version included.
        EXPECT_EQ(QCoro::waitFor(MailVersion::read(workspace)), c.expected) << c.name;
    }
}
