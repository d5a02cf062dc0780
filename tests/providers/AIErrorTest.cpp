/*
 * Checks the text an AIError shows to the user and the strings that AIMessage accepts as roles. An
 * HTTP error's description has to hold the status and end with the body, cut to 240 characters as
 * a reader counts them, so the cases are built and measured in grapheme clusters rather than
 * QString units. The tests that read descriptions install the translations first, since without
 * them there may be only a text's id to show.
 */
#include "foundation/Graphemes.h"
#include "foundation/Localization.h"
#include "providers/AIError.h"
#include "providers/AIMessage.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

QString repeated(const QString& unit, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

} // namespace

TEST(AIError, HttpDescriptionShowsStatusAndAtMost240Characters)
{
    installTranslations();
    // Three emoji of two UTF-16 units each and two joiners make 8 units, so 240 of these clusters
    // take 1920 units; a cut at 240 units would keep just 30 clusters.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one emoji cluster
    const QString accented = QStringLiteral("e\u0301\u0327");                             // e + two marks
    const struct {
        const char* name;
        QString body;
        QString shown;
    } cases[] = {
        {"longer body is cut", repeated(QStringLiteral("a"), 300), repeated(QStringLiteral("a"), 240)},
        {"exactly 240 stays whole", repeated(QStringLiteral("b"), 240), repeated(QStringLiteral("b"), 240)},
        {"short body stays whole", QStringLiteral("{\"error\":\"nope\"}"), QStringLiteral("{\"error\":\"nope\"}")},
        {"emoji clusters count once", repeated(family, 250), repeated(family, 240)},
        {"combined accents count once", repeated(accented, 241), repeated(accented, 240)},
        {"empty body", QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString description = AIError::http(503, c.body).errorDescription();
        EXPECT_TRUE(description.contains(QStringLiteral("503")));
        EXPECT_TRUE(description.endsWith(c.shown));
        // Nothing of the body beyond the cut.
        const qsizetype bodyStart = description.size() - c.shown.size();
        EXPECT_EQ(graphemeCount(description.mid(bodyStart)), graphemeCount(c.shown));
        // The letters of the 300-letter body are all alike, so endsWith would also hold if 241
        // were shown; looking for the first 241 clusters catches that. A body of 240 or fewer is
        // not cut.
        if (graphemeCount(c.body) > 240) {
            EXPECT_FALSE(description.contains(graphemePrefix(c.body, 241)));
        }
    }
}

TEST(AIError, EveryCaseHasItsOwnText)
{
    installTranslations();
    EXPECT_EQ(AIError::providerUnavailable(QStringLiteral("Shown as is")).errorDescription(), QStringLiteral("Shown as is"));
    const QString missingKey = AIError::missingKey().errorDescription();
    const QString decode = AIError::decode().errorDescription();
    const QString offline = AIError::offline().errorDescription();
    for (const QString& text : {missingKey, decode, offline}) {
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.startsWith(QStringLiteral("error."))) << text.toStdString(); // a real text, not the id
    }
    EXPECT_NE(missingKey, decode);
    EXPECT_NE(decode, offline);
    // The diagnostic tag never carries the body.
    EXPECT_STREQ(AIError::http(401, QStringLiteral("sk-secret echoed")).what(), "AIError.http(401)");
}

TEST(AIMessage, RolesFromRawValues)
{
    EXPECT_EQ(AIMessage::roleFromRawValue(QStringLiteral("assistant")), AIMessage::Role::assistant);
    EXPECT_EQ(AIMessage::roleFromRawValue(QStringLiteral("user")), AIMessage::Role::user);
    EXPECT_EQ(AIMessage::roleFromRawValue(QStringLiteral("system")), AIMessage::Role::system);
    // The match is exact: case and a leading space count, and an unknown word gives no value
    // instead of a default role.
    for (const char* raw : {"System", "", "USER", " user", "tool"})
        EXPECT_FALSE(AIMessage::roleFromRawValue(QString::fromUtf8(raw)).has_value()) << raw;
}
