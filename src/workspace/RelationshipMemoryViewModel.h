#pragma once

// What the memory page shows and does, decided here so that its QML holds only layout: the
// query and its search, the index reload (when the page is shown and after every re-index or
// privacy wipe), the selection of at most three matches for the assistant with its cap
// notice, opening a match in the mail program, the error line and which of the three contents
// shows (loading, results, empty). The page owns no data: the memory is shared, the
// selection and messages are view state. Main thread only.

#include "mail/MailMessageRef.h"
#include "workspace/RelationshipMemorySearchController.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace quorvane {

class ActivityHistoryStore;
class StyleIndexerStatus;

class RelationshipMemoryViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QStringList selectedIDs READ selectedIDs NOTIFY selectionChanged)
    Q_PROPERTY(bool capNoticeVisible READ capNoticeVisible NOTIFY selectionChanged)
    Q_PROPERTY(QString selectionText READ selectionText NOTIFY selectionChanged)
    Q_PROPERTY(bool canUseSelected READ canUseSelected NOTIFY selectionChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString openingID READ openingID NOTIFY openingIDChanged)
    Q_PROPERTY(bool isLoadingIndex READ isLoadingIndex NOTIFY isLoadingIndexChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(bool canSearch READ canSearch NOTIFY canSearchChanged)
    // "loading", "results" or "empty".
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    Q_PROPERTY(bool showsLegacyHint READ showsLegacyHint NOTIFY contentChanged)
    Q_PROPERTY(QAbstractItemModel* matches READ matchesModel CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    static constexpr int selectionCap = 3;
    static constexpr int titleLimit = 300;
    static constexpr int detailLimit = 1000;

    struct Environment {
        // Rebuilds the memory from the style indexer's sample store, off the main thread.
        // Default: the shared memory from the shared indexer's store, at low priority.
        std::function<QCoro::Task<>()> reloadIndex;
        // The controller's search; its default over `memory`.
        RelationshipMemorySearchController::Operation search;
        ConversationMemory* memory = nullptr; // the shared one when null
        // Default: the mail bridge's.
        std::function<QCoro::Task<void>(ConversationMemoryMatch)> openInMail;
        ActivityHistoryStore* activity = nullptr; // the shared history when null
        StyleIndexerStatus* status = nullptr;     // the shared status when null
        // Hands the cue to the floating panel and brings it forward. Default: the workspace's
        // host (free-form request, not kept among the recent ones).
        std::function<void(const QString& cue)> handCue;
    };

    explicit RelationshipMemoryViewModel(Environment environment, QObject* parent = nullptr);
    explicit RelationshipMemoryViewModel(QObject* parent = nullptr);
    ~RelationshipMemoryViewModel() override;

    // Pure: the subject, recipient and account that are present and not empty, joined by " · ".
    static QString heading(const ConversationMemoryMatch& match);
    // Pure: the cue for the chosen matches (list order, at most three used).
    static QString cue(const QList<ConversationMemoryMatch>& chosen);

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    QStringList selectedIDs() const { return m_selected; }
    bool capNoticeVisible() const { return m_capNotice; }
    QString selectionText() const;
    bool canUseSelected() const { return !m_selected.isEmpty(); }
    QString errorMessage() const { return m_errorMessage; }
    QString openingID() const { return m_openingID; }
    bool isLoadingIndex() const { return m_loadingIndex; }
    bool isSearching() const { return m_controller.isSearching(); }
    bool canSearch() const;
    QString content() const;
    bool showsLegacyHint() const;
    QAbstractItemModel* matchesModel() { return m_controller.matchesModel(); }
    QVariantMap texts() const { return m_texts; }
    RelationshipMemorySearchController& controller() { return m_controller; }

    // The page came on screen: the index is reloaded (and again whenever style learning's
    // version changes while it shows). Leaving it stops the search, keeping its results.
    Q_INVOKABLE void pageShown();
    Q_INVOKABLE void pageHidden();
    Q_INVOKABLE void search();
    // A row's checkbox: on (refused past the cap, with the notice) or off.
    Q_INVOKABLE void setSelected(const QString& id, bool selected);
    Q_INVOKABLE void toggleSelected(const QString& id);
    Q_INVOKABLE void openInMail(const QString& id);
    Q_INVOKABLE void addSelectedToAssistant();

Q_SIGNALS:
    void queryChanged();
    void selectionChanged();
    void errorMessageChanged();
    void openingIDChanged();
    void isLoadingIndexChanged();
    void isSearchingChanged();
    void canSearchChanged();
    void contentChanged();
    // An index reload of this page ended (not one that a newer run replaced).
    void indexReloaded();

private:
    void reloadIndex();
    void dropSearchState();
    void searchCompleted();
    void setError(const QString& message);
    void setOpening(const QString& id);
    void setLoading(bool loading);
    void setSelection(const QStringList& ids, bool capNotice);
    ActivityHistoryStore& activity() const;

    Environment m_env;
    RelationshipMemorySearchController m_controller;
    QString m_query;
    QStringList m_selected;
    bool m_capNotice = false;
    QString m_errorMessage;
    QString m_openingID;
    bool m_loadingIndex = true;
    bool m_shown = false;
    quint64 m_reloadRun = 0;
    QVariantMap m_texts;
};

} // namespace quorvane
