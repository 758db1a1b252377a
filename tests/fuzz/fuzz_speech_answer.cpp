// The local speech endpoint's verbose answer for a clip of known length. Anything it
// cannot trust is QuiltraError (BadAnswer); what is read has finite times inside the
// clip, segments in order, and words with text inside the clip.
#include "fuzz/FuzzTarget.h"

#include "platform/QuiltraError.h"
#include "platform/speech/SpeechEndpoint.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    // The clip's length comes from the first byte, so short and zero lengths are met.
    const double seconds = input.isEmpty() ? 0 : double(quint8(input.at(0))) / 4.0;
    QList<SpeechRecognizer::Segment> segments;
    try {
        segments = SpeechEndpoint::readAnswer(input.mid(1), seconds);
    } catch (const QuiltraError& e) {
        FUZZ_CHECK(e.code() == SpeechEndpoint::BadAnswer && !e.message().isEmpty(), input);
        return 0;
    }
    double previous = 0;
    for (const SpeechRecognizer::Segment& s : std::as_const(segments)) {
        FUZZ_CHECK(std::isfinite(s.start) && std::isfinite(s.end), input);
        FUZZ_CHECK(0 <= s.start && s.start <= s.end && s.end <= seconds, input);
        FUZZ_CHECK(s.start >= previous, input);
        previous = s.start;
        FUZZ_CHECK(s.text == s.text.trimmed(), input);
        for (const SpeechRecognizer::Word& w : s.words) {
            FUZZ_CHECK(!w.text.isEmpty() && w.text == w.text.trimmed(), input);
            FUZZ_CHECK(std::isfinite(w.start) && std::isfinite(w.end), input);
            FUZZ_CHECK(0 <= w.start && w.start <= w.end && w.end <= seconds, input);
        }
    }
    return 0;
}
