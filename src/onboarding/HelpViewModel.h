#pragma once

// What the help window shows: the topic list, the selected topic (kept while the window
// lives, never stored), its paragraphs as rich text, and the permissions section with one
// row per permission following the permission watcher. Main thread.
//
// Each paragraph is rendered once per language and kept: redraws and topic switches read
// the kept text. Only our own string-table texts are rendered; a paragraph the renderer
// refuses is shown as its exact text.

#include "onboarding/HelpContent.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <optional>

namespace quorvane {

class PermissionWatcher;

class HelpViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList topics READ topicList NOTIFY textsChanged)
    Q_PROPERTY(QString selectedID READ selectedID WRITE setSelectedID NOTIFY selectionChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
    Q_PROPERTY(QString title READ title NOTIFY selectionChanged)
    Q_PROPERTY(bool showsPermissions READ showsPermissions NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList paragraphs READ paragraphList NOTIFY selectionChanged)
    Q_PROPERTY(QString permissionsIntro READ permissionsIntro NOTIFY textsChanged)
    Q_PROPERTY(QString permissionsOutro READ permissionsOutro NOTIFY textsChanged)
    Q_PROPERTY(QVariantList permissionRows READ permissionRowList NOTIFY permissionsChanged)

public:
    // Rich text of one paragraph in a language; nothing when it cannot be rendered.
    using Renderer = std::function<std::optional<QString>(const QString& paragraph, const QString& language)>;

    struct Environment {
        Renderer render;
        // The current language, which the rendered texts depend on.
        std::function<QString()> language;
        // Opens the desktop's settings for a permission (modern and legacy anchor).
        std::function<void(const QString& modern, const QString& legacy)> openSettingsPane;
        // Opens a web address with the desktop's handler.
        std::function<void(const QUrl& url)> openUrl;

        // Inline Markdown, the locale's language, the mail host's settings window and the
        // desktop's browser.
        static Environment system();
    };

    enum class PermissionState { unknown, granted, missing };

    struct PermissionRow {
        QString id;
        QString title;
        QString explainer;
        PermissionState state = PermissionState::unknown;
        QString anchor;
        // Whether the desktop has a settings page for it; when not, the button is disabled
        // and `unavailableHint` says why.
        bool canOpenSettings = true;
        QString unavailableHint;
    };

    struct Paragraph {
        QString text;
        // Rich text when true, else plain text shown exactly.
        bool rich = false;

        bool operator==(const Paragraph&) const = default;
    };

    HelpViewModel(PermissionWatcher& watcher, Environment environment, QObject* parent = nullptr);
    ~HelpViewModel() override;

    // Unknown wins over granted.
    static PermissionState stateFor(bool granted, bool unknown);
    static QString symbolFor(PermissionState state);
    static QString statusKeyFor(PermissionState state);
    // "secondary", "green" or "orange".
    static QString colorRoleFor(PermissionState state);

    QString selectedID() const { return m_selectedID; }
    void setSelectedID(const QString& id);
    int selectedIndex();
    QString title();
    bool showsPermissions();
    QList<Paragraph> paragraphs();
    QList<PermissionRow> permissionRows() const;
    QString permissionsIntro() const;
    QString permissionsOutro() const;

    QVariantList topicList();
    QVariantList paragraphList();
    QVariantList permissionRowList() const;

    // Opens the settings for the row with `id`; false (doing nothing) when that row has no
    // settings page on this desktop.
    Q_INVOKABLE bool openPermissionSettings(const QString& id);
    // Opens a link of a paragraph: http and https only.
    Q_INVOKABLE bool openLink(const QString& url);

    // Rendered paragraphs kept; for tests of the cache.
    qsizetype cachedParagraphCount() const { return m_rendered.size(); }

Q_SIGNALS:
    void selectionChanged();
    void textsChanged();
    void permissionsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Paragraph rendered(const QString& paragraph);
    // The topics in the current language, looked up again only when the language changed;
    // what was rendered in the previous one is dropped then.
    const QList<HelpTopic>& topics();
    const HelpTopic& selectedTopic();
    void forgetTexts();

    PermissionWatcher& m_watcher;
    Environment m_env;
    QString m_selectedID;
    std::optional<QString> m_cacheLanguage;
    QList<HelpTopic> m_topics;
    QHash<QString, Paragraph> m_rendered;
    // Per topic id: its paragraphs as the view reads them.
    QHash<QString, QVariantList> m_shown;
};

} // namespace quorvane
