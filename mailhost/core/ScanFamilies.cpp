/*
 * Answers two script requests about the mailbox selected in the front viewer, one for its identity
 * and one for a listing of its first messages. Both families first pass through the same scope
 * check, which reads the viewer on the main thread while the family itself runs on the endpoint's
 * worker thread. Refusals come back as marker strings in place of data. Data comes back as flat
 * text cut by two separators, and since nothing is escaped, values that contain a separator are
 * kept out.
 */
#include "mailhost/core/ScanFamilies.h"

#include "mailhost/core/MailStore.h"

#include <QFileInfo>

namespace quorvane::mailhost {

namespace {

using nlohmann::json;

const QString kField = QStringLiteral("<<<|FIELD|>>>");
const QString kRecord = QStringLiteral("<<<|RECORD|>>>");
// These markers are returned as ordinary answer text, not thrown as ScriptFailure, so a caller has
// to compare the answer with them before splitting it.
const QString kNoViewer = QStringLiteral("__QUORVANE_NO_VIEWER__");
const QString kNoSelection = QStringLiteral("__QUORVANE_NO_SELECTED_MAILBOX__");
const QString kUnsupported = QStringLiteral("__QUORVANE_UNSUPPORTED_SELECTED_MAILBOX__");
const QString kScopeChanged = QStringLiteral("__QUORVANE_SCOPE_CHANGED__");
const QString kInbox = QStringLiteral("INBOX");
constexpr qint64 kScanMaximum = 150;

bool unsafe(const QString& text) { return text.contains(kField) || text.contains(kRecord); }
QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Either answer holds a marker and the rest is empty, or answer is empty and both account and
// mailbox are filled.
struct Scope {
    QString answer; // a marker when the scope is refused
    Account account;
    QString mailbox;
};

// The checks both programs make before anything else: one viewer, one selected mailbox,
// and that mailbox an account's own Inbox.
Scope readScope(ScriptContext& context, const std::function<ViewerState()>& viewer)
{
    ViewerState state;
    // The call blocks until the lambda has run, so filling a local by reference works. On
    // cancellation or quitting it throws ScriptFailure, which passes through run() to the
    // endpoint.
    context.onMainThread([&] { state = viewer(); });
    if (!state.hasViewer)
        return {kNoViewer, {}, {}};
    if (state.accountId.isEmpty() || state.mailbox.isEmpty())
        return {kNoSelection, {}, {}};
    const auto account = context.store()->account(state.accountId);
    // The comparison is case-sensitive: a mailbox named "Inbox" is refused here.
    if (!account || state.mailbox != kInbox)
        return {kUnsupported, {}, {}};
    return {{}, *account, state.mailbox};
}

class ScopeFamily : public ScriptFamily {
public:
    explicit ScopeFamily(std::function<ViewerState()> viewer) : m_viewer(std::move(viewer)) {}
    QString name() const override { return QStringLiteral("inboxResetScope"); }
    QString run(const json&, ScriptContext& context) override
    {
        const Scope scope = readScope(context, m_viewer);
        if (!scope.answer.isEmpty())
            return scope.answer;
        const QString& accName = scope.account.name;
        const QString& accId = scope.account.id;
        // An empty account name is refused here, whereas the scan accepts one and uses the mailbox
        // alone as its title.
        if (accName.isEmpty() || accId.isEmpty() || scope.mailbox.isEmpty() || unsafe(accName) || unsafe(accId)
            || unsafe(scope.mailbox))
            return kUnsupported;
        return accName + QStringLiteral(" — ") + scope.mailbox + kField + QStringLiteral("1") + kField + accId + kField
            + scope.mailbox;
    }

private:
    std::function<ViewerState()> m_viewer;
};

class ScanFamily : public ScriptFamily {
public:
    explicit ScanFamily(std::function<ViewerState()> viewer) : m_viewer(std::move(viewer)) {}
    QString name() const override { return QStringLiteral("inboxResetScan"); }
    QString run(const json& params, ScriptContext& context) override
    {
        // A missing or non-integer limit, such as "20" or 20.5, leaves 1. Integers are clamped, so
        // 0 becomes 1 and 500 becomes 150.
        qint64 limit = 1;
        if (params.is_object() && params.contains("limit") && params["limit"].is_number_integer())
            limit = std::clamp<qint64>(params["limit"].get<qint64>(), 1, kScanMaximum);
        const Scope scope = readScope(context, m_viewer);
        if (!scope.answer.isEmpty())
            return scope.answer;
        const QString& accName = scope.account.name;
        const QString& accId = scope.account.id;
        // The comparison needs both values as strings; with either one absent the scan takes
        // whatever is selected now. With both, a selection that moved to another account since the
        // caller noted it yields a marker instead of that account's messages.
        if (params.is_object() && params.contains("expectedAccountID") && params.contains("expectedMailboxName")
            && params["expectedAccountID"].is_string() && params["expectedMailboxName"].is_string()) {
            const auto expectedAccount = QString::fromStdString(params["expectedAccountID"].get<std::string>());
            const auto expectedMailbox = QString::fromStdString(params["expectedMailboxName"].get<std::string>());
            if (accId.compare(expectedAccount, Qt::CaseInsensitive) != 0
                || scope.mailbox.compare(expectedMailbox, Qt::CaseInsensitive) != 0)
                return kScopeChanged;
        }
        QString title = accName.isEmpty() ? scope.mailbox : accName + QStringLiteral(" — ") + scope.mailbox;
        if (unsafe(title))
            title.clear();
        MailStore* store = context.store();
        const QList<MessageRecord> messages = store->messages(accId, scope.mailbox);
        const qint64 total = messages.size();
        // The header reports the whole mailbox, the loop covers only its start: 400 messages with
        // limit 150 give a total of 400 and at most 150 rows. Skipped messages use up their place,
        // so 10 scanned with 3 skipped give 7 rows.
        const qint64 scanCount = std::min(total, limit);
        QString out = title + kField + QString::number(total) + kRecord;
        for (qint64 i = 0; i < scanCount; ++i) {
            const MessageRecord& m = messages[i];
            const QDateTime date = messageSentDate(store, m);
            // This drops the rows collected so far, and it comes before the skips below, so even a
            // message that would be left out can end the scan.
            if (!date.isValid())
                return kUnsupported; // a message without any date cannot be scanned
            const QString& rfc = m.messageId;
            if (rfc.isEmpty() || rfc == QLatin1String("missing value"))
                continue;
            if (unsafe(rfc) || unsafe(m.subject) || unsafe(m.from) || unsafe(scope.mailbox) || unsafe(accId)
                || unsafe(accName))
                continue;
            // Date parts are in the host's time zone: at UTC+1, 23:30 UTC on 31 December is
            // reported as 1 January, 0:30, of the next year.
            const QDateTime local = date.toLocalTime();
            // Readers find values by position among these 19 fields, so the empty fourth one has
            // to stay.
            const QStringList fields = {rfc,
                                        m.subject,
                                        m.from, // "Name <address>", as the program shows a sender
                                        QString(),
                                        accId,
                                        accName,
                                        scope.mailbox,
                                        QString::number(m.id),
                                        QString::number(local.date().year()),
                                        QString::number(local.date().month()),
                                        QString::number(local.date().day()),
                                        QString::number(local.time().hour()),
                                        QString::number(local.time().minute()),
                                        QString::number(local.time().second()),
                                        boolText(m.isRead()),
                                        boolText(m.isFlagged()),
                                        QString::number(m.isFlagged() ? 0 : -1),
                                        boolText(m.isJunk()),
                                        boolText(m.isDeleted())};
            // kRecord ends each record, the header included, so splitting on it leaves an empty
            // last piece.
            out += fields.join(kField) + kRecord;
        }
        return out;
    }

private:
    std::function<ViewerState()> m_viewer;
};

} // namespace

QDateTime messageSentDate(MailStore* store, const MessageRecord& record)
{
    if (record.hasDate)
        return record.date();
    // For a file that doesn't exist, lastModified() gives an invalid date, which makes the scan
    // answer kUnsupported.
    return QFileInfo(store->filePath(record)).lastModified();
}

void addScanFamilies(ScriptEndpoint& endpoint, std::function<ViewerState()> viewer)
{
    // The first family takes a copy and the second the original; moving here already would leave
    // the scan with an empty function.
    endpoint.addFamily(std::make_unique<ScopeFamily>(viewer));
    endpoint.addFamily(std::make_unique<ScanFamily>(std::move(viewer)));
}

} // namespace quorvane::mailhost
