#pragma once

// The My Style group: the signature (edited in place, cleared, or found in sent mail), style
// learning's progress with its stop and re-index actions, and what was learned with voice
// previews. It owns no data: the signature is the settings' and the learning state the
// indexer status's; stop and re-index go through the settings host, as in the setup group.
//
// The two learned-style views are made anew whenever the status's version rises, so that a
// committed re-index or a wipe shows the new profile and drops earlier previews.
//
// Detection reads the sent mail on the thread pool and writes back on the main thread, only
// while the signature still holds what it held when the button was pressed: text the user
// typed meanwhile is never replaced. One detection runs at a time. Main thread.

#include "foundation/Cancellation.h"
#include "mail/MailMessageRef.h"
#include "settingsui/StylePreviewModels.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace quorvane {

class AppSettings;
class NotificationCenter;
class StyleIndexerStatus;

class MyStylePaneModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString signature READ signature WRITE setSignature NOTIFY signatureChanged)
    Q_PROPERTY(QString signatureStats READ signatureStatsText NOTIFY signatureChanged)
    // Style learning.
    Q_PROPERTY(bool running READ running NOTIFY learningChanged)
    Q_PROPERTY(int progressValue READ progressValue NOTIFY learningChanged)
    Q_PROPERTY(int progressMaximum READ progressMaximum NOTIFY learningChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY learningChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY learningChanged)
    Q_PROPERTY(bool statusWarns READ statusWarns NOTIFY learningChanged)
    Q_PROPERTY(QString lastIndexedText READ lastIndexedText NOTIFY learningChanged)
    Q_PROPERTY(bool showError READ showError NOTIFY learningChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY learningChanged)
    // The learned-style views of the current version.
    Q_PROPERTY(QObject* profile READ profileObject NOTIFY sectionsChanged)
    Q_PROPERTY(QObject* voice READ voiceObject NOTIFY sectionsChanged)

public:
    struct Environment {
        // Up to five of the newest sent messages of each account, or of the one named;
        // blocks and may throw (CancelledError once `token` is cancelled). Called on the
        // thread pool.
        std::function<QList<MailMessageRef>(const std::optional<QString>& account, const CancellationToken& token)>
            sentMessages;
        // The signature half of a message body. Called on the thread pool.
        std::function<QString(const QString& body)> signatureOf;
        StylePreviewSources previews;

        // The mail program's sent mail, the full signature split and the shared indexer.
        static Environment system();
    };

    struct SignatureStats {
        qsizetype lines = 0;      // non-empty lines
        qsizetype characters = 0; // user-perceived characters
        bool operator==(const SignatureStats&) const = default;
    };
    static SignatureStats signatureStats(const QString& signature);
    // "mystyle.signature_stats" with both counts, or "mystyle.no_signature".
    static QString signatureStatsText(const QString& signature);

    MyStylePaneModel(AppSettings& settings, StyleIndexerStatus& status, NotificationCenter& center,
                     Environment environment, QObject* parent = nullptr);
    ~MyStylePaneModel() override;

    QString signature() const;
    void setSignature(const QString& signature);
    QString signatureStatsText() const;

    bool running() const;
    int progressValue() const;
    int progressMaximum() const;
    QString counterText() const;
    QString statusText() const;
    bool statusWarns() const;
    QString lastIndexedText() const;
    // Whenever an error is recorded, an empty one included, and no re-index runs.
    bool showError() const;
    QString errorText() const;

    StyleProfilePreviewModel& profile() const { return *m_profile; }
    VoicePreviewSectionModel& voice() const { return *m_voice; }
    bool detecting() const { return m_detecting; }

    // Ends every detection under way without a write: the mail program is asked no more
    // (quitting). Main thread.
    static void cancelDetections();

    Q_INVOKABLE void clearSignature();
    Q_INVOKABLE void autoDetect();
    Q_INVOKABLE void reindexNow();
    Q_INVOKABLE void stopReindex();
    // Brings the App tab forward, where the learning's source and limit are set.
    Q_INVOKABLE void showIndexingOptions();

Q_SIGNALS:
    void signatureChanged();
    void learningChanged();
    void sectionsChanged();
    // A detection ended, whether or not it wrote anything.
    void detectionFinished();

private:
    void rebuildSections();
    QObject* profileObject() const { return m_profile; }
    QObject* voiceObject() const { return m_voice; }
    static QCoro::Task<> detect(QPointer<MyStylePaneModel> model, QPointer<AppSettings> settings, Environment env,
                                std::optional<QString> account, QString before, CancellationToken token);

    AppSettings& m_settings;
    StyleIndexerStatus& m_status;
    NotificationCenter& m_center;
    Environment m_env;
    bool m_detecting = false;
    StyleProfilePreviewModel* m_profile = nullptr;
    VoicePreviewSectionModel* m_voice = nullptr;
};

} // namespace quorvane
