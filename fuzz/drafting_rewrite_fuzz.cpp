// Feeds arbitrary text, as a draft and a model's rewrite of it (split at the first NUL), to
// the rewrite scope and both validators. They must accept anything, end within their search
// limits, and either refuse or hand back the rewrite whole.
#include "composebridge/ComposeErrors.h"
#include "drafting/DraftRewrite.h"
#include "platform/text/TextAnalysis.h"
#include "providers/AIError.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = input.indexOf(QChar(0));
    const QString original = cut < 0 ? input : input.left(cut);
    const QString revised = cut < 0 ? input : input.mid(cut + 1);

    const Actions::DraftRewriteScope scope = Actions::rewriteScope(original);
    if (!original.contains(scope.rewritableText))
        std::abort();
    if (scope.replaceableSpan && scope.replaceableSpan->replaceable + scope.replaceableSpan->preserved != original)
        std::abort();

    for (auto validate : {&Actions::validatedDraftRewrite, &Actions::validatedStyledRewrite}) {
        try {
            if (validate(original, revised) != TextAnalysis::trimmed(revised))
                std::abort();
        } catch (const DraftRewriteSafetyError&) {
        } catch (const AIError&) {
        }
    }
    const double ratio = Actions::RewriteChecks::normalizedEditRatio(original.left(300), revised.left(300));
    if (ratio < 0 || ratio > 1)
        std::abort();
    return 0;
}
