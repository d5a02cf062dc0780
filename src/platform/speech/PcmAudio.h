#pragma once

// Audio as the recogniser takes it: 16 kHz, one channel, signed 16-bit little-endian
// samples. Microphones and files come in other shapes; `PcmConverter` brings them to it.

#include <QByteArray>

#include <cstdint>

namespace quorvane {

struct PcmFormat {
    enum class Sample { u8, s16, s32, f32 };
    int sampleRate = 16000;
    int channels = 1;
    Sample sample = Sample::s16;

    int bytesPerSample() const;
    int bytesPerFrame() const { return bytesPerSample() * channels; }
    bool isValid() const;
    bool operator==(const PcmFormat&) const = default;
};

// The recogniser's format.
inline constexpr int recognizerSampleRate = 16000;
PcmFormat recognizerFormat();

// Converts pieces of one stream: channels are averaged, samples resampled linearly, and the
// position between pieces is kept, so that piece boundaries leave no clicks or gaps. A
// trailing partial frame is kept for the next piece.
class PcmConverter {
public:
    explicit PcmConverter(PcmFormat from);

    QByteArray convert(const char* data, qsizetype bytes);
    QByteArray convert(const QByteArray& data) { return convert(data.constData(), data.size()); }

private:
    float frameAt(const char* frame) const;

    PcmFormat m_from;
    QByteArray m_rest;
    // Resampling: the previous input sample and the position of the next output sample, in
    // input samples measured from that previous one.
    float m_previous = 0.0f;
    bool m_havePrevious = false;
    double m_position = 0.0;
};

} // namespace quorvane
