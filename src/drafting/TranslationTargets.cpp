/*
 * Holds the table of translation languages and picks the default one. The overloads form a chain:
 * the system locale is passed on as a locale, the locale is reduced to a language code, and the
 * code is looked up in the table, with English as the fallback at the end.
 */
#include "drafting/TranslationTargets.h"

namespace quorvane::TranslationTargets {

// Built on the first call and kept for the life of the program, so the reference stays valid. The
// size is part of the type: with fewer rows than 20 the rest would be blank options.
const std::array<TranslationLanguageOption, 20>& options()
{
    static const std::array<TranslationLanguageOption, 20> table = {{
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("nb"), QStringLiteral("Norwegian")},
        {QStringLiteral("de"), QStringLiteral("German")},
        {QStringLiteral("fr"), QStringLiteral("French")},
        {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("it"), QStringLiteral("Italian")},
        {QStringLiteral("pt"), QStringLiteral("Portuguese")},
        {QStringLiteral("nl"), QStringLiteral("Dutch")},
        {QStringLiteral("sv"), QStringLiteral("Swedish")},
        {QStringLiteral("da"), QStringLiteral("Danish")},
        {QStringLiteral("fi"), QStringLiteral("Finnish")},
        {QStringLiteral("pl"), QStringLiteral("Polish")},
        {QStringLiteral("ru"), QStringLiteral("Russian")},
        {QStringLiteral("tr"), QStringLiteral("Turkish")},
        {QStringLiteral("ja"), QStringLiteral("Japanese")},
        {QStringLiteral("ko"), QStringLiteral("Korean")},
        {QStringLiteral("zh-Hans"), QStringLiteral("Chinese")},
        {QStringLiteral("ar"), QStringLiteral("Arabic")},
        {QStringLiteral("he"), QStringLiteral("Hebrew")},
        {QStringLiteral("hi"), QStringLiteral("Hindi")},
    }};
    return table;
}

QString preferredTranslationTargetForCode(QStringView languageCode)
{
    QString code = languageCode.isEmpty() ? QStringLiteral("en") : languageCode.toString();
    // Maps general codes to the table's more specific ones. Comparison is exact, so "DE" is not
    // found and gives English.
    if (code == u"no")
        code = QStringLiteral("nb");
    else if (code == u"zh")
        code = QStringLiteral("zh-Hans");
    for (const TranslationLanguageOption& option : options())
        if (option.code == code)
            return option.prompt;
    return QStringLiteral("English");
}

QString preferredTranslationTarget(const QLocale& locale)
{
    // The C locale and an unspecified language have no language code of their own.
    const QLocale::Language language = locale.language();
    if (language == QLocale::C || language == QLocale::AnyLanguage)
        return preferredTranslationTargetForCode({});
    // Only the language counts, not the country: a Brazilian locale gives "pt" and so
    // "Portuguese".
    return preferredTranslationTargetForCode(QLocale::languageToCode(language));
}

QString preferredTranslationTarget()
{
    return preferredTranslationTarget(QLocale::system());
}

} // namespace quorvane::TranslationTargets
