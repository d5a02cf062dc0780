#pragma once

// The compose window's three actions on the user's draft: proofread it, rewrite it in the
// user's learned voice for this recipient, and turn the keywords typed above the quote into
// a whole reply. Each writes over the user's own text only (the quoted message and the
// signature stay byte for byte), never writes an answer that failed its checks, records one
// activity and never throws: every failure is a result, and an alert when asked.
//
// The actions run on the main thread's event loop; every slow step (the mail program, the
// style context, the model) is awaited off it.

#include "composebridge/ComposeActions.h"
#include "composebridge/ComposeSessionMetadata.h"
#include "compose/DraftActions.h"
#include "drafting/ComposeActionSupport.h"
#include "drafting/DraftWriteBack.h"
#include "mail/ComposeReplies.h"
#include "providers/AIProvider.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class ActivityHistoryStore;
class Clock;
class DefaultsStore;
class TimeSavedLedger;

namespace Actions {

// What the actions reach outside themselves; system() is the running application's, tests
// replace members.
struct DraftActionServices {
    using StyleContextSource =
        std::function<QString(const std::optional<QString>& recipient, const std::optional<QString>& subject,
                              const std::optional<QString>& account, const std::optional<QString>& accountID,
                              bool requireAccountIsolation, std::optional<qint64> incomingWordCount,
                              qint64 maxExamples)>;

    ComposeActionServices support;
    std::function<QCoro::Task<MailDraftRef>(std::optional<ComposeSessionMetadata>)> openDraft;
    DraftWriteTarget writes;
    // Throws the router's error when no provider may be used.
    std::function<std::shared_ptr<AIProvider>()> activeProvider;
    // Called on the thread pool.
    StyleContextSource styleContext;
    // The signature as configured in the settings and the one learned from sent mail; either
    // may be empty.
    std::function<QStringList()> knownSignatures;
    TrackingServices tracking;
    ActivityHistoryStore* activity = nullptr; // the shared history when none
    TimeSavedLedger* timeSaved = nullptr;     // the shared ledger when none
    DefaultsStore* defaults = nullptr;        // the shared defaults when none
    Clock* clock = nullptr;                   // the system clock when none

    static DraftActionServices system();
};

// The proofreading instruction, the restyle instruction and the notice that the signature
// was removed, as the model is sent them.
const QString& proofreadInstruction();
const QString& restyleInstruction();
const QString& signatureNotice();

// The answer budgets over the UTF-8 byte length of the rewritable text.
int improveTokenLimit(const QString& rewritableText);
int restyleTokenLimit(const QString& rewritableText);

// The restyle request's one user message.
QString restyleUserMessage(const MailDraftRef& draft, const QString& rewritableText);

QCoro::Task<DraftActionExecutionResult> improveCurrentDraft(std::optional<ComposeSessionMetadata> composeContext,
                                                            bool showFailureAlert,
                                                            DraftActionServices services = DraftActionServices::system());
QCoro::Task<DraftActionExecutionResult>
restyleDraftForRecipient(std::optional<ComposeSessionMetadata> composeContext, bool showFailureAlert,
                         DraftActionServices services = DraftActionServices::system());
QCoro::Task<DraftActionExecutionResult> expandKeywordsInDraft(ComposeSessionMetadata composeContext,
                                                              bool showFailureAlert,
                                                              DraftActionServices services = DraftActionServices::system());

// One finished keyword-expansion record: title by the status, the detail as given, else the
// error's safe class. Nothing while a factory reset blocks the history. Main thread.
void recordKeywordExpansionActivity(QuorvaneActivityStatus status, const std::optional<QString>& target,
                                    const std::optional<QString>& account, const std::optional<QString>& detail,
                                    const std::exception_ptr& error = nullptr, ActivityHistoryStore* store = nullptr);

// Whether a known signature (trimmed, not empty) stands inside the text a write would replace.
bool spanHoldsKnownSignature(const QString& replaceable, const QStringList& signatures);

} // namespace Actions

// The three actions behind the router, each call with the services `services` gives (the
// running application's when none).
class ComposeDraftActions final : public DraftActions {
public:
    explicit ComposeDraftActions(std::function<Actions::DraftActionServices()> services = {})
        : m_services(std::move(services))
    {
    }
    QCoro::Task<DraftActionExecutionResult> improve(std::optional<ComposeSessionMetadata> context,
                                                    bool showFailureAlert) override;
    QCoro::Task<DraftActionExecutionResult> restyle(std::optional<ComposeSessionMetadata> context,
                                                    bool showFailureAlert) override;
    QCoro::Task<DraftActionExecutionResult> expand(ComposeSessionMetadata context, bool showFailureAlert) override;

private:
    Actions::DraftActionServices services() const
    {
        return m_services ? m_services() : Actions::DraftActionServices::system();
    }

    std::function<Actions::DraftActionServices()> m_services;
};

} // namespace quorvane
