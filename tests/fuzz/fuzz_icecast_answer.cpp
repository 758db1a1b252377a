// The Icecast server's answer to the SOURCE request, judged as it arrives. A verdict
// on the status code rests on the status line alone, whatever follows it and however
// the bytes were split; "refused" needs the whole header block.
#include "fuzz/FuzzTarget.h"

#include "live/IcecastStreamer.h"

namespace
{

using Verdict = IcecastStreamer::Verdict;

bool fromStatusLine(Verdict v)
{
    return v == Verdict::accepted || v == Verdict::unauthorized || v == Verdict::outsideSlot;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const Verdict whole = IcecastStreamer::verdictOf(input);
    const qsizetype lineEnd = input.indexOf('\n');
    if (whole != Verdict::open)
        FUZZ_CHECK(lineEnd >= 0, input);
    if (fromStatusLine(whole))
        FUZZ_CHECK(IcecastStreamer::verdictOf(input.left(lineEnd + 1)) == whole, input);
    if (whole == Verdict::refused)
        FUZZ_CHECK(input.contains("\n\n") || input.contains("\r\n\r\n"), input);

    // As the streamer reads it: a few bytes at a time until a verdict.
    QByteArray received;
    Verdict first = Verdict::open;
    for (qsizetype at = 0; at < input.size() && first == Verdict::open; at += 5) {
        received += input.mid(at, 5);
        first = IcecastStreamer::verdictOf(received);
    }
    if (fromStatusLine(first) && fromStatusLine(whole))
        FUZZ_CHECK(first == whole, input);
    return 0;
}
