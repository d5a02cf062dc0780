/*
 * Checks the block of style text that the indexer builds for a reply: which calls are refused,
 * which profiles it shows, and which sent mails appear as examples and in what order. The edge
 * cases are pairs of functions, one that fills a fresh fixture and one that asks for blocks and
 * examines them. Two further tests compare whole blocks with stored files, and answers from warm
 * caches with answers given after the caches are cleared. A fixture has to be opened before
 * samples are added, since they are saved through its indexer.
 */
#include "StyleContextFixture.h"

#include "style/StyleTokenizer.h"

#include <QFile>

#include <functional>

namespace quorvane {
namespace {

using test::learnedGeneration;
using test::learnedProfile;
using test::StyleContextFixture;

// Compared word for word with the end of a block, so a change of the wording in the indexer has to
// be made here too.
const QString header = QStringLiteral(
    "STYLE EXAMPLES: earlier emails the user wrote in OTHER conversations. Use them ONLY for tone, cadence, "
    "greeting habits and sentence length. NEVER reuse their content: no sentences, facts, names, places, dates, "
    "plans or topics from them may appear in the reply. NEVER copy a closing or sign-off from them; the user's "
    "signature is appended automatically.");
const QString endMarker = QStringLiteral("--- end of style examples ---");

QString example(int number)
{
    return QStringLiteral("--- style example %1 (tone only, do not reuse its content) ---\n").arg(number);
}

// Cases name only the fields they care about, and the initialisers need them in this order. An
// absent field differs from an empty one: an account without an id is refused even when its name
// is empty.
struct Call {
    std::optional<QString> recipient;
    std::optional<QString> subject;
    std::optional<QString> account;
    std::optional<QString> accountID;
    bool isolation = false;
    std::optional<qint64> words;
    qint64 maxExamples = 3;
};

QString contextOf(const StyleContextFixture& f, const Call& c)
{
    return f.indexer->contextFor(c.recipient, c.subject, c.account, c.accountID, c.isolation, c.words, c.maxExamples);
}

// The position of the example showing `body`, or -1.
qsizetype exampleNumberOf(const QString& context, const QString& body)
{
    // The body has to follow its marker at once, and matching its opening is enough. Numbers above
    // 12 are not looked for.
    for (int n = 1; n <= 12; ++n) {
        if (context.contains(example(n) + body))
            return n;
    }
    return -1;
}

// The id is the word count as text, so an expected order can be read as counts, which therefore
// have to differ. The body stays empty, leaving the stored count as the only length to rank by.
SampleStore::Samples pairsOfWordCounts(const QList<qint64>& counts)
{
    SampleStore::Samples pairs;
    for (qint64 count : counts) {
        StoredSample s;
        s.id = QString::number(count);
        s.wordCount = count;
        pairs.append({s, QString()});
    }
    return pairs;
}

QStringList idsOf(const SampleStore::Samples& pairs)
{
    QStringList ids;
    for (const auto& pair : pairs)
        ids.append(pair.sample.id);
    return ids;
}

const StyleProfileMap workAccount{{QStringLiteral("work"), learnedProfile(4)}};

struct ContextCase {
    const char* name;
    std::function<void(StyleContextFixture&)> arrange;
    std::function<void(StyleContextFixture&)> check;
};

TEST(StyleContext, EdgeCases)
{
    // Holds 9 samples overall, 3 for one recipient and 4 for the account. The differing counts
    // show in the block as `n=`, which tells the profiles apart.
    const auto learned = learnedGeneration(learnedProfile(9), {{QStringLiteral("ann@x.org"), learnedProfile(3)}},
                                           {}, workAccount);
    const QString work = QStringLiteral("work");
    const QString ann = QStringLiteral("ann@x.org");
    const ContextCase cases[] = {
        {"an account id of white space refuses", [&](auto& f) { f.open(learned); },
         [&](auto& f) { EXPECT_EQ(contextOf(f, {.accountID = QStringLiteral(" \n\t")}), QString()); }},
        {"an account named without an id refuses", [&](auto& f) { f.open(learned); },
         [&](auto& f) {
             // An empty name still counts as a named account, unlike an absent one, which selects
             // the global scope.
             EXPECT_EQ(contextOf(f, {.account = QString()}), QString());
             EXPECT_EQ(contextOf(f, {.recipient = ann, .account = QStringLiteral("Work")}), QString());
         }},
        {"isolation required without an id refuses", [&](auto& f) { f.open(learned); },
         [&](auto& f) { EXPECT_EQ(contextOf(f, {.isolation = true}), QString()); }},
        {"global scope with nothing learned gives the empty global block", [&](auto& f) { f.open(); },
         [&](auto& f) {
             EXPECT_EQ(contextOf(f, {.recipient = ann, .subject = QStringLiteral("Budget plans")}),
                       StyleProfile().promptDescription(QStringLiteral("global")));
         }},
        {"account scope with nothing gives nothing, not the global profile",
         [&](auto& f) {
             // The store holds a mail to the same recipient and there is a global profile of 9
             // samples, yet neither may show through: the mail belongs to `home` and the call is
             // for `work`.
             f.open(learnedGeneration(learnedProfile(9), {}, {}, {}));
             f.add(QStringLiteral("<o@x>"), ann, QStringLiteral("plans"), QStringLiteral("Other account."),
                   QStringLiteral("2024-01-01"), QStringLiteral("home"));
         },
         [&](auto& f) { EXPECT_EQ(contextOf(f, {.recipient = ann, .accountID = work}), QString()); }},
        {"the account key is trimmed and lower-cased, the label is the trimmed name",
         [&](auto& f) { f.open(learned); },
         [&](auto& f) {
             EXPECT_EQ(contextOf(f, {.account = QStringLiteral("  Work Mail \n"), .accountID = QStringLiteral(" WORK ")}),
                       learnedProfile(4).promptDescription(QStringLiteral("account Work Mail")));
             // A name of white space alone falls back to the id as the label.
             EXPECT_EQ(contextOf(f, {.account = QStringLiteral(" "), .accountID = work}),
                       learnedProfile(4).promptDescription(QStringLiteral("account work")));
         }},
        {"a recipient profile needs two samples of the account",
         [&](auto& f) {
             f.open(learned);
             f.add(QStringLiteral("<1@x>"), ann, QStringLiteral("misc"), QStringLiteral("First note."),
                   QStringLiteral("2024-01-01"));
             f.add(QStringLiteral("<2@x>"), ann, QStringLiteral("misc"), QStringLiteral("Other account."),
                   QStringLiteral("2024-01-02"), QStringLiteral("home"));
         },
         [&](auto& f) {
             // One of the two stored mails to this recipient belongs to `home`, which leaves one
             // for `work`. The recipient profile of 3 samples in the stored generation is not used
             // in its place.
             EXPECT_FALSE(contextOf(f, {.recipient = QStringLiteral("Ann@X.org"), .accountID = work})
                              .contains(QStringLiteral("(recipient ")));
             f.add(QStringLiteral("<3@x>"), ann, QStringLiteral("misc"), QStringLiteral("Second note."),
                   QStringLiteral("2024-01-03"));
             EXPECT_TRUE(contextOf(f, {.recipient = QStringLiteral("Ann@X.org"), .accountID = work})
                             .contains(QStringLiteral("Style profile (recipient ann@x.org, n=2)")));
         }},
        {"a global recipient profile needs two samples",
         [&](auto& f) {
             f.open(learnedGeneration(learnedProfile(9),
                                      {{ann, learnedProfile(1)}, {QStringLiteral("bob@x.org"), learnedProfile(2)}},
                                      {}, {}));
         },
         [&](auto& f) {
             // No mail is stored here, so in global scope the count comes from the learned profile
             // itself: 1 is too few, 2 is enough.
             EXPECT_FALSE(contextOf(f, {.recipient = ann}).contains(QStringLiteral("(recipient ")));
             EXPECT_TRUE(contextOf(f, {.recipient = QStringLiteral("BOB@x.org")})
                             .contains(QStringLiteral("Style profile (recipient bob@x.org, n=2)")));
         }},
        {"a sample found by recipient and topic is shown once, at its first place",
         [&](auto& f) {
             f.open(learned);
             f.add(QStringLiteral("<a@x>"), ann, QStringLiteral("budget"), QStringLiteral("Body A."),
                   QStringLiteral("2024-01-02"));
             f.add(QStringLiteral("<b@x>"), QStringLiteral("bob@x.org"), QStringLiteral("budget"),
                   QStringLiteral("Body B."), QStringLiteral("2024-01-03"));
         },
         [&](auto& f) {
             // The first mail matches by recipient and topic, the second by topic only. The
             // recipient match comes first although the other mail is newer, and the third place
             // stays empty rather than showing the first mail again.
             const QString c = contextOf(f, {.recipient = ann, .subject = QStringLiteral("Re: Budget"), .accountID = work});
             EXPECT_EQ(exampleNumberOf(c, QStringLiteral("Body A.")), 1) << c.toStdString();
             EXPECT_EQ(exampleNumberOf(c, QStringLiteral("Body B.")), 2);
             EXPECT_EQ(c.count(QStringLiteral("Body A.")), 1);
             EXPECT_FALSE(c.contains(example(3)));
         }},
        {"an excluded exemplar is dropped, a pinned one comes first",
         [&](auto& f) {
             f.open(learned);
             const QString a = f.add(QStringLiteral("<a@x>"), ann, QStringLiteral("misc"), QStringLiteral("Body A."),
                                     QStringLiteral("2024-01-03"));
             const QString b = f.add(QStringLiteral("<b@x>"), QStringLiteral("bob@x.org"), QStringLiteral("misc"),
                                     QStringLiteral("Body B."), QStringLiteral("2024-01-01"));
             const QString c = f.add(QStringLiteral("<c@x>"), ann, QStringLiteral("misc"), QStringLiteral("Body C."),
                                     QStringLiteral("2024-01-02"));
             // One id is both pinned and excluded, and the exclusion wins. The other pinned mail
             // is the oldest and went to another recipient, so only the pin can bring it to the
             // top.
             f.setPreferences(QStringLiteral("work"), [=](VoiceAccountPreferences& p) {
                 p.exemplarSampleIDs = {c, b};
                 p.excludedSampleIDs = {c};
             });
         },
         [&](auto& f) {
             const QString c = contextOf(f, {.recipient = ann, .accountID = work});
             EXPECT_EQ(exampleNumberOf(c, QStringLiteral("Body B.")), 1) << c.toStdString();
             EXPECT_EQ(exampleNumberOf(c, QStringLiteral("Body A.")), 2);
             EXPECT_FALSE(c.contains(QStringLiteral("Body C.")));
             EXPECT_TRUE(c.contains(QStringLiteral("account work, exclusions applied")));
             // The voice instructions close the block.
             EXPECT_TRUE(c.endsWith(*f.prefs.preferences(work).promptInstructions()));
         }},
        {"maxExamples 0 keeps the header and the end marker together",
         [&](auto& f) {
             f.open();
             f.add(QStringLiteral("<a@x>"), ann, QStringLiteral("misc"), QStringLiteral("Body A."),
                   QStringLiteral("2024-01-03"));
         },
         [&](auto& f) {
             // With no examples allowed, the header and the marker stand a blank line apart, and a
             // negative limit gives the same ending as 0.
             EXPECT_TRUE(contextOf(f, {.maxExamples = 0}).endsWith(header + QStringLiteral("\n\n") + endMarker));
             EXPECT_TRUE(contextOf(f, {.maxExamples = -3}).endsWith(header + QStringLiteral("\n\n") + endMarker));
         }},
        {"a long body is cut to 900 characters after its quotes are stripped",
         [&](auto& f) {
             f.open();
             // If the cut came before the stripping, the first quoted line and its break would use
             // up 15 of the 900 characters, and only 885 of these would be left.
             const QString own = QString(2000, u'w');
             f.add(QStringLiteral("<a@x>"), ann, QStringLiteral("misc"),
                   QStringLiteral("> quoted first\n") + own + QStringLiteral("\n> quoted last"),
                   QStringLiteral("2024-01-03"));
         },
         [&](auto& f) {
             EXPECT_TRUE(contextOf(f, {})
                             .endsWith(example(1) + QString(900, u'w') + QStringLiteral("\n\n") + endMarker));
         }},
        {"word counts below 5 rank as 5; an absent or non-positive target keeps the order",
         [&](auto&) {},
         [&](auto&) {
             const auto pairs = pairsOfWordCounts({40, 3, 5, 12, 1});
             // Targets 1, 4 and 5 all rank as 5, and so do the counts 3, 5 and 1. Those three tie
             // and keep their input order, 12 follows, and the limit of 4 drops 40.
             for (qint64 target : {1, 4, 5})
                 EXPECT_EQ(idsOf(StyleIndexer::lengthRegisterRank(pairs, target, 4)),
                           (QStringList{"3", "5", "1", "12"}));
             EXPECT_EQ(idsOf(StyleIndexer::lengthRegisterRank(pairs, 40, 2)), (QStringList{"40", "12"}));
             EXPECT_EQ(idsOf(StyleIndexer::lengthRegisterRank(pairs, 0, 3)), (QStringList{"40", "3", "5"}));
             EXPECT_EQ(idsOf(StyleIndexer::lengthRegisterRank(pairs, std::nullopt, 9)),
                       (QStringList{"40", "3", "5", "12", "1"}));
             EXPECT_TRUE(StyleIndexer::lengthRegisterRank(pairs, 5, -1).isEmpty());
         }},
        {"topic keys", [&](auto&) {},
         [&](auto&) {
             // The words of a key are lower-cased, reduced and sorted: `Moved the dinner` gives
             // `dinner` and `move`. Of the sorted `budget`, `meeting`, `note` and `quarterly`, the
             // key holds the first three. A second `Fwd:` stays as a word, while a second `re:`
             // leaves nothing.
             const std::pair<const char*, const char*> topics[] = {
                 {"Re: Quarterly budget meeting notes", "budget-meeting-note"},
                 {"Fwd: Fwd: Budget", "budget-fwd"}, {"RE:  re: Budget", "budget"},
                 {"fwd:Invoices", "invoice"},
                 {"Fw: Moved the dinner", "dinner-move"},
                 {"On it", ""},
                 {"", ""},
             };
             for (const auto& [subject, topic] : topics)
                 EXPECT_EQ(StyleIndexer::subjectTopic(QString::fromUtf8(subject)), QString::fromUtf8(topic)) << subject;
         }},
        {"a subject without a topic gives no topic block and no topic examples",
         [&](auto& f) {
             // A profile under the empty topic and two mails without a topic are planted, so a
             // lookup with the empty key that `On it` yields would find something.
             f.open(learnedGeneration(learnedProfile(9), {}, {{QString(), learnedProfile(5)}}, {}));
             f.add(QStringLiteral("<a@x>"), ann, QString(), QStringLiteral("Empty topic."), QStringLiteral("2024-01-03"));
             f.add(QStringLiteral("<b@x>"), ann, QString(), QStringLiteral("Empty topic too."),
                   QStringLiteral("2024-01-04"), QStringLiteral("home"));
         },
         [&](auto& f) {
             const QString c = contextOf(f, {.subject = QStringLiteral("On it"), .maxExamples = 1});
             EXPECT_FALSE(c.contains(QStringLiteral("(topic ")));
             // Only the recent-samples fallback, cut to one example.
             EXPECT_EQ(exampleNumberOf(c, QStringLiteral("Empty topic too.")), 1) << c.toStdString();
             EXPECT_FALSE(c.contains(example(2)));
         }},
        {"one more exclusion rebuilds the cached account profile",
         [&](auto& f) {
             f.open(learned);
             for (int i = 0; i < 3; ++i)
                 f.add(QStringLiteral("<%1@x>").arg(i), ann, QStringLiteral("misc"),
                       QStringLiteral("Note number %1 here.").arg(i), QStringLiteral("2024-01-0%1").arg(i + 1));
             f.setPreferences(QStringLiteral("work"),
                              [](VoiceAccountPreferences& p) { p.excludedSampleIDs = {SampleStore::hash("<0@x>")}; });
         },
         [&](auto& f) {
             // The stored account profile says 4 samples; with an exclusion the profile is built
             // from the saved mails instead, 3 less 1.
             EXPECT_TRUE(contextOf(f, {.accountID = work}).contains(QStringLiteral("exclusions applied, n=2)")));
             f.setPreferences(QStringLiteral("work"), [](VoiceAccountPreferences& p) {
                 p.excludedSampleIDs.append(SampleStore::hash("<1@x>"));
             });
             // The earlier read filled the cache, so a profile kept from it would still say `n=2`
             // here.
             EXPECT_TRUE(contextOf(f, {.accountID = work}).contains(QStringLiteral("exclusions applied, n=1)")));
             // A store change alone also rebuilds it.
             f.add(QStringLiteral("<9@x>"), ann, QStringLiteral("misc"), QStringLiteral("Late note."),
                   QStringLiteral("2024-02-01"));
             EXPECT_TRUE(contextOf(f, {.accountID = work}).contains(QStringLiteral("exclusions applied, n=2)")));
         }},
        {"blocked voice reads refuse everything",
         [&](auto& f) {
             // The damaged file is put in place before the indexer opens. The global call then
             // gives nothing at all, unlike an empty store, which still gives the empty global
             // block.
             test::writeBytes(f.data() + QStringLiteral("/samples/style-generation/meta.json"), "{");
             f.open();
         },
         [&](auto& f) {
             EXPECT_EQ(contextOf(f, {}), QString());
             EXPECT_EQ(contextOf(f, {.accountID = work}), QString());
         }},
    };
    for (const ContextCase& c : cases) {
        SCOPED_TRACE(c.name);
        StyleContextFixture f;
        c.arrange(f);
        c.check(f);
    }
}

// The whole block over a small store, byte for byte.
TEST(StyleContext, GoldenBlocks)
{
    StyleContextFixture f;
    // Each scope gets its own sample count, length and formality, so a profile taken from the
    // wrong scope changes the text.
    f.open(learnedGeneration(learnedProfile(6, 80, 0.7),
                             {{QStringLiteral("ann@x.org"), learnedProfile(2, 40, 0.2)}},
                             {{QStringLiteral("budget-review"), learnedProfile(3, 120, 0.65)}},
                             {{QStringLiteral("work"), learnedProfile(4, 70, 0.4)}}));
    const QString ann = QStringLiteral("ann@x.org");
    const QString topic = QStringLiteral("budget-review");
    f.add(QStringLiteral("<1@x>"), ann, topic,
          QStringLiteral("Hi Ann,\n\nThe budget review moved to Monday. Could you bring the numbers?\n\nBest,\nSam"),
          QStringLiteral("2024-03-01"));
    f.add(QStringLiteral("<2@x>"), ann, QStringLiteral("lunch"),
          QStringLiteral("Hi Ann,\n\nLunch on Friday works for me!\n\nOn Tue, Ann wrote:\n> lunch?"),
          QStringLiteral("2024-03-02"));
    f.add(QStringLiteral("<3@x>"), QStringLiteral("cfo@x.org"), topic,
          QStringLiteral("Dear Maria,\n\nPlease find the reviewed budget attached. The totals match the plan.\n\n"
                         "Kind regards,\nSam"),
          QStringLiteral("2024-03-03"));
    // It fits the topic and is newer than the three mails before it, so it could enter the account
    // block if the exclusion were ignored.
    const QString excluded =
        f.add(QStringLiteral("<4@x>"), QStringLiteral("cfo@x.org"), topic,
              QStringLiteral("Short aside for the CFO, excluded from the work voice."), QStringLiteral("2024-03-04"));
    // This mail fits both recipient and topic and is the newest, but it belongs to `home`, so it
    // could show up in the account block if the account were not checked.
    f.add(QStringLiteral("<5@x>"), ann, topic, QStringLiteral("Home account note about the budget."),
          QStringLiteral("2024-03-05"), QStringLiteral("home"));
    f.setPreferences(QStringLiteral("work"), [&](VoiceAccountPreferences& p) {
        p.preferredGreeting = QStringLiteral("Hello");
        p.brevity = 1;
        p.excludedSampleIDs = {excluded};
    });

    // A missing file is reported here and gives an empty text, so the comparison fails as well. A
    // fatal assertion cannot be used at this point, because the lambda returns a value.
    const auto golden = [](const char* name) {
        QFile file(QStringLiteral(QUORVANE_TEST_DATA_DIR "/data/") + QLatin1String(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return QString::fromUtf8(file.readAll());
    };
    const QString account = f.indexer->contextFor(ann, QStringLiteral("RE: Budget review"), QStringLiteral("Work"),
                                                  QStringLiteral("work"), true, 30, 5);
    const QString global = f.indexer->contextFor(ann, QStringLiteral("RE: Budget review"), std::nullopt, std::nullopt,
                                                 false, 30, 5);
    // When the variable is set, with whatever value, the files are written from the current output
    // first, and the checks below read back that same text. Each file is closed at the end of its
    // turn in the loop, so it is complete before it is read.
    if (qEnvironmentVariableIsSet("QUORVANE_WRITE_GOLDEN")) {
        for (const auto& [name, text] : {std::pair{"style_context_account.golden.txt", account},
                                         std::pair{"style_context_global.golden.txt", global}}) {
            QFile out(QStringLiteral(QUORVANE_TEST_DATA_DIR "/data/") + QLatin1String(name));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(text.toUtf8());
        }
    }
    EXPECT_EQ(account, golden("style_context_account.golden.txt"));
    EXPECT_EQ(global, golden("style_context_global.golden.txt"));
}

// The per-message profile cache must not change a single answer while the store, the
// exclusions and the pins change under it.
TEST(StyleContext, CachedAnswersEqualUncachedOnes)
{
    StyleContextFixture f;
    f.open(learnedGeneration(learnedProfile(9), {}, {}, {{QStringLiteral("work"), learnedProfile(8)}}));
    const QString ann = QStringLiteral("ann@x.org");
    const QString topic = StyleIndexer::subjectTopic(QStringLiteral("Budget review"));
    const auto call = [&] {
        return f.indexer->contextFor(ann, QStringLiteral("Budget review"), QStringLiteral("Work"),
                                     QStringLiteral("work"), true, 20, 3);
    };
    // Clearing and then calling fills the caches again, so the change made by the next step meets
    // profiles cached from the state before it.
    const auto uncached = [&] {
        f.indexer->clearDerivedProfileCaches();
        return call();
    };
    QStringList ids;
    // Mails 0, 3, 6 and 9 go to another recipient, and the odd ones carry the topic. Steps 3, 7
    // and 11 save mails 1, 5 and 9 again; steps 4 and 9 exclude mails 3 and 8 and pin mail 0.
    for (int step = 0; step < 12; ++step) {
        SCOPED_TRACE(step);
        const QString body = QStringLiteral("Hi Ann,\n\nStep %1: sure, that works. Thanks!\n\nBest,\nSam").arg(step);
        ids.append(f.add(QStringLiteral("<%1@x>").arg(step), step % 3 ? ann : QStringLiteral("bob@x.org"),
                         step % 2 ? topic : QStringLiteral("misc"), body + QString(step, u'!'),
                         QStringLiteral("2024-01-%1").arg(step + 10)));
        // The sample id is the hash of the message id, so this mail keeps its id while its body
        // changes; a cache keyed by the id alone would miss the change.
        if (step % 4 == 3) {
            // The same message saved again with another body.
            f.add(QStringLiteral("<%1@x>").arg(step - 2), ann, topic, QStringLiteral("Rewritten body, step %1.").arg(step),
                  QStringLiteral("2024-01-%1").arg(step + 10));
        }
        if (step % 5 == 4) {
            f.setPreferences(QStringLiteral("work"), [&](VoiceAccountPreferences& p) {
                p.excludedSampleIDs.append(ids[step - 1]);
                p.exemplarSampleIDs = {ids[0]};
            });
        }
        // First comes the answer with the caches left by the step before, then a repeat from the
        // caches it filled, then one built from scratch; all three must agree.
        const QString warm = call();
        EXPECT_EQ(call(), warm);
        EXPECT_EQ(uncached(), warm);
    }
}

} // namespace
} // namespace quorvane
