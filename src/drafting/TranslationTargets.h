#pragma once

// The languages the panel offers to translate into, and the default one: the language of
// the user's locale when it is offered, else English. The translate-to menu lists the table
// in order; the prompt builder writes a row's English name into its prompt.

#include <QLocale>
#include <QString>
#include <QStringView>

#include <array>

namespace quorvane::TranslationTargets {

struct TranslationLanguageOption {
    // The language identifier the locale is recognised by.
    QString code;
    // The English name, as written into prompts and into the request field.
    QString prompt;
};

const std::array<TranslationLanguageOption, 20>& options();

// The English name of the default target for the system locale.
QString preferredTranslationTarget();
// The same for a given locale.
QString preferredTranslationTarget(const QLocale& locale);
// The same for a language code ("no" is read as "nb", "zh" as "zh-Hans"; an empty code as
// "en"). A code outside the table gives "English".
QString preferredTranslationTargetForCode(QStringView languageCode);

} // namespace quorvane::TranslationTargets
