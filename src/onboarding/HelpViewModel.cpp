/*
 * Serves the help window's selection, texts and permission rows to QML, with the system calls
 * behind replaceable functions. Reads go through topics(), which rebuilds the topics when the
 * language differs from the cached one; selectedTopic() picks from that list, and paragraphs()
 * splits and renders its body. Renderings are kept by paragraph text and finished lists by topic
 * id, and both are valid only for the cached language, so they are dropped together with the
 * topics. Permission rows are not cached: they are made from the watcher's current state on every
 * call.
 */
#include "onboarding/HelpViewModel.h"

#include "foundation/Localization.h"
#include "onboarding/HelpContent.h"
#include "shell/PermissionWatcher.h"
#include "shell/Permissions.h"
#include "ui/InlineMarkdown.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QLocale>

namespace quorvane {

// The environment of the running application. The view model tests each of these functions before
// calling it, so one left unset turns its feature off instead of failing.
HelpViewModel::Environment HelpViewModel::Environment::system()
{
    Environment env;
    env.render = [](const QString& paragraph, const QString& language) -> std::optional<QString> {
        return InlineMarkdown::toRichText(paragraph, language);
    };
    env.language = [] { return QLocale().name(); };
    env.openSettingsPane = [](const QString& modern, const QString& legacy) {
        Permissions::openSettingsPane(modern, legacy);
    };
    env.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return env;
}

HelpViewModel::HelpViewModel(PermissionWatcher& watcher, Environment environment, QObject* parent)
    : QObject(parent)
    , m_watcher(watcher)
    , m_env(std::move(environment))
    , m_selectedID(HelpContent::firstTopicId)
{
    // Either permission changing announces the whole set of rows, which is then built anew.
    connect(&m_watcher, &PermissionWatcher::mailAutomationChanged, this, &HelpViewModel::permissionsChanged);
    connect(&m_watcher, &PermissionWatcher::accessibilityChanged, this, &HelpViewModel::permissionsChanged);
    // A language change reaches the application object as an event, so the filter sits there. It
    // then sees the events of the application's other objects too, which is why eventFilter()
    // checks the receiver first.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

HelpViewModel::~HelpViewModel()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool HelpViewModel::eventFilter(QObject* watched, QEvent* event)
{
    // Every text is looked up again in the new language; the kept renderings are dropped on
    // the next read, when the language they were made in no longer matches.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange) {
        // Cleared before the signals, so that a slot reading from inside them already gets new
        // texts, even if the language name has stayed the same.
        forgetTexts();
        Q_EMIT textsChanged();
        Q_EMIT selectionChanged();
        Q_EMIT permissionsChanged();
    }
    // False lets the event travel on to its receiver; this filter only listens.
    return false;
}

HelpViewModel::PermissionState HelpViewModel::stateFor(bool granted, bool unknown)
{
    // Unknown wins over granted, so the value of granted does not matter for a permission that is
    // not checked.
    if (unknown)
        return PermissionState::unknown;
    return granted ? PermissionState::granted : PermissionState::missing;
}

QString HelpViewModel::symbolFor(PermissionState state)
{
    switch (state) {
    case PermissionState::unknown:
        return QStringLiteral("questionmark.circle");
    case PermissionState::granted:
        return QStringLiteral("checkmark.circle.fill");
    case PermissionState::missing:
        return QStringLiteral("xmark.circle.fill");
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return {};
}

QString HelpViewModel::statusKeyFor(PermissionState state)
{
    switch (state) {
    case PermissionState::unknown:
        return QStringLiteral("help.perm_status_check");
    case PermissionState::granted:
        return QStringLiteral("help.perm_status_granted");
    case PermissionState::missing:
        return QStringLiteral("help.perm_status_missing");
    }
    return {};
}

QString HelpViewModel::colorRoleFor(PermissionState state)
{
    switch (state) {
    case PermissionState::unknown:
        return QStringLiteral("secondary");
    case PermissionState::granted:
        return QStringLiteral("green");
    case PermissionState::missing:
        return QStringLiteral("orange");
    }
    return {};
}

void HelpViewModel::setSelectedID(const QString& id)
{
    if (id == m_selectedID)
        return;
    // The id is stored without a check. One that no topic has shows the first topic, through the
    // fallbacks in selectedTopic() and selectedIndex().
    m_selectedID = id;
    Q_EMIT selectionChanged();
}

// Empties all four caches at once. The renderings and lists derive from the topics in one
// language, so clearing only some of them would mix languages.
void HelpViewModel::forgetTexts()
{
    m_cacheLanguage.reset();
    m_topics.clear();
    m_rendered.clear();
    m_shown.clear();
}

// The gate for the cached texts: when the language goes from en_US to de_DE, the next call drops
// everything and builds the topics again. The returned reference points at the member list, so its
// entries must not be kept across a later call that may rebuild it.
const QList<HelpTopic>& HelpViewModel::topics()
{
    const QString language = m_env.language ? m_env.language() : QString();
    if (m_cacheLanguage != language || m_topics.isEmpty()) {
        forgetTexts();
        m_cacheLanguage = language;
        m_topics = HelpContent::topics();
    }
    return m_topics;
}

const HelpTopic& HelpViewModel::selectedTopic()
{
    const QList<HelpTopic>& all = topics();
    for (const HelpTopic& topic : all) {
        if (topic.id == m_selectedID)
            return topic;
    }
    return all.first();
}

// Falls back to 0 for an unknown id, the same topic that selectedTopic() falls back to, so the
// marked row and the text shown agree.
int HelpViewModel::selectedIndex()
{
    const QList<HelpTopic>& all = topics();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all.at(i).id == m_selectedID)
            return int(i);
    }
    return 0;
}

