// Word classes and lemmas for subject-line topic keys.
#include "platform/text/WordClassTagger.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <thread>
#include <vector>

using namespace quorvane;
using WordClass = WordClassTagger::WordClass;

namespace {

struct Case {
    const char* word;
    WordClass wordClass;
    const char* lemma;
};

// The lemma of a known word is in lower case, as Budget shows, while an unknown word keeps its
// capitals, as Fwd shows. The rows also serve the thread and process cases through caseWords, so a
// new row is checked there too.
const Case cases[] = {
    // "Budget meeting notes"
    {"Budget", WordClass::noun, "budget"},
    {"meeting", WordClass::noun, "meeting"},
    {"notes", WordClass::noun, "note"},
    // Inflections through the detachment rules and the exception lists.
    {"moved", WordClass::verb, "move"},
    {"rescheduling", WordClass::verb, "reschedule"},
    {"invoices", WordClass::noun, "invoice"},
    {"boxes", WordClass::noun, "box"},
    {"children", WordClass::noun, "child"},
    {"went", WordClass::verb, "go"},
    {"urgent", WordClass::adjective, "urgent"},
    {"happier", WordClass::adjective, "happy"},
    {"cheaper", WordClass::adjective, "cheap"},
    // The noun reading comes before the verb's.
    {"reviews", WordClass::noun, "review"},
    // Function words, numbers and adverb-only words have no class.
    {"the", WordClass::none, ""},
    {"and", WordClass::none, ""},
    {"for", WordClass::none, ""},
    {"will", WordClass::none, ""},
    {"The", WordClass::none, ""},
    {"don\u2019t", WordClass::none, ""},
    {"2025", WordClass::none, ""},
    {"3.5", WordClass::none, ""},
    {"quickly", WordClass::none, ""},
    {"nicht", WordClass::none, ""},
    {"ikke", WordClass::none, ""},
    {"の", WordClass::none, ""},
    {"的", WordClass::none, ""},
    // Words WordNet does not know are nouns as written.
    {"Fwd", WordClass::noun, "Fwd"},
    {"møtereferat", WordClass::noun, "møtereferat"},
    {"Besprechung", WordClass::noun, "Besprechung"},
    {"会議", WordClass::noun, "会議"},
    // A function word of any of the languages has no class, even where English has the word.
    {"die", WordClass::none, ""},
    {"door", WordClass::none, ""},
};

const char* className(WordClass c)
{
    switch (c) {
    case WordClass::none:
        return "none";
    case WordClass::noun:
        return "noun";
    case WordClass::verb:
        return "verb";
    case WordClass::adjective:
        return "adjective";
    }
    // With no default above, a compiler can warn about a class missing from the switch; this
    // return serves only a value outside the enum's names.
    return "?";
}

QStringList caseWords()
{
    QStringList words;
    for (const Case& c : cases)
        words.append(QString::fromUtf8(c.word));
    return words;
}

// One line per word: class and lemma, as the child process prints them.
QByteArray describe(const QList<WordClassTagger::Tag>& tags)
{
    // A word without a class gives "none", a tab and nothing more before the newline, so each word
    // still has its line and answers compare word for word.
    QByteArray out;
    for (const WordClassTagger::Tag& t : tags)
        out += QByteArray(className(t.wordClass)) + '\t' + t.lemma.toUtf8() + '\n';
    return out;
}

TEST(WordClassTaggerTest, classesAndLemmas)
{
    for (const Case& c : cases) {
        const WordClassTagger::Tag tag = WordClassTagger::tag(QString::fromUtf8(c.word));
        EXPECT_STREQ(className(tag.wordClass), className(c.wordClass)) << c.word;
        EXPECT_EQ(tag.lemma, QString::fromUtf8(c.lemma)) << c.word;
    }
    // tagWords answers for each word, those of class none included, so results can be matched by
    // position.
    EXPECT_EQ(WordClassTagger::tagWords(caseWords()).size(), qsizetype(std::size(cases)));
}

TEST(WordClassTaggerTest, aSubjectIsDividedIntoWordsBeforeTagging)
{
    using Tag = WordClassTagger::Tag;
    const QList<Tag> expected = {{WordClass::noun, QStringLiteral("budget")},
                                 {WordClass::noun, QStringLiteral("meeting")},
                                 {WordClass::noun, QStringLiteral("note")},
                                 {WordClass::none, {}}};
    // Brackets and the exclamation mark yield no tag, but the number does, with class none and no
    // lemma: four tags in all.
    EXPECT_EQ(WordClassTagger::tagText(u"Budget meeting notes (2025)!"), expected);
}

TEST(WordClassTaggerTest, packedTableIsCompiledIn)
{
    // Far below WordNet's index files (6 MB) yet holding all their single words.
    EXPECT_GT(WordClassTagger::packedTableBytes(), 300u * 1024);
    EXPECT_LT(WordClassTagger::packedTableBytes(), 1024u * 1024);
}

TEST(WordClassTaggerTest, warmUpOffTheMainThreadWhileTagging)
{
    const QByteArray expected = describe(WordClassTagger::tagWords(caseWords()));
    std::vector<std::thread> threads;
    // The four elements exist before a thread starts and each thread writes only its own, so no
    // lock is needed and no element moves.
    std::vector<QByteArray> answers(4);
    threads.emplace_back([] { WordClassTagger::warmUp(); });
    for (std::size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&answers, i] { answers[i] = describe(WordClassTagger::tagWords(caseWords())); });
    for (std::thread& t : threads)
        t.join();
    for (const QByteArray& answer : answers)
        EXPECT_EQ(answer, expected);
}

// Prints the answers for the second-process case; skipped unless that case started it.
TEST(WordClassTaggerTest, childPrintsAnswers)
{
    if (!qEnvironmentVariableIsSet("QUORVANE_TAGGER_CHILD")) {
        GTEST_SKIP() << "runs only as the second process of sameAnswersInASecondProcess";
    }
    // The marks let the parent cut the answers out of what the test framework prints to the same
    // stream.
    QByteArray out = "<<" + describe(WordClassTagger::tagWords(caseWords())) + ">>";
    fwrite(out.constData(), 1, size_t(out.size()), stdout);
    fflush(stdout);
}

TEST(WordClassTaggerTest, sameAnswersInASecondProcess)
{
    // A second process starts afresh, with its own random hash seed from Qt, so an answer that
    // hangs on the order of a hash can show up as a difference.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVANE_TAGGER_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // The filter keeps the child from running this case again and starting children of its own. It
    // holds the test's name as text, so a rename has to be made here too; otherwise the marks are
    // missing and the check of from fails.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=WordClassTaggerTest.childPrintsAnswers")});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitCode(), 0);
    const QByteArray output = child.readAllStandardOutput();
    const qsizetype from = output.indexOf("<<");
    const qsizetype to = output.indexOf(">>", from);
    ASSERT_GE(from, 0);
    ASSERT_GT(to, from);
    // Both marks are two bytes long: with from at 10 and to at 50, the answers are the 38 bytes
    // from 12 on.
    EXPECT_EQ(output.mid(from + 2, to - from - 2), describe(WordClassTagger::tagWords(caseWords())));
}

} // namespace
