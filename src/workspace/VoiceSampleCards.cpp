/*
 * Turns learned samples and the user's decisions about them into a list model for QML. sync()
 * takes in the samples with the exemplar and excluded ids, and data() joins them by sample id when
 * a row is read. The appearance is not stored: VoiceSampleCardLook::of() works it out from the two
 * flags on demand. sync() must be called after a change to either the samples or the decisions,
 * since the model watches neither.
 */
#include "workspace/VoiceSampleCards.h"

#include "foundation/Localization.h"
#include "ui/TovrelDesign.h"

namespace quorvane {

namespace {

const QColor systemBlue(0x00, 0x7a, 0xff);
const QColor systemOrange(0xff, 0x95, 0x00);

// Works on its own copy of the colour, so the shared constants stay opaque.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace

// Should both flags be set, badge and outline follow the exemplar, while the fill and the dimmed
// snippet follow the exclusion. With neither flag the badge text stays empty, which means no
// badge.
VoiceSampleCardLook VoiceSampleCardLook::of(bool isExemplar, bool isExcluded)
{
    VoiceSampleCardLook look;
    if (isExemplar) {
        look.badgeText = quorvane::tr("voice_studio.exemplar");
        look.badgeSymbol = QStringLiteral("star.fill");
        look.badgeColor = systemBlue;
    } else if (isExcluded) {
        look.badgeText = quorvane::tr("voice_studio.excluded");
        look.badgeSymbol = QStringLiteral("eye.slash.fill");
        look.badgeColor = systemOrange;
    }
    // An exemplar's button names the state it is in, whereas the exclude button names what a press
    // will do: "include again" on an excluded card.
    look.exemplarText = quorvane::tr(isExemplar ? "voice_studio.exemplar" : "voice_studio.use_as_exemplar");
    look.exemplarSymbol = isExemplar ? QStringLiteral("star.fill") : QStringLiteral("star");
    look.exemplarTinted = isExemplar;
    look.excludeText = quorvane::tr(isExcluded ? "voice_studio.include_again" : "voice_studio.exclude");
    look.excludeSymbol = isExcluded ? QStringLiteral("arrow.uturn.backward") : QStringLiteral("eye.slash");
    look.excludeTinted = isExcluded;
    look.fillColor = isExcluded ? withOpacity(systemOrange, 0.06) : TovrelDesign::Color::bgCard();
    if (isExemplar) {
        look.outlineColor = withOpacity(systemBlue, 0.55);
        look.outlineWidth = 1;
    } else if (isExcluded) {
        look.outlineColor = withOpacity(systemOrange, 0.55);
        look.outlineWidth = 1;
    } else {
        look.outlineColor = TovrelDesign::Color::borderSubtle();
        look.outlineWidth = 0.5;
    }
    look.snippetSecondary = isExcluded;
    return look;
}

VoiceSampleCards::VoiceSampleCards(QObject* parent)
    : QAbstractListModel(parent)
{
}

int VoiceSampleCards::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is one of the rows, and rows have no children.
    return parent.isValid() ? 0 : int(m_samples.size());
}

// Answers in two steps. Roles that come straight from the sample or the two flags return from the
// first switch, and only the remaining ones pay for building a look with its translated texts.
QVariant VoiceSampleCards::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_samples.size())
        return {};
    const StyleIndexer::VoiceStudioSample& sample = m_samples.at(index.row());
    const bool exemplar = m_exemplars.contains(sample.id);
    const bool excluded = m_excluded.contains(sample.id);
    switch (role) {
    case SampleIdRole: return sample.id;
    case DateTextRole: return sample.dateSent;
    // The count is passed as the number argument so that the translation can choose its plural
    // form.
    case WordsTextRole: return qtTrId("voice_studio.sample_words", int(sample.wordCount));
    case Qt::DisplayRole:
    case SnippetRole: return sample.snippet;
    case IsExemplarRole: return exemplar;
    case IsExcludedRole: return excluded;
    default: break;
    }
    const VoiceSampleCardLook look = VoiceSampleCardLook::of(exemplar, excluded);
    switch (role) {
    case BadgeTextRole: return look.badgeText;
    case BadgeSymbolRole: return look.badgeSymbol;
    case BadgeColorRole: return look.badgeColor;
    case ExemplarTextRole: return look.exemplarText;
    case ExemplarSymbolRole: return look.exemplarSymbol;
    case ExemplarTintedRole: return look.exemplarTinted;
    case ExcludeTextRole: return look.excludeText;
    case ExcludeSymbolRole: return look.excludeSymbol;
    case ExcludeTintedRole: return look.excludeTinted;
    case FillColorRole: return look.fillColor;
    case OutlineColorRole: return look.outlineColor;
    case OutlineWidthRole: return look.outlineWidth;
    case SnippetSecondaryRole: return look.snippetSecondary;
    default: return {};
    }
}

// These names are what the QML delegate binds to. A new role needs an entry here as well as a case
// in data(), otherwise the page cannot reach it.
QHash<int, QByteArray> VoiceSampleCards::roleNames() const
{
    return {
        {SampleIdRole, "sampleId"},           {DateTextRole, "dateText"},
        {WordsTextRole, "wordsText"},         {SnippetRole, "snippet"},
        {IsExemplarRole, "isExemplar"},       {IsExcludedRole, "isExcluded"},
        {BadgeTextRole, "badgeText"},         {BadgeSymbolRole, "badgeSymbol"},
        {BadgeColorRole, "badgeColor"},       {ExemplarTextRole, "exemplarText"},
        {ExemplarSymbolRole, "exemplarSymbol"}, {ExemplarTintedRole, "exemplarTinted"},
        {ExcludeTextRole, "excludeText"},     {ExcludeSymbolRole, "excludeSymbol"},
        {ExcludeTintedRole, "excludeTinted"}, {FillColorRole, "fillColor"},
        {OutlineColorRole, "outlineColor"},   {OutlineWidthRole, "outlineWidth"},
        {SnippetSecondaryRole, "snippetSecondary"},
    };
}

// Chooses the smallest notice that is still correct. Another sample list resets the model, which
// rebuilds the delegates; the same list with other decisions reports just the rows whose flags
// differ.
void VoiceSampleCards::sync(const QList<StyleIndexer::VoiceStudioSample>& samples, const QStringList& exemplarIDs,
                            const QStringList& excludedIDs)
{
    const QSet<QString> exemplars(exemplarIDs.cbegin(), exemplarIDs.cend());
    const QSet<QString> excluded(excludedIDs.cbegin(), excludedIDs.cend());
    if (samples != m_samples) {
        beginResetModel();
        // All three members are replaced inside the reset, so no view can read new samples against
        // old decisions.
        m_samples = samples;
        m_exemplars = exemplars;
        m_excluded = excluded;
        endResetModel();
        return;
    }
    // The old sets are kept for the comparison, and the new ones are in place before a signal goes
    // out, because views call data() from within dataChanged().
    const QSet<QString> oldExemplars = std::exchange(m_exemplars, exemplars);
    const QSet<QString> oldExcluded = std::exchange(m_excluded, excluded);
    for (int row = 0; row < m_samples.size(); ++row) {
        const QString& id = m_samples.at(row).id;
        // Turning an excluded sample into an exemplar flips both flags but emits once for its row.
        // Without a role list the signal means that every role may have changed, which suits a
        // look that depends on both flags.
        if (oldExemplars.contains(id) != m_exemplars.contains(id) || oldExcluded.contains(id) != m_excluded.contains(id))
            Q_EMIT dataChanged(index(row), index(row));
    }
}

} // namespace quorvane
