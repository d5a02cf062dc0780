// The default language of the translate action follows the user's locale.
#include "drafting/TranslationTargets.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

// Checks which language name a locale, or a bare language code, gives as the default translation
// target, with English for languages that have no entry of their own.
TEST(TranslationTargets, TheLocalesLanguageOrEnglish)
{
    struct Case {
        QLocale locale;
        const char* expected;
    };
    // Only the language decides: script and territory make no difference, so zh_CN, zh_TW and
    // zh_Hant_HK all give Chinese. The two written forms of Norwegian differ, though: nb gives
    // Norwegian while nn falls back to English.
    const QList<Case> cases = {
        {QLocale(u"no"_s), "Norwegian"},     {QLocale(u"nb_NO"_s), "Norwegian"},
        {QLocale(u"nn_NO"_s), "English"},    {QLocale(u"zh_CN"_s), "Chinese"},
        {QLocale(u"zh_TW"_s), "Chinese"},    {QLocale(u"zh_Hant_HK"_s), "Chinese"},
        {QLocale(u"pt_BR"_s), "Portuguese"}, {QLocale(u"pt_PT"_s), "Portuguese"},
        {QLocale(u"de_AT"_s), "German"},     {QLocale(u"he_IL"_s), "Hebrew"},
        {QLocale(u"uk_UA"_s), "English"},    {QLocale::c(), "English"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranslationTargets::preferredTranslationTarget(c.locale), QString::fromUtf8(c.expected))
            << c.locale.name().toStdString();

    // The codes themselves, as the rules read them.
    EXPECT_EQ(TranslationTargets::preferredTranslationTargetForCode(u"no"), u"Norwegian"_s);
    EXPECT_EQ(TranslationTargets::preferredTranslationTargetForCode(u"zh"), u"Chinese"_s);
    EXPECT_EQ(TranslationTargets::preferredTranslationTargetForCode(u""), u"English"_s);
    // The code uk stands for the Ukrainian language, not for a country, and reaches English
    // through the fallback.
    EXPECT_EQ(TranslationTargets::preferredTranslationTargetForCode(u"uk"), u"English"_s);
}

} // namespace
