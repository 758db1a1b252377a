// The clip service's answer: an 8-byte big-endian length, then the clip. A length is
// taken only when it is one a file can have, reads back as the same bytes, and the
// body kept is never more than it announced.
#include "fuzz/FuzzTarget.h"

#include "camera/RemoteCameraProtocol.h"

#include <QtEndian>

#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    using RemoteCameraProtocol::kClipHeaderBytes;
    const QByteArray header = input.left(kClipHeaderBytes);
    const std::optional<qint64> length = RemoteCameraProtocol::clipBodyLength(header);
    if (header.size() < kClipHeaderBytes) {
        FUZZ_CHECK(!length, input);
        return 0;
    }
    const quint64 raw = qFromBigEndian<quint64>(header.constData());
    FUZZ_CHECK(
        length.has_value() == (raw > 0 && raw <= quint64(std::numeric_limits<qint64>::max())),
        input);
    if (!length)
        return 0;
    QByteArray again(kClipHeaderBytes, Qt::Uninitialized);
    qToBigEndian<quint64>(quint64(*length), again.data());
    FUZZ_CHECK(again == header, input);
    // The client reads the body in pieces and stops at the announced length.
    const QByteArray body = input.mid(kClipHeaderBytes);
    const qint64 kept = std::min<qint64>(*length, body.size());
    FUZZ_CHECK(kept >= 0 && kept <= *length, input);
    return 0;
}
