/*
 * Pins the design tokens to exact values: fonts, colours, and gradients resolved for a rectangle
 * and a reading direction. The last test loads a QML probe and compares the properties of its
 * items with the C++ tokens, so that both sides stay in step. A deliberate change to a token
 * therefore has to be made here as well.
 */
#include "support/QmlHarness.h"
#include "ui/TovrelDesign.h"

#include <gtest/gtest.h>

#include <QQuickItem>

namespace quorvane::test {
namespace {

TEST(TovrelDesign, FontsBySizeAndWeight)
{
    struct Case {
        const char* token;
        const QFont& font;
        qreal size;
        std::optional<QFont::Weight> weight; // none: left to the system default
    };
    const Case cases[] = {
        {"h1", TovrelDesign::Font::h1(), 17, QFont::DemiBold},
        {"h2", TovrelDesign::Font::h2(), 14, QFont::DemiBold},
        {"body", TovrelDesign::Font::body(), 13, std::nullopt},
        {"bodyEmph", TovrelDesign::Font::bodyEmph(), 13, QFont::DemiBold},
        {"bodySm", TovrelDesign::Font::bodySm(), 12, QFont::Medium},
        {"caption", TovrelDesign::Font::caption(), 11, std::nullopt},
        {"micro", TovrelDesign::Font::micro(), 10, QFont::Medium},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(c.font.pointSizeF(), c.size);
        EXPECT_EQ(c.font.family(), QFont().family());
        // Comparing the weight with the default could not tell an untouched weight from one set to
        // the same value. The resolve mask can, as it records which properties were set
        // explicitly.
        if (c.weight)
            EXPECT_EQ(c.font.weight(), *c.weight);
        else
            EXPECT_FALSE(c.font.resolveMask() & QFont::WeightResolved);
    }
}

TEST(TovrelDesign, Colours)
{
    // Builds the expected colour through the same float alpha call, so rounding to the stored
    // integer channels is no obstacle to exact equality.
    auto grey = [](float opacity) {
        QColor colour(Qt::gray);
        colour.setAlphaF(opacity);
        return colour;
    };
    EXPECT_EQ(TovrelDesign::Color::bgCard(), grey(0.06f));
    EXPECT_EQ(TovrelDesign::Color::bgInset(), grey(0.10f));
    EXPECT_EQ(TovrelDesign::Color::borderSubtle(), grey(0.16f));
    EXPECT_EQ(TovrelDesign::Color::borderStrong(), grey(0.28f));
    EXPECT_EQ(TovrelDesign::Color::brandPink(), QColor::fromRgbF(0.95f, 0.48f, 0.51f));
    EXPECT_EQ(TovrelDesign::Color::brandPurple(), QColor::fromRgbF(0.62f, 0.36f, 0.93f));
    EXPECT_EQ(TovrelDesign::Color::brandBlue(), QColor::fromRgbF(0.31f, 0.55f, 0.99f));
    // fromRgbF switches to the extended format when a channel lies outside 0 to 1, so this also
    // shows that the channels are in range.
    EXPECT_EQ(TovrelDesign::Color::brandBlue().spec(), QColor::Rgb);
    // The same object at every read.
    EXPECT_EQ(&TovrelDesign::Color::bgCard(), &TovrelDesign::Color::bgCard());
}

TEST(TovrelDesign, GradientsRunFromLeadingToTrailingEdge)
{
    const QRectF rect(0, 0, 200, 100);
    struct Case {
        const char* token;
        const TovrelGradient& gradient;
        Qt::LayoutDirection direction;
        QPointF start, end;
        float opacity;
    };
    // Right-to-left mirrors x only: on the 200 wide rectangle a start at x 0 moves to 200 while y
    // stays. The gradient named vertical runs from corner to corner, from (0, 0) to (200, 100).
    const Case cases[] = {
        {"brandGradient", TovrelDesign::brandGradient(), Qt::LeftToRight, {0, 50}, {200, 50}, 1.0f},
        {"brandGradient rtl", TovrelDesign::brandGradient(), Qt::RightToLeft, {200, 50}, {0, 50}, 1.0f},
        {"brandGradientVertical", TovrelDesign::brandGradientVertical(), Qt::LeftToRight, {0, 0}, {200, 100}, 1.0f},
        {"brandGradientVertical rtl", TovrelDesign::brandGradientVertical(), Qt::RightToLeft, {200, 0}, {0, 100}, 1.0f},
        {"brandGradientSoft", TovrelDesign::brandGradientSoft(), Qt::LeftToRight, {0, 50}, {200, 50}, 0.18f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        const QLinearGradient linear = c.gradient.toLinearGradient(rect, c.direction);
        EXPECT_EQ(linear.start(), c.start);
        EXPECT_EQ(linear.finalStop(), c.end);
        const QGradientStops stops = linear.stops();
        // The loop below indexes three stops, so a wrong count has to end the test here.
        ASSERT_EQ(stops.size(), 3);
        const QColor brand[] = {TovrelDesign::Color::brandPink(), TovrelDesign::Color::brandPurple(),
                                TovrelDesign::Color::brandBlue()};
        const qreal positions[] = {0.0, 0.5, 1.0};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(stops[i].first, positions[i]);
            // rgb() leaves out the alpha, so colour and opacity are checked separately and the
            // soft gradient can share the expected brand colours.
            EXPECT_EQ(stops[i].second.rgb(), brand[i].rgb());
            // The tolerance allows for alpha kept in integer steps: at 8 bits, 0.18 becomes
            // 46/255, about 0.1804, which is 0.0004 off.
            EXPECT_NEAR(stops[i].second.alphaF(), c.opacity, 0.002);
        }
    }
}

TEST(TovrelDesign, CardAndTokensInQml)
{
    registerDesignModule();
    QmlHarness harness;
    ASSERT_TRUE(harness.load(QStringLiteral(QUORVANE_TEST_DATA_DIR "/qml/CardProbe.qml"), QSize(200, 120)));
    QQuickItem* card = harness.findItem(QStringLiteral("card"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->property("radius").toReal(), 12.0);
    EXPECT_EQ(card->property("color").value<QColor>(), TovrelDesign::Color::bgCard());
    // The border is a grouped property, an object with its own width and colour, so it is read as
    // a QObject first.
    QObject* border = card->property("border").value<QObject*>();
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(border->property("width").toReal(), 0.5);
    EXPECT_EQ(border->property("color").value<QColor>(), TovrelDesign::Color::borderSubtle());

    QQuickItem* heading = harness.findItem(QStringLiteral("heading"));
    EXPECT_EQ(heading->property("font").value<QFont>().pointSizeF(), 17.0);
    // QML keeps colours at 8 bits a channel.
    EXPECT_EQ(heading->property("color").value<QColor>().rgba(), TovrelDesign::Color::brandPurple().rgba());
    EXPECT_FALSE(harness.grab().isNull());
}

} // namespace
} // namespace quorvane::test
