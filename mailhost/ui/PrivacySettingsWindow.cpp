#include "mailhost/ui/PrivacySettingsWindow.h"

#include "mailhost/core/ConsentStore.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvane::mailhost {

namespace {

constexpr int clientRole = Qt::UserRole + 1;

QWidget* pane(const QString& explanation, QListWidget* list)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(explanation);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addWidget(list);
    return page;
}

} // namespace

PrivacySettingsWindow::PrivacySettingsWindow(ConsentStore* store, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_store(store)
    , m_tabs(new QTabWidget(this))
    , m_automation(new QListWidget)
    , m_accessibility(new QListWidget)
{
    //% "Mail Host Privacy Settings"
    setWindowTitle(qtTrId("mailhost.privacy.title"));
    m_automation->setObjectName(QStringLiteral("automationList"));
    m_accessibility->setObjectName(QStringLiteral("accessibilityList"));
    //% "Automation"
    m_tabs->addTab(pane(
                       //% "These programs asked to control the Mail Host. A program that is switched on can read your messages and mailboxes and act on them."
                       qtTrId("mailhost.privacy.automation_explanation"), m_automation),
                   qtTrId("mailhost.privacy.automation"));
    //% "Accessibility"
    m_tabs->addTab(pane(
                       //% "These programs asked to read and change the Mail Host’s windows and send it keystrokes. A program that is switched on can do so."
                       qtTrId("mailhost.privacy.accessibility_explanation"), m_accessibility),
                   qtTrId("mailhost.privacy.accessibility"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    resize(520, 360);

    for (QListWidget* list : {m_automation, m_accessibility}) {
        const QString service = list == m_automation ? ConsentStore::kAutomation : ConsentStore::kAccessibility;
        connect(list, &QListWidget::itemChanged, this, [this, service](QListWidgetItem* item) {
            if (m_reloading)
                return;
            m_store->setDecision(service, item->data(clientRole).toString(), item->checkState() == Qt::Checked);
        });
    }
    // Queued: a switch the user just flipped must not be rebuilt inside its own signal.
    connect(m_store, &ConsentStore::changed, this, &PrivacySettingsWindow::reload, Qt::QueuedConnection);
    reload();
}

void PrivacySettingsWindow::showPane(const QString& service)
{
    m_tabs->setCurrentIndex(service == ConsentStore::kAccessibility ? 1 : 0);
}

QString PrivacySettingsWindow::currentPane() const
{
    return m_tabs->currentIndex() == 1 ? ConsentStore::kAccessibility : ConsentStore::kAutomation;
}

QListWidget* PrivacySettingsWindow::list(const QString& service) const
{
    return service == ConsentStore::kAccessibility ? m_accessibility : m_automation;
}

void PrivacySettingsWindow::reload()
{
    m_reloading = true;
    const auto all = m_store->all();
    for (const QString& service : {ConsentStore::kAutomation, ConsentStore::kAccessibility}) {
        QListWidget* target = list(service);
        target->clear();
        const QHash<QString, bool> decisions = all.value(service);
        QStringList clients = decisions.keys();
        std::sort(clients.begin(), clients.end());
        for (const QString& client : clients) {
            auto* item = new QListWidgetItem(QFileInfo(client).fileName(), target);
            item->setToolTip(client);
            item->setData(clientRole, client);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(decisions.value(client) ? Qt::Checked : Qt::Unchecked);
        }
    }
    m_reloading = false;
}

} // namespace quorvane::mailhost
