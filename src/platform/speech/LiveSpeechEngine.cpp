#include "platform/speech/LiveSpeechEngine.h"

#include "platform/speech/SpeechEndpoint.h"
#include "platform/speech/SpeechRecognizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr float kTargetPeak = 0.9f;
constexpr float kMaxGain = 10.0f; // +20 dB at most, so room noise stays noise

} // namespace

LiveSpeechEngine::LiveSpeechEngine(const QString& modelFolder)
    : m_folder(modelFolder)
    , m_recognizer(std::make_unique<SpeechRecognizer>(SpeechRecognizer::ModelFolder { modelFolder },
          [this](const SpeechRecognizer::Segment& s) {
              m_collected.append(Segment { s.start, s.end, s.text });
          }))
{
}

LiveSpeechEngine::LiveSpeechEngine(const SpeechEndpoint::Server& endpoint, const QString& language)
    : m_endpoint(endpoint)
    , m_language(language)
{
}

LiveSpeechEngine::~LiveSpeechEngine() = default;

QList<LiveSpeechEngine::Segment> LiveSpeechEngine::transcribe(const QList<float>& samples16k)
{
    std::lock_guard lock(m_mutex);
    // Raised towards full scale, as the file route prepares its audio: a mix of several
    // microphones is quieter than any one of them, and the recogniser hears level.
    float peak = 0;
    for (float v : samples16k)
        peak = std::max(peak, std::abs(v));
    const float gain = peak > 0 ? std::min(kMaxGain, kTargetPeak / peak) : 1.0f;
    if (m_endpoint) {
        QList<float> raised(samples16k.size());
        for (qsizetype i = 0; i < samples16k.size(); ++i)
            raised[i] = std::clamp(samples16k[i] * gain, -1.0f, 1.0f);
        QList<Segment> out;
        for (const SpeechRecognizer::Segment& s :
            SpeechEndpoint::transcribeSamples(*m_endpoint, raised, m_language))
            out.append(Segment { s.start, s.end, s.text });
        return out;
    }
    m_collected.clear();
    // The recogniser keeps one running clock; each piece is timed from its own start.
    const double base = m_recognizer->position();
    std::vector<qint16> pcm(size_t(samples16k.size()));
    for (qsizetype i = 0; i < samples16k.size(); ++i)
        pcm[size_t(i)]
            = qint16(std::lrint(std::clamp(samples16k[i] * gain, -1.0f, 1.0f) * 32767.0f));
    m_recognizer->feed(pcm.data(), qsizetype(pcm.size()));
    m_recognizer->finish();
    QList<Segment> out;
    out.swap(m_collected);
    for (Segment& s : out) {
        s.start = std::max(0.0, s.start - base);
        s.end = std::max(s.start, s.end - base);
    }
    return out;
}
