// The panel's actions, tones and lengths: stored raw values, their order, labels and
// explanations, and the provider-failure event.
#include "drafting/PanelAction.h"

#include "DraftingTestSupport.h"
#include "foundation/Localization.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Checks the panel's stored words, menus and displayed texts by walking the lists of cases, so a
// case added to a list is covered by the loops without further code. The tests share no state.
// Those that read labels or explanations install the translations first, because the texts are
// looked up by key.
TEST(PanelVocabulary, RawValuesParseExactlyAndRoundTrip)
{
    for (PanelAction action : allPanelActions)
        EXPECT_EQ(panelActionFromRawValue(rawValue(action)), action);
    for (PanelTone tone : allPanelTones)
        EXPECT_EQ(panelToneFromRawValue(rawValue(tone)), tone);
    for (PanelLength length : allPanelLengths)
        EXPECT_EQ(panelLengthFromRawValue(rawValue(length)), length);

    // The trailing underscore exists only in C++, where auto, short and long are keywords. The
    // stored words are pinned here because the round trip above would still pass if both
    // directions used auto_.
    EXPECT_EQ(rawValue(PanelTone::auto_), QStringLiteral("auto"));
    EXPECT_EQ(rawValue(PanelLength::short_), QStringLiteral("short"));
    EXPECT_EQ(rawValue(PanelLength::long_), QStringLiteral("long"));

    // Parsing is exact: other capitals, a trailing space, an empty text or a word of another enum,
    // such as the tone auto, gives no value.
    for (const char* text : {"Reply", "reply ", "replyAll", "", "REPLYSTYLED", "auto"})
        EXPECT_FALSE(panelActionFromRawValue(QString::fromUtf8(text))) << text;
    for (const char* text : {"Auto", " auto", "auto_", "polite"})
        EXPECT_FALSE(panelToneFromRawValue(QString::fromUtf8(text))) << text;
    for (const char* text : {"Short", "short_", "medium "})
        EXPECT_FALSE(panelLengthFromRawValue(QString::fromUtf8(text))) << text;
}

TEST(PanelVocabulary, MenusListTheirCasesInOrder)
{
    // The sizes are asserted, so a wrong count ends the test before the ends of the list are read.
    // A new case has to raise the number here.
    ASSERT_EQ(allPanelActions.size(), 7u);
    EXPECT_EQ(allPanelActions.front(), PanelAction::reply);
    EXPECT_EQ(allPanelActions.back(), PanelAction::freeform);
    ASSERT_EQ(allPanelTones.size(), 6u);
    EXPECT_EQ(allPanelTones.front(), PanelTone::auto_);
    ASSERT_EQ(allPanelLengths.size(), 4u);
    EXPECT_EQ(allPanelLengths.front(), PanelLength::auto_);
}

TEST(PanelVocabulary, OnlyTheReplyActionsExplainThemselves)
{
    installTranslations();
    for (PanelAction action : allPanelActions) {
        const bool replies = action == PanelAction::reply || action == PanelAction::replyStyled;
        const std::optional<QString> text = why(action);
        // One comparison checks both directions: the two replies must have a text and the other
        // actions must have none.
        EXPECT_EQ(text.has_value(), replies) << rawValue(action).toStdString();
        if (text) {
            EXPECT_FALSE(text->isEmpty());
        }
    }
}

TEST(PanelVocabulary, EveryTitleHasAnEnglishText)
{
    installTranslations();
    QList<std::pair<const char*, QString>> titles;
    for (PanelAction action : allPanelActions)
        titles.append({labelKey(action), label(action)});
    for (PanelTone tone : allPanelTones)
        titles.append({labelKey(tone), label(tone)});
    for (PanelLength length : allPanelLengths)
        titles.append({labelKey(length), label(length)});
    for (PanelErrorRecovery recovery :
         {PanelErrorRecovery::copyResult, PanelErrorRecovery::openProviderSettings, PanelErrorRecovery::teachVoice})
        titles.append({buttonTitleKey(recovery), buttonTitle(recovery)});
    // A title equal to its own key counts as missing, since the key is what shows when the lookup
    // finds no text.
    for (const auto& [key, text] : titles)
        EXPECT_NE(text, QString::fromUtf8(key)) << key << " has no text";
    EXPECT_STREQ(buttonTitleKey(PanelErrorRecovery::openProviderSettings), "onb.ai_setup_cta");
}

TEST(PanelVocabulary, EachProviderFailureIsItsOwnEvent)
{
    const auto first = PanelProviderFailureEvent::make(AIProviderKind::claude);
    const auto second = PanelProviderFailureEvent::make(AIProviderKind::claude);
    // Both events name the same provider, so the difference has to come from something else in
    // them, and a repeated failure can be told from the one before.
    EXPECT_NE(first, second);
    EXPECT_FALSE(first.id.isNull());
    EXPECT_EQ(first, first);
    EXPECT_EQ(second.provider, AIProviderKind::claude);
}

} // namespace
