// The answer to a file upload, read off its connection by the transport's own HTTP/1.1
// reader. Whatever the server sends, in whatever pieces, the reader ends with an
// answer or a transport error, never holds more than its bounds, and gives the same
// outcome however the bytes were split.
#include "fuzz/FuzzTarget.h"

#include "hosting/HttpAnswerReader.h"
#include "platform/ServiceErrors.h"

using namespace HostingAPI::transport;

namespace
{

// Hands out the input `step` bytes at a time, then reports the close.
class Pieces final : public ByteSource
{
public:
    Pieces(const QByteArray& input, qsizetype step)
        : m_input(input)
        , m_step(step)
    {
    }
    bool read(QByteArray& into) override
    {
        if (m_at >= m_input.size())
            return false;
        into += m_input.mid(m_at, m_step);
        m_at += m_step;
        return true;
    }

private:
    QByteArray m_input;
    qsizetype m_step;
    qsizetype m_at = 0;
};

struct Outcome {
    bool answered = false;
    HttpAnswer answer;
};

Outcome readAll(const QByteArray& input, qsizetype step)
{
    Pieces source(input, step);
    Outcome out;
    try {
        out.answer = readHttpAnswer(source, "PUT");
        out.answered = true;
    } catch (const TransportError&) {
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const Outcome whole = readAll(input, qMax<qsizetype>(1, input.size()));
    if (whole.answered) {
        FUZZ_CHECK(whole.answer.body.size() <= kMaxAnswerBodyBytes, input);
        FUZZ_CHECK(whole.answer.status >= 200 && whole.answer.status <= 999, input);
    }
    for (const qsizetype step : { 1, 7 }) {
        const Outcome split = readAll(input, step);
        FUZZ_CHECK(split.answered == whole.answered, input);
        if (split.answered) {
            FUZZ_CHECK(split.answer.status == whole.answer.status, input);
            FUZZ_CHECK(split.answer.body == whole.answer.body, input);
            FUZZ_CHECK(split.answer.location == whole.answer.location, input);
        }
    }
    return 0;
}
