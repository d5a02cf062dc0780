#include "mailhost/ui/Host.h"

#include "mailhost/core/HarvestFamilies.h"
#include "mailhost/core/InboxResetFamilies.h"
#include "mailhost/core/MailStore.h"
#include "mailhost/core/MessageFamilies.h"
#include "mailhost/core/RuleStore.h"
#include "mailhost/core/ScanFamilies.h"
#include "mailhost/core/ScriptEndpoint.h"
#include "mailhost/core/SelectionModel.h"
#include "mailhost/ui/AxTree.h"
#include "mailhost/ui/ComposeWindow.h"
#include "mailhost/ui/KeyInjector.h"
#include "mailhost/ui/MainWindow.h"
#include "mailhost/ui/PrivacySettingsWindow.h"
#include "mailhost/ui/WindowRegistry.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace quorvane::mailhost {

namespace {

void installTranslations()
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral(":/i18n/mailhost/mailhost.qm")))
        QCoreApplication::installTranslator(translator);
}

} // namespace

Host::Host(const HostConfig& config, const QString& dataDir, QObject* parent) : QObject(parent)
{
    installTranslations();
    m_store = new MailStore(config, dataDir, this);
    m_selection = new SelectionModel(this);
    m_consent = new ConsentStore(dataDir + QStringLiteral("/consent.json"), this);
    m_gate = new ConsentGate(m_consent, this);
    m_scripts = new ScriptEndpoint(m_store, m_selection, this);
    m_windows = new WindowRegistry(this);
    m_ax = new AxTree(m_windows, this);
    m_keys = new KeyInjector(m_windows, this);
    m_main = new MainWindow(m_store, m_selection);
    m_main->setAttribute(Qt::WA_DeleteOnClose, false);
    m_windows->add(m_main);
    connect(m_main, &MainWindow::replyRequested, this, [this](qint64 id, bool all) { openReply(id, all); });
    connect(m_main, &MainWindow::newMessageRequested, this, [this] { openNewMessage({}, {}, {}); });
    // Opening a message shows it selected in the viewer, brought to the front.
    const auto showMessage = [this](qint64 id) {
        m_selection->request({id});
        m_main->show();
        m_main->raise();
        m_main->activateWindow();
    };
    addMessageFamilies(*m_scripts, std::make_shared<RuleStore>(dataDir + u'/' + RuleStore::fileName()), showMessage);
    addInboxResetFamilies(*m_scripts, showMessage);
    addHarvestFamilies(*m_scripts);
    addScanFamilies(*m_scripts, [this] {
        return ViewerState{m_main->isVisible(), m_main->currentAccount(), m_main->currentMailbox()};
    });
}

Host::~Host()
{
    delete m_privacy.data();
    for (const auto& w : m_compose)
        if (w)
            delete w.data();
    delete m_main;
}

void Host::start()
{
    m_main->show();
    m_windows->activate(m_main);
    m_store->startIndexing();
}

ComposeWindow* Host::openCompose(const ComposeContent& content)
{
    auto* window = new ComposeWindow(m_store, content);
    m_compose << window;
    m_windows->add(window);
    window->show();
    m_windows->activate(window);
    return window;
}

ComposeWindow* Host::openReply(qint64 id, bool replyAll, QString* error)
{
    const auto record = m_store->message(id);
    const auto account = record ? m_store->account(record->accountId) : std::nullopt;
    if (!record || !account) {
        if (error)
            *error = QStringLiteral("No such message.");
        return nullptr;
    }
    const ParsedMessage parsed = m_store->parsed(id);
    return openCompose(buildReply(*record, parsed, *account, replyAll));
}

ComposeWindow* Host::openNewMessage(const QStringList& to, const QString& subject, const QString& body,
                                    const QString& accountId)
{
    ComposeContent c;
    std::optional<Account> account = m_store->account(accountId);
    if (!account && !m_store->accounts().isEmpty())
        account = m_store->accounts().first();
    if (account) {
        c.accountId = account->id;
        c.from = {account->fullName, account->addresses.value(0)};
    }
    for (const QString& t : to)
        c.to << parseAddressList(t);
    c.subject = subject;
    c.body = body;
    return openCompose(c);
}

QList<ComposeWindow*> Host::composeWindows() const
{
    QList<ComposeWindow*> out;
    for (const auto& w : m_compose)
        if (w)
            out << w.data();
    return out;
}

PrivacySettingsWindow* Host::showPrivacySettings(const QString& service)
{
    // Like the desktop's own settings, this window is not one of the mail windows that
    // clients see through the accessibility tree or count as "frontmost".
    if (!m_privacy)
        m_privacy = new PrivacySettingsWindow(m_consent);
    m_privacy->showPane(service);
    m_privacy->show();
    m_privacy->raise();
    m_privacy->activateWindow();
    return m_privacy;
}

void Host::useWindowPrompts()
{
    m_gate->setPrompter([this](const QString& service, const ClientIdentity& client, ConsentGate::Answer answer) {
        auto* box = new QMessageBox(m_main);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setIcon(QMessageBox::Question);
        box->setWindowTitle(m_main->windowTitle());
        if (service == ConsentStore::kAccessibility) {
            //% "“%1” wants to read and change the Mail Host’s windows and send it keystrokes."
            box->setText(qtTrId("mailhost.consent.accessibility").arg(client.displayName));
        } else {
            //% "“%1” wants access to control the Mail Host."
            box->setText(qtTrId("mailhost.consent.automation").arg(client.displayName));
            //% "Allowing control will provide access to your messages and mailboxes and to the actions carried out within them."
            box->setInformativeText(qtTrId("mailhost.consent.automation_detail"));
        }
        //% "Don’t Allow"
        QPushButton* deny = box->addButton(qtTrId("mailhost.consent.deny"), QMessageBox::RejectRole);
        //% "Allow"
        QPushButton* allow = box->addButton(qtTrId("mailhost.consent.allow"), QMessageBox::AcceptRole);
        box->setDefaultButton(deny);
        box->setEscapeButton(deny);
        auto answered = std::make_shared<bool>(false);
        connect(box, &QMessageBox::buttonClicked, box, [answer, allow, answered](QAbstractButton* b) {
            *answered = true;
            answer(b == allow);
        });
        connect(box, &QObject::destroyed, this, [answer, answered] {
            if (!*answered)
                answer(false); // closed without an answer counts as "don't allow"
        });
        Q_UNUSED(deny);
        box->setWindowModality(Qt::NonModal);
        box->show();
        m_windows->activate(m_main);
        box->raise();
    });
}

} // namespace quorvane::mailhost
