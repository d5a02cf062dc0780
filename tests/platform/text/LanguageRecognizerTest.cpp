/*
 * Checks language detection on whole paragraphs, broken text, text without any language, and short
 * or mixed text. dominant gives just a code, while best gives a code with a probability, and both
 * answer with an empty optional when there is no language to name. The paragraphs set the scale
 * for the probability: one language throughout lies above 0.6, a half-and-half text below it.
 */
#include "platform/text/TextAnalysis.h"

#include <gtest/gtest.h>

using namespace quorvane;

TEST(LanguageRecognizer, ParagraphsGetTheirCodes)
{
    // Bokmål, Danish and Swedish share many words, and the two Chinese rows carry the same message
    // in simplified and traditional characters, so a code without the script, plain zh, would
    // fail.
    const struct {
        QString code;
        QString text;
    } cases[] = {
        {u"de"_qs, u"Vielen Dank für Ihre Nachricht. Ich habe die Unterlagen gestern erhalten und werde sie bis "
                   "Ende der Woche durchsehen. Können wir uns am Donnerstag kurz telefonisch abstimmen? Mit "
                   "freundlichen Grüßen und einen schönen Abend noch."_qs},
        {u"ja"_qs, u"お世話になっております。昨日お送りいただいた資料を拝見しました。来週の会議までに修正版を"
                   "準備いたしますので、もう少々お待ちください。ご不明な点がございましたら、お気軽にご連絡ください。"_qs},
        {u"nb"_qs, u"Takk for sist! Jeg har lest gjennom rapporten, og den ser veldig bra ut. Kan du sende meg "
                   "budsjettet før fredag, slik at vi rekker å gå gjennom tallene sammen? Ikke nøl med å ta "
                   "kontakt hvis det er noe du lurer på. Ha en fin helg videre."_qs},
        {u"sv"_qs, u"Tack för ditt mejl. Jag har gått igenom dokumenten och tycker att förslaget ser bra ut. "
                   "Kan vi ses på torsdag eftermiddag för att prata om nästa steg? Hör av dig om något är oklart. "
                   "Ha en trevlig helg!"_qs},
        {u"da"_qs, u"Tak for din mail. Jeg har kigget på dokumenterne, og jeg synes, at forslaget ser godt ud. "
                   "Kan vi mødes på torsdag eftermiddag og snakke om de næste skridt? Sig endelig til, hvis der "
                   "er noget, du er i tvivl om. God weekend!"_qs},
        {u"pt"_qs, u"Muito obrigado pela sua mensagem. Recebi os documentos ontem e vou analisá-los até ao fim "
                   "da semana. Podemos falar por telefone na quinta-feira de manhã? Se tiver alguma dúvida, "
                   "não hesite em contactar-me. Cumprimentos e bom fim de semana."_qs},
        {u"zh-Hans"_qs, u"感谢您的来信。我已经收到了您昨天发送的文件，会在本周末之前仔细阅读。我们可以在星期四"
                        "下午通个电话，讨论一下下一步的计划吗？如果有任何问题，请随时与我联系。"_qs},
        {u"zh-Hant"_qs, u"感謝您的來信。我已經收到了您昨天發送的文件，會在本週末之前仔細閱讀。我們可以在星期四"
                        "下午通個電話，討論一下下一步的計劃嗎？如果有任何問題，請隨時與我聯繫。"_qs},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LanguageRecognizer::dominant(c.text), c.code);
        const auto best = LanguageRecognizer::best(c.text);
        // best is dereferenced below, so an empty answer has to end the test here.
        ASSERT_TRUE(best.has_value()) << c.code.toStdString();
        EXPECT_EQ(best->code, c.code);
        // A whole paragraph in one language is reliable and nearly all of the text.
        EXPECT_GT(best->probability, 0.6) << c.code.toStdString();
    }
}

TEST(LanguageRecognizer, StrayControlCharactersDoNotHideTheLanguage)
{
    // Characters CLD2 does not accept (a control character, NEL, a noncharacter, a lone
    // surrogate, DEL) carry no language of their own.
    const QString head = u"Vielen Dank für Ihre Nachricht. Ich habe die Unterlagen gestern "_qs;
    const QString tail = u"erhalten und werde sie bis Ende der Woche durchsehen."_qs;
    for (const QString& stray : {u"\u0001"_qs, u"\u0085"_qs, u"\uFFFE"_qs, QString(QChar(0xD800)), u"\u007F"_qs,
                                 u"\U0010FFFF"_qs})
        EXPECT_EQ(LanguageRecognizer::dominant(head + stray + tail), u"de"_qs) << stray.toUcs4().value(0);
}

TEST(LanguageRecognizer, NoLanguageInDigitsOrNothing)
{
    // Digits, spaces, a dash and brackets hold no letters, so there is nothing to judge; the
    // answer is an empty optional, not an empty code or a probability of 0.
    for (const QString& text : {QString(), u"123"_qs, u"  \n "_qs, u"12:30 — 14:00 (+47)"_qs}) {
        EXPECT_EQ(LanguageRecognizer::dominant(text), std::nullopt) << text.toStdString();
        EXPECT_EQ(LanguageRecognizer::best(text), std::nullopt);
    }
}

TEST(LanguageRecognizer, TheProbabilityIsTheShareOfTheText)
{
    // A short phrase gets a hypothesis the caller can weigh itself.
    const auto phrase = LanguageRecognizer::best(u"Bis morgen"_qs);
    ASSERT_TRUE(phrase.has_value());
    EXPECT_EQ(phrase->code, u"de"_qs);
    // Only the range is fixed here, above 0 and up to 1, since two words are too little to expect
    // a figure like a paragraph's.
    EXPECT_GT(phrase->probability, 0.0);
    EXPECT_LE(phrase->probability, 1.0);

    // Half German, half English: CLD2 names German (it passes over English when another
    // language has a fair share) with its share of the text, well below a whole paragraph's.
    const auto mixed = LanguageRecognizer::best(
        u"Vielen Dank für Ihre Nachricht. Ich habe die Unterlagen gestern erhalten und werde sie bis Ende "
        "der Woche durchsehen. Thank you for your message. I received the documents yesterday and will "
        "read them by the end of the week. Could we have a short call on Thursday?"_qs);
    ASSERT_TRUE(mixed.has_value());
    // The English part is the longer one, so a choice by size alone would give en here.
    EXPECT_EQ(mixed->code, u"de"_qs);
    EXPECT_GT(mixed->probability, 0.1);
    EXPECT_LT(mixed->probability, 0.6);
}