QString HelpViewModel::title()
{
    return selectedTopic().title;
}

bool HelpViewModel::showsPermissions()
{
    // Compares the topic actually found, not the stored id, so an unknown id counts as the first
    // topic.
    return selectedTopic().id == HelpContent::permissionsTopicId;
}

// Renders a paragraph once and keeps the result under its source text. The language is not part of
// the key, so topics() must have run before this to clear renderings of another language;
// paragraphs() sees to that through showsPermissions().
HelpViewModel::Paragraph HelpViewModel::rendered(const QString& paragraph)
{
    const auto kept = m_rendered.constFind(paragraph);
    if (kept != m_rendered.constEnd())
        return *kept;
    std::optional<QString> rich = m_env.render ? m_env.render(paragraph, m_cacheLanguage.value_or(QString())) : std::nullopt;
    // Without a renderer, or when it returns nothing, the source text is shown as plain text, and
    // that outcome is kept as well.
    Paragraph made = rich ? Paragraph{*rich, true} : Paragraph{paragraph, false};
    m_rendered.insert(paragraph, made);
    return made;
}

QList<HelpViewModel::Paragraph> HelpViewModel::paragraphs()
{
    if (showsPermissions())
        return {};
    QList<Paragraph> result;
    for (const QString& paragraph : HelpContent::paragraphs(selectedTopic().body))
        result.append(rendered(paragraph));
    return result;
}

QList<HelpViewModel::PermissionRow> HelpViewModel::permissionRows() const
{
    // The first two states come from the watcher and are either granted or missing; the microphone
    // passes unknown as true and so gets the question mark.
    return {
        {QStringLiteral("automation"), quorvane::tr("help.perm_automation_title"),
         quorvane::tr("help.perm_automation_body"), stateFor(m_watcher.mailAutomation(), false),
         Permissions::automationAnchor, true, {}},
        {QStringLiteral("accessibility"), quorvane::tr("help.perm_accessibility_title"),
         quorvane::tr("help.perm_accessibility_body"), stateFor(m_watcher.accessibility(), false),
         Permissions::accessibilityAnchor, true, {}},
        // Not checked here, and the mail host's settings window has no microphone page: the
        // button stays visible but cannot be pressed, and its hover text says why.
        {QStringLiteral("microphone"), quorvane::tr("help.perm_microphone_title"),
         quorvane::tr("help.perm_microphone_body"), stateFor(false, true), Permissions::microphoneAnchor, false,
         quorvane::tr("help.perm_microphone_unavailable")},
    };
}

QString HelpViewModel::permissionsIntro() const
{
    return quorvane::tr("help.body_permissions_intro");
}

QString HelpViewModel::permissionsOutro() const
{
    return quorvane::tr("help.body_permissions_outro");
}

QVariantList HelpViewModel::topicList()
{
    QVariantList list;
    for (const HelpTopic& topic : topics())
        list.append(QVariantMap{{QStringLiteral("id"), topic.id}, {QStringLiteral("title"), topic.title}});
    return list;
}

QVariantList HelpViewModel::paragraphList()
{
    // This must come before the lookup: it goes through topics(), which empties m_shown after a
    // language change. Looking first could return a list in the old language.
    const QString id = selectedTopic().id;
    const auto kept = m_shown.constFind(id);
    if (kept != m_shown.constEnd())
        return *kept;
    QVariantList list;
    for (const Paragraph& paragraph : paragraphs())
        list.append(QVariantMap{{QStringLiteral("text"), paragraph.text}, {QStringLiteral("rich"), paragraph.rich}});
    // The permissions topic is kept here too, with an empty list.
    m_shown.insert(id, list);
    return list;
}

QVariantList HelpViewModel::permissionRowList() const
{
    QVariantList list;
    for (const PermissionRow& row : permissionRows()) {
        // The state is turned into a symbol, a status text and a colour role here, so QML needs no
        // knowledge of the enum. The temporary bytes of the status key live until the full
        // expression ends, long enough for the lookup.
        list.append(QVariantMap{
            {QStringLiteral("id"), row.id},
            {QStringLiteral("title"), row.title},
            {QStringLiteral("explainer"), row.explainer},
            {QStringLiteral("symbol"), symbolFor(row.state)},
            {QStringLiteral("status"), quorvane::tr(statusKeyFor(row.state).toLatin1().constData())},
            {QStringLiteral("colorRole"), colorRoleFor(row.state)},
            {QStringLiteral("canOpenSettings"), row.canOpenSettings},
            {QStringLiteral("unavailableHint"), row.unavailableHint},
            {QStringLiteral("buttonText"), quorvane::tr("help.perm_open_settings")},
        });
    }
    return list;
}

bool HelpViewModel::openPermissionSettings(const QString& id)
{
    for (const PermissionRow& row : permissionRows()) {
        if (row.id != id)
            continue;
        // The row's flag is checked here as well as in the view, so a call with the microphone's
        // id opens nothing and returns false.
        if (!row.canOpenSettings || !m_env.openSettingsPane)
            return false;
        // The same anchor serves as the modern and the legacy one. True means only that the
        // request was handed on, not that a window opened.
        m_env.openSettingsPane(row.anchor, row.anchor);
        return true;
    }
    return false;
}

bool HelpViewModel::openLink(const QString& url)
{
    const QUrl parsed(url);
    // Only links that InlineMarkdown accepts as openable are passed to the desktop; for others the
    // caller gets false and nothing is opened.
    if (!InlineMarkdown::isOpenable(parsed) || !m_env.openUrl)
        return false;
    m_env.openUrl(parsed);
    return true;
}

} // namespace quorvane
