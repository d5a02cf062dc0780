// Dictation end to end on this machine: a spoken WAV file played at real-time pace through
// the audio path into PocketSphinx, with the real timer thread.

#include "AsyncSupport.h"
#include "DictationSupport.h"
#include "TempDir.h"
#include "panel/DictationTimers.h"
#include "panel/VoiceInputManager.h"
#include "platform/speech/PocketSphinxRecognizers.h"
#include "platform/speech/WavFileAudioInput.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QtEndian>

namespace quorvane::test {
namespace {

const QString wordsWav = QStringLiteral(QUORVANE_SOURCE_DIR "/tests/platform/speech/data/dictation-words.wav");

struct RealDictation {
    std::shared_ptr<WavFileAudioInput> audio;
    VoiceInputManager manager;
    explicit RealDictation(const QString& wav)
        : audio(std::make_shared<WavFileAudioInput>(wav))
        , manager(VoiceInputEnvironment{audio, std::make_shared<PocketSphinxRecognizers>(),
                                        std::make_shared<ThreadDictationTimers>(), nullptr,
                                        [] { return QLocale(QLocale::English, QLocale::UnitedStates); }})
    {
    }
};

QString silenceWav(const TempDir& dir)
{
    QByteArray file("RIFF");
    auto u32 = [&file](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        file.append(b, 4);
    };
    auto u16 = [&file](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        file.append(b, 2);
    };
    const quint32 bytes = 16000 * 2 * 2;
    u32(36 + bytes);
    file.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    file.append("data");
    u32(bytes);
    file.append(QByteArray(int(bytes), '\0'));
    const QString path = dir.file(QStringLiteral("silence.wav"));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
    return path;
}

TEST(DictationRealPathTest, SpokenWordsComeBackAfterThePause)
{
    RealDictation d(wordsWav);
    QElapsedTimer took;
    took.start();
    // On a busy machine the recogniser may decode at a fraction of real time: the pause is
    // heard in the audio it decoded, so the words all come back, only later.
    Listening listening(d.manager, 90);
    ASSERT_TRUE(listening.wait(std::chrono::seconds(90)));
    // The file plays at the pace it was spoken (2.8 s), then the pause ends the utterance.
    EXPECT_GE(took.elapsed(), 2700);
    EXPECT_LT(took.elapsed(), 80000) << "the limit ended it, not the pause";
    const QString text = listening.result();
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    const QSet<QString> heard(words.begin(), words.end());
    const QStringList spoken = QStringLiteral("please reply to the meeting tomorrow morning").split(u' ');
    int found = 0;
    for (const QString& word : spoken)
        found += heard.contains(word) ? 1 : 0;
    // A synthetic voice and the general model: all but two words at least.
    EXPECT_GE(found, int(spoken.size()) - 2) << text.toStdString();
    EXPECT_EQ(text, text.trimmed());
}

TEST(DictationRealPathTest, SilenceEndsAtTheMaximumWithNothing)
{
    TempDir dir;
    RealDictation d(silenceWav(dir));
    Listening listening(d.manager, 1);
    ASSERT_TRUE(listening.wait());
    EXPECT_EQ(listening.result(), QString());
}

TEST(DictationRealPathTest, ALanguageWithoutARecognizerIsRefused)
{
    RealDictation d(wordsWav);
    Listening listening(d.manager, 5, QLocale(QLocale::French, QLocale::France));
    ASSERT_TRUE(listening.wait());
    EXPECT_EQ(listening.result(), QStringLiteral("error:recognizerUnavailable"));
}

TEST(DictationRealPathTest, ShutdownWhileDictatingEndsEverythingAtOnce)
{
    RealDictation d(wordsWav);
    Listening listening(d.manager, 20);
    ASSERT_TRUE(d.manager.isRunning());
    // Let audio and recognition get going.
    testing::spinUntil([] { return false; }, std::chrono::milliseconds(500));
    QElapsedTimer took;
    took.start();
    d.manager.shutdown(std::chrono::milliseconds(2000));
    EXPECT_LT(took.elapsed(), 1000) << "the quit is not held up";
    EXPECT_FALSE(d.manager.isRunning());
    ASSERT_TRUE(listening.wait());
    EXPECT_EQ(listening.result(), QStringLiteral("error:cancelled"));
}

} // namespace
} // namespace quorvane::test
