/*
 * Checks text lookup by id and the formatting of numbered arguments in the default locale. The
 * fixture installs the translations before each test and puts the old default locale back
 * afterwards, because the default is a process-wide setting.
 */
#include <gtest/gtest.h>

#include "foundation/Localization.h"

using namespace quorvane;

namespace {

class Localization : public ::testing::Test {
protected:
    void SetUp() override
    {
        installTranslations();
        // A default-constructed QLocale is the current default, so this records what TearDown
        // restores.
        m_previous = QLocale();
    }
    void TearDown() override { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

} // namespace

TEST_F(Localization, LooksUpTextsOfEveryEmbeddedTranslation)
{
    // From the foundation library's own resources...
    EXPECT_EQ(tr("common.ok"), QStringLiteral("OK"));
    // ...and from this executable's, a second translation file.
    EXPECT_EQ(tr("test.files_in_folder"), QStringLiteral("%1 files in %2"));
    // A missing text shows as its id.
    EXPECT_EQ(tr("no.such.text"), QStringLiteral("no.such.text"));
    EXPECT_EQ(trFormat("no.such.text", 3), QStringLiteral("no.such.text"));
}

// With the arguments %2 and 100%, chained QString::arg calls would fill the inserted %2 as well
// and give "100% files in 100%".
TEST_F(Localization, FormatsArgumentsInTheCurrentLocale)
{
    const struct {
        QLocale locale;
        QString expected;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("12,345 files in Inbox")},
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("12.345 files in Inbox")},
        {QLocale::c(), QStringLiteral("12345 files in Inbox")},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(trFormat("test.files_in_folder", 12345, QStringLiteral("Inbox")), c.expected)
            << c.locale.name().toStdString();
    }

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(trFormat("test.files_in_folder", -7, "Sent"), QStringLiteral("-7 files in Sent"));
    // The largest unsigned 64-bit value would print as -1 if the argument passed through a signed
    // type.
    EXPECT_EQ(trFormat("test.files_in_folder", quint64(18446744073709551615ull), u"x"),
              QStringLiteral("18,446,744,073,709,551,615 files in x"));
    // Substitution is one pass: a marker inside an argument stays as typed.
    EXPECT_EQ(trFormat("test.files_in_folder", QStringLiteral("%2"), QStringLiteral("100%")),
              QStringLiteral("%2 files in 100%"));
}
