/*
 * Turns raw sample bytes into the recogniser's format in one pass. convert() joins the bytes left
 * from the last call to the new ones, has frameAt() mix each whole frame down to one float, and
 * interpolates between neighbouring frames. The previous frame and the output position carry over,
 * so one converter serves one stream and its pieces must come in order.
 */
#include "platform/speech/PcmAudio.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvane {

int PcmFormat::bytesPerSample() const
{
    switch (sample) {
    case Sample::u8: return 1;
    case Sample::s16: return 2;
    case Sample::s32:
    case Sample::f32: return 4;
    }
    return 0;
}

bool PcmFormat::isValid() const
{
    return sampleRate >= 1000 && sampleRate <= 384000 && channels >= 1 && channels <= 32;
}

PcmFormat recognizerFormat() { return PcmFormat{recognizerSampleRate, 1, PcmFormat::Sample::s16}; }

PcmConverter::PcmConverter(PcmFormat from)
    : m_from(from)
{
}

float PcmConverter::frameAt(const char* frame) const
{
    float sum = 0.0f;
    for (int c = 0; c < m_from.channels; ++c) {
        const char* p = frame + c * m_from.bytesPerSample();
        switch (m_from.sample) {
        // Unsigned bytes are centred on 128: 0 gives -1, 128 gives 0 and 255 gives about 0.99.
        case PcmFormat::Sample::u8: sum += (float(uint8_t(*p)) - 128.0f) / 128.0f; break;
        case PcmFormat::Sample::s16: sum += float(qFromLittleEndian<qint16>(p)) / 32768.0f; break;
        case PcmFormat::Sample::s32: sum += float(qFromLittleEndian<qint32>(p)) / 2147483648.0f; break;
        case PcmFormat::Sample::f32: {
            const quint32 bits = qFromLittleEndian<quint32>(p);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            // Non-finite samples from a broken source are silence, not noise.
            sum += std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
            break;
        }
        }
    }
    return sum / float(m_from.channels);
}

QByteArray PcmConverter::convert(const char* data, qsizetype bytes)
{
    QByteArray out;
    if (!m_from.isValid() || bytes <= 0)
        return out;
    QByteArray input = m_rest;
    input.append(data, bytes);
    const int frameBytes = m_from.bytesPerFrame();
    const qsizetype frames = input.size() / frameBytes;
    // With 4-byte frames, 10 bytes make two frames and keep 2 bytes for the next call.
    m_rest = input.mid(frames * frameBytes);

    const double step = double(m_from.sampleRate) / double(recognizerSampleRate);
    out.reserve(qsizetype(double(frames) / step + 2) * 2);
    auto put = [&out](float value) {
        const auto sample = qint16(std::lrint(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
        char bytes2[2];
        qToLittleEndian(sample, bytes2);
        out.append(bytes2, 2);
    };
    // At 48 kHz step is 3: the first frame is put out and the position goes 3, 2, 1, so frame 3 is
    // the next one out. At 8 kHz step is 0.5, and each later frame yields two samples, one halfway
    // and one on the frame itself.
    for (qsizetype i = 0; i < frames; ++i) {
        const float current = frameAt(input.constData() + i * frameBytes);
        if (!m_havePrevious) {
            m_previous = current;
            m_havePrevious = true;
            m_position = 0.0;
            put(current);
            m_position += step;
            continue;
        }
        // Output samples that fall between the previous input sample and this one.
        while (m_position <= 1.0) {
            put(m_previous + float(m_position) * (current - m_previous));
            m_position += step;
        }
        m_position -= 1.0;
        m_previous = current;
    }
    return out;
}

} // namespace quorvane
