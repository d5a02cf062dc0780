/*
 * Passes on a recognizer's language code when its probability clears a threshold.
 */
#include "drafting/LanguageDetector.h"

namespace quorvane::LanguageDetector {

namespace {
constexpr double kMinimumProbability = 0.6;
}

std::optional<QString> detect(QStringView text, const Recognizer& recognizer)
{
    const auto hypothesis = recognizer ? recognizer(text) : std::nullopt;
    // The negated comparison also turns away a NaN; exactly 0.6 is not enough. An unset recognizer
    // gives nothing.
    if (!hypothesis || !(hypothesis->probability > kMinimumProbability) || hypothesis->code.isEmpty())
        return std::nullopt;
    return hypothesis->code;
}

std::optional<QString> detect(QStringView text)
{
    return detect(text, [](QStringView t) { return LanguageRecognizer::best(t); });
}

} // namespace quorvane::LanguageDetector
