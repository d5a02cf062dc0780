#pragma once

// The two views that close the My Style group, as models: what was learned (the general
// profile as prompts receive it, and the sent messages each account contributed), and
// one-sentence previews in the user's voice from the active model. Both are made for one
// version of the learned style and thrown away when it changes; a generation still running
// then ends without touching anything.
//
// The learned state is read on the thread pool (the per-account names come from the stored
// samples), and model calls are awaited, never waited for. Everything shown here is plain
// text. Main thread.

#include "style/StyleIndexer.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

namespace quorvane {

// Where the learned style comes from; tests give fakes.
struct StylePreviewSources {
    // A copy of the general profile (taken under the indexer's lock). Any thread.
    std::function<StyleProfile()> globalProfile;
    // The accounts with a learned profile, most samples first. Any thread.
    std::function<QList<StyleIndexer::AccountBreakdown>()> accountBreakdown;
    // One sentence from the active model; both absent for the general voice.
    std::function<QCoro::Task<QString>(std::optional<QString> accountID, std::optional<QString> displayName)>
        generateVoicePreview;

    // The shared indexer's.
    static StylePreviewSources system();
};

class StyleProfilePreviewModel : public QObject {
    Q_OBJECT
    // False until the learned state has been read.
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // The general profile's description; empty while nothing is learned.
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(bool showAccounts READ showAccounts NOTIFY changed)
    // One map per account: "name" and "count" (the caption).
    Q_PROPERTY(QVariantList accounts READ accountRows NOTIFY changed)

public:
    StyleProfilePreviewModel(StylePreviewSources sources, QObject* parent = nullptr);

    bool loaded() const { return m_loaded; }
    QString description() const { return m_description; }
    bool learned() const { return !m_description.isEmpty(); }
    const QList<StyleIndexer::AccountBreakdown>& accounts() const { return m_accounts; }
    bool showAccounts() const { return m_accounts.size() >= 2; }
    QVariantList accountRows() const;

    // The general description as prompts receive it; "" while no sample is learned.
    static QString globalDescription(const StyleProfile& profile);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> load(QPointer<StyleProfilePreviewModel> model, StylePreviewSources sources);

    bool m_loaded = false;
    QString m_description;
    QList<StyleIndexer::AccountBreakdown> m_accounts;
};

class VoicePreviewSectionModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool canGenerate READ canGenerate NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // One map per preview: "label" and "text".
    Q_PROPERTY(QVariantList samples READ sampleRows NOTIFY changed)

public:
    struct Sample {
        QString label;
        QString text;
        bool operator==(const Sample&) const = default;
    };

    // `profile` tells whether anything is learned; it must outlive the section.
    VoicePreviewSectionModel(StylePreviewSources sources, const StyleProfilePreviewModel& profile,
                             QObject* parent = nullptr);

    bool loading() const { return m_loading; }
    bool canGenerate() const { return !m_retired && !m_loading && m_profile.learned(); }
    QString error() const { return m_error; }
    const QList<Sample>& samples() const { return m_samples; }
    QVariantList sampleRows() const;

    // Clears the previous result and asks for the previews, one after the other: the general
    // voice with fewer than two learned accounts, else the two with the most samples. All of
    // them or none: the first failure shows only its description.
    Q_INVOKABLE void generate();
    // The section was replaced: a running generation ends without a trace, and no new one starts.
    void retire() { m_retired = true; }

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> run(QPointer<VoicePreviewSectionModel> model, StylePreviewSources sources);

    StylePreviewSources m_sources;
    const StyleProfilePreviewModel& m_profile;
    bool m_retired = false;
    bool m_loading = false;
    QString m_error;
    QList<Sample> m_samples;
};

} // namespace quorvane
