// The My Style group's work per keystroke in the signature editor: the edit stored through
// the model and the caption (non-empty lines, user-perceived characters) recomputed, on a
// 5,000-character signature with every kind of line break, emoji sequences and combining marks.
#include <benchmark/benchmark.h>

#include "foundation/Graphemes.h"
#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "platform/DefaultsStore.h"
#include "settings/AppSettings.h"
#include "settingsui/MyStylePaneModel.h"
#include "style/StyleIndexerStatus.h"

#include <stdexcept>

using namespace quorvane;

namespace {

// At least `length` user-perceived characters of a long signature: contact details, emoji (ZWJ sequences, flags, skin tones) and
// accented names, separated by LF, CR LF, CR, U+2028, U+2029 and U+0085 in turn.
QString longSignature(qsizetype length, qsizetype& lines)
{
    const QStringList pieces{
        QStringLiteral("Zo\u00EB Ruiz-M\u00FCller \U0001F469\u200D\U0001F4BB"),
        QStringLiteral("Head of Partnerships, Acme Ltd \U0001F1EC\U0001F1E7"),
        QStringLiteral("+44 20 7946 0000 \u00B7 zoe@example.com"),
        QStringLiteral("Caf\u0065\u0301 de Flore \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467"),
    };
    const QStringList breaks{QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r"),
                             QStringLiteral("\u2028"), QStringLiteral("\n\n"), QStringLiteral("\u2029"),
                             QStringLiteral("\u0085")};
    QString text;
    lines = 0;
    for (qsizetype i = 0; graphemeCount(text) < length; ++i) {
        text += pieces[i % pieces.size()];
        ++lines;
        text += breaks[i % breaks.size()];
    }
    return text;
}

void BM_SignatureKeystroke(benchmark::State& state)
{
    installTranslations();
    DefaultsStore defaults;
    AppSettings settings(defaults);
    StyleIndexerStatus status;
    NotificationCenter center;
    MyStylePaneModel model(settings, status, center, MyStylePaneModel::Environment{});
    qsizetype lines = 0;
    const QString base = longSignature(5000, lines);
    const QString expected = trFormat("mystyle.signature_stats", QLocale().toString(qint64(lines)),
                                      QLocale().toString(MyStylePaneModel::signatureStats(base).characters));
    model.setSignature(base);
    if (model.signatureStatsText() != expected)
        throw std::logic_error("wrong caption for the long signature");

    // Typing at the end and deleting again, one keystroke per iteration.
    const QString typed = base + QLatin1Char('x');
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        model.setSignature(longer ? typed : base);
        benchmark::DoNotOptimize(model.signatureStatsText());
    }
    const MyStylePaneModel::SignatureStats stats = MyStylePaneModel::signatureStats(base);
    if (stats.lines != lines)
        throw std::logic_error("wrong line count");
    state.counters["characters"] = double(stats.characters);
    state.counters["lines"] = double(stats.lines);
}
BENCHMARK(BM_SignatureKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace
