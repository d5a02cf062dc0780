#pragma once

#include "platform/text/TextAnalysis.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace quorvane::LanguageDetector {

// What names a text's most likely language and how sure it is.
using Recognizer = std::function<std::optional<LanguageRecognizer::Hypothesis>(QStringView)>;

// The code of the dominant language of the whole text ("en", "de", "zh-Hans"), only when
// the recognizer is more than 0.6 sure; nothing otherwise. No trimming and no minimum
// length. Pure; any thread.
std::optional<QString> detect(QStringView text);
// The same over another recognizer (tests script one).
std::optional<QString> detect(QStringView text, const Recognizer& recognizer);

} // namespace quorvane::LanguageDetector
