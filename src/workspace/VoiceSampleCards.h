#pragma once

// The voice studio's sample cards as a list the page repeats: each learned sample with its
// date, word count and snippet, and how its decision shows (badge, the two buttons, tint and
// outline). A new decision changes its cards in place; only another list of samples rebuilds
// them, so the cards stay put while an unchanged list is read again. Main thread.

#include "style/StyleIndexer.h"

#include <QAbstractListModel>
#include <QColor>
#include <QSet>
#include <QStringList>

namespace quorvane {

// How one card looks for its decision.
struct VoiceSampleCardLook {
    QString badgeText;   // empty: no badge
    QString badgeSymbol;
    QColor badgeColor;
    QString exemplarText;
    QString exemplarSymbol;
    bool exemplarTinted = false;
    QString excludeText;
    QString excludeSymbol;
    bool excludeTinted = false;
    QColor fillColor;
    QColor outlineColor;
    double outlineWidth = 0.5;
    bool snippetSecondary = false;

    // Pure: the look of a card that is an example, excluded, or neither.
    static VoiceSampleCardLook of(bool isExemplar, bool isExcluded);
};

class VoiceSampleCards : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        SampleIdRole = Qt::UserRole + 1,
        DateTextRole,
        WordsTextRole,
        SnippetRole,
        IsExemplarRole,
        IsExcludedRole,
        BadgeTextRole,
        BadgeSymbolRole,
        BadgeColorRole,
        ExemplarTextRole,
        ExemplarSymbolRole,
        ExemplarTintedRole,
        ExcludeTextRole,
        ExcludeSymbolRole,
        ExcludeTintedRole,
        FillColorRole,
        OutlineColorRole,
        OutlineWidthRole,
        SnippetSecondaryRole,
    };

    explicit VoiceSampleCards(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void sync(const QList<StyleIndexer::VoiceStudioSample>& samples, const QStringList& exemplarIDs,
              const QStringList& excludedIDs);

    const QList<StyleIndexer::VoiceStudioSample>& samples() const { return m_samples; }
    bool isExemplar(int row) const { return m_exemplars.contains(m_samples.at(row).id); }
    bool isExcluded(int row) const { return m_excluded.contains(m_samples.at(row).id); }

private:
    QList<StyleIndexer::VoiceStudioSample> m_samples;
    QSet<QString> m_exemplars;
    QSet<QString> m_excluded;
};

} // namespace quorvane
