// The dictation layers below the panel: WAV files read defensively, audio brought to the
// recogniser's format, and PocketSphinx recognising a short spoken phrase on this machine.

#include "platform/speech/PcmAudio.h"
#include "platform/speech/PocketSphinxRecognizers.h"
#include "platform/speech/WavFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

namespace quorvane::test {
namespace {

// The build must define QUORVANE_TEST_DATA_DIR as a string literal, because the path is made by
// joining adjacent literals.
const QString wordsWav = QStringLiteral(QUORVANE_TEST_DATA_DIR "/speech/data/dictation-words.wav");

// Builds the 44 header bytes without any samples. Callers append those themselves, so the declared
// length and the bytes really present can be made to differ.
QByteArray wavHeader(quint16 tag, quint16 channels, quint32 rate, quint16 bits, quint32 dataBytes,
                     qint64 riffSize = -1)
{
    QByteArray out("RIFF");
    auto u32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36. riffSize
    // is 64 bits wide so that 0xFFFFFFFF stays positive and is written as given, not taken for the
    // -1 default.
    u32(riffSize < 0 ? 36 + dataBytes : quint32(riffSize));
    out.append("WAVEfmt ");
    u32(16);
    u16(tag);
    u16(channels);
    u32(rate);
    u32(rate * channels * bits / 8);
    u16(quint16(channels * bits / 8));
    u16(bits);
    out.append("data");
    u32(dataBytes);
    return out;
}

TEST(SpeechLayerTest, WavHeadersAreReadOrRefused)
{
    struct Case {
        const char* name;
        QByteArray file;
        bool accepted;
        int rate;
        int channels;
        // Counted in bytes, not in samples: four bytes of 16-bit mono are expected as 4.
        qsizetype samples;
    };
    const QByteArray four(4, '\x01');
    // In the cut case a stereo 16-bit frame takes 4 bytes; 1000 are declared but 6 are present, so
    // one whole frame of 4 bytes is kept. The case cut at 30 bytes ends 10 bytes into the 16-byte
    // format chunk.
    const Case cases[] = {
        {"16-bit mono", wavHeader(1, 1, 8000, 16, 4) + four, true, 8000, 1, 4},
        {"float stereo", wavHeader(3, 2, 48000, 32, 8) + four + four, true, 48000, 2, 8},
        {"data longer than declared file is cut to whole frames", wavHeader(1, 2, 16000, 16, 1000) + QByteArray(6, 0),
         true, 16000, 2, 4},
        {"streamed size left unset", wavHeader(1, 1, 16000, 16, 0xFFFFFFFF, 0xFFFFFFFF) + four, true, 16000, 1, 4},
        {"not RIFF", QByteArray("RIFX") + wavHeader(1, 1, 8000, 16, 4).mid(4), false, 0, 0, 0},
        {"compressed samples", wavHeader(2, 1, 8000, 4, 4) + four, false, 0, 0, 0},
        {"no channels", wavHeader(1, 0, 8000, 16, 4) + four, false, 0, 0, 0},
        {"absurd rate", wavHeader(1, 1, 4000000000u, 16, 4) + four, false, 0, 0, 0},
        {"cut inside the format", wavHeader(1, 1, 8000, 16, 4).left(30), false, 0, 0, 0},
        {"empty", QByteArray(), false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<WavAudio> audio = WavFile::parse(c.file);
        ASSERT_EQ(audio.has_value(), c.accepted);
        if (!audio)
            continue;
        EXPECT_EQ(audio->format.sampleRate, c.rate);
        EXPECT_EQ(audio->format.channels, c.channels);
        EXPECT_EQ(audio->samples.size(), c.samples);
    }
}

// A plain blocking open of a FIFO without a writer waits for one, so a reader that opened it that
// way would hang this test instead of failing it.
TEST(SpeechLayerTest, AWavPathThatIsNoSmallRegularFileIsRefusedWithoutWaiting)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString large = dir.filePath(QStringLiteral("large.wav"));
    // 44 header bytes and 4 of samples make 48, so the limits below are 47 (refused) and 48
    // (accepted): the limit itself is still allowed.
    const QByteArray valid = wavHeader(1, 1, 8000, 16, 4) + QByteArray(4, '\x01');
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(valid);
    file.close();
    struct Case {
        const char* name;
        QString path;
        qint64 limit;
        bool accepted;
    };
    // The FIFO and the folder get a generous limit, so that size cannot be the reason they are
    // refused.
    const Case cases[] = {
        {"a FIFO no one writes to", fifo, 1 << 20, false},
        {"a folder", dir.path(), 1 << 20, false},
        {"a file one byte over the limit", large, valid.size() - 1, false},
        {"the same file at the limit", large, valid.size(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WavFile::read(c.path, c.limit).has_value(), c.accepted);
    }
}

// A tone of `hz` in `format`, `seconds` long.
QByteArray tone(const PcmFormat& format, double hz, double seconds)
{
    QByteArray out;
    const int frames = int(format.sampleRate * seconds);
    for (int i = 0; i < frames; ++i) {
        // Half of full scale leaves headroom, and each channel gets the same value, so averaging
        // the channels to mono keeps the peak at 0.5.
        const double v = 0.5 * std::sin(2 * M_PI * hz * i / format.sampleRate);
        for (int c = 0; c < format.channels; ++c) {
            char b[4];
            if (format.sample == PcmFormat::Sample::s16) {
                qToLittleEndian(qint16(v * 32767), b);
                out.append(b, 2);
            } else {
                const float f = float(v);
                // The float's bits are copied into an integer so that they can be written in
                // little-endian order on any host.
                quint32 bits;
                std::memcpy(&bits, &f, 4);
                qToLittleEndian(bits, b);
                out.append(b, 4);
            }
        }
    }
    return out;
}

// Feeds one second of tone in pieces, as a capture would deliver it. The 333-byte pieces are odd
// while a 16-bit sample takes 2 bytes, so samples are split between calls and the converter has to
// carry the remainder over.
TEST(SpeechLayerTest, AudioReachesTheRecognizerAt16kHzMonoWhateverThePieces)
{
    struct Case {
        PcmFormat format;
        int piece;
    };
    for (const Case& c : {Case{{8000, 1, PcmFormat::Sample::s16}, 1024 * 2},
                          Case{{48000, 2, PcmFormat::Sample::f32}, 1024 * 8},
                          Case{{44100, 1, PcmFormat::Sample::s16}, 333},
                          Case{{16000, 1, PcmFormat::Sample::s16}, 1024 * 2}}) {
        SCOPED_TRACE(c.format.sampleRate);
        const QByteArray input = tone(c.format, 440, 1.0);
        // One converter serves the whole input; a new one for each piece would lose what is
        // carried across the boundaries.
        PcmConverter converter(c.format);
        QByteArray out;
        for (qsizetype at = 0; at < input.size(); at += c.piece)
            out += converter.convert(input.mid(at, c.piece));
        // One second in, one second out (within a sample), and the tone's level kept.
        EXPECT_NEAR(double(out.size() / 2), 16000.0, 2.0);
        double peak = 0;
        for (qsizetype i = 0; i + 1 < out.size(); i += 2)
            peak = std::max(peak, std::abs(double(qFromLittleEndian<qint16>(out.constData() + i))) / 32767.0);
        // The highest sample of the whole output is taken, so both a lost level and an overshoot
        // at a piece boundary would show.
        EXPECT_NEAR(peak, 0.5, 0.02);
    }
}

// What the recogniser's callback has reported so far. The callback may run on another thread, so
// it writes under the mutex and signals the condition variable.
struct Heard {
    std::mutex mutex;
    std::condition_variable changed;
    QStringList partials;
    std::optional<QString> final;
    bool error = false;
};

TEST(SpeechLayerTest, PocketSphinxRecognisesASpokenPhraseOffline)
{
    const std::optional<WavAudio> audio = WavFile::read(wordsWav);
    ASSERT_TRUE(audio);
    PocketSphinxRecognizers recognizers;
    EXPECT_EQ(recognizers.recognizerFor(QLocale(QLocale::German, QLocale::Germany)), nullptr);
    const std::shared_ptr<SpeechRecognizer> recognizer = recognizers.recognizerFor(QLocale(QLocale::English));
    ASSERT_TRUE(recognizer) << "the en-us model is installed by the setup";
    EXPECT_TRUE(recognizer->supportsOnDeviceRecognition());

    // Declared before the request, so it is destroyed after the test's handle to the request; the
    // callback keeps a reference to it.
    Heard heard;
    const std::shared_ptr<SpeechRecognitionRequest> request = recognizer->start([&heard](const SpeechEvent& event) {
        std::lock_guard lock(heard.mutex);
        // The error is tested first because the other branches dereference the result.
        if (event.error)
            heard.error = true;
        else if (event.result->isFinal)
            heard.final = event.result->text;
        else
            heard.partials.append(event.result->text);
        heard.changed.notify_all();
    });
    PcmConverter converter(audio->format);
    const qsizetype piece = 1024 * audio->format.bytesPerFrame();
    for (qsizetype at = 0; at < audio->samples.size(); at += piece)
        request->append(converter.convert(audio->samples.mid(at, piece)));
    // Marks the end of the input; the final result is awaited only after this.
    request->endAudio();
    {
        std::unique_lock lock(heard.mutex);
        // The predicate also catches a final result or an error that came before the wait began.
        // The time limit turns a silent recogniser into a failure.
        ASSERT_TRUE(heard.changed.wait_for(lock, std::chrono::seconds(30), [&] { return heard.final || heard.error; }));
    }
    // The wait ended with a final text or an error, so without an error heard.final is set and can
    // be dereferenced below.
    ASSERT_FALSE(heard.error);
    // Partial results come only when the hypothesis changed.
    for (qsizetype i = 1; i < heard.partials.size(); ++i)
        EXPECT_NE(heard.partials[i], heard.partials[i - 1]);
    // A synthetic voice and the general model: most of the phrase's words, not all, are heard.
    const QStringList spoken = QStringLiteral("please reply to the meeting tomorrow morning").split(u' ');
    const QStringList words = heard.final->split(u' ', Qt::SkipEmptyParts);
    // A set ignores word order and counts a repeated word once. The phrase has seven words, so at
    // least five must be found.
    const QSet<QString> got(words.begin(), words.end());
    int found = 0;
    for (const QString& word : spoken)
        found += got.contains(word) ? 1 : 0;
    EXPECT_GE(found, int(spoken.size()) - 2) << heard.final->toStdString();
}

} // namespace
} // namespace quorvane::test
