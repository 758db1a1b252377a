// What a paired camera sends once its session is up: length-prefixed frames, whose
// data messages are JPEG previews or JSON commands and whose pushed files carry a
// name. Frames come out the same however the bytes are split on arrival, and each
// is re-encoded to the bytes it came from. A command that reads is written back and
// reads back the same; a preview decodes within the pixel limit or not at all.
#include "fuzz/FuzzTarget.h"

#include "camera/RemoteCameraBrowser.h"
#include "camera/RemoteCameraProtocol.h"
#include "platform/PeerFrame.h"

#include <QImage>

#include <cmath>
#include <vector>

namespace
{

std::vector<PeerFrame::Frame> framesOf(const QByteArray& input, qsizetype piece, bool& failed)
{
    PeerFrame::Reader reader;
    std::vector<PeerFrame::Frame> frames;
    for (qsizetype at = 0; at < input.size(); at += piece) {
        reader.append(input.mid(at, piece));
        while (std::optional<PeerFrame::Frame> frame = reader.next())
            frames.push_back(std::move(*frame));
        if (reader.failed())
            break;
    }
    failed = reader.failed();
    return frames;
}

void checkCommand(const QByteArray& message)
{
    using RemoteCameraProtocol::Command;
    const std::optional<Command> command = Command::decode(message);
    if (!command)
        return;
    const QByteArray written = command->encoded();
    FUZZ_CHECK(!written.isEmpty(), message);
    const std::optional<Command> again = Command::decode(written);
    FUZZ_CHECK(again && again->encoded() == written, message + "\n-> " + written);
}

void checkPreview(const QByteArray& message)
{
    const QImage image = RemoteCameraBrowser::decodePreview(message);
    FUZZ_CHECK(image.isNull()
            || qint64(image.width()) * image.height() <= RemoteCameraBrowser::kMaxPreviewPixels,
        QByteArray::number(image.width()) + "x" + QByteArray::number(image.height()));
}

void checkResourceName(const QByteArray& payload)
{
    if (payload.size() < 8)
        return;
    const QString name = QString::fromUtf8(payload.mid(8));
    const auto parsed = RemoteCameraProtocol::parseResourceName(name);
    if (!parsed)
        return;
    FUZZ_CHECK(std::isfinite(parsed->seconds), payload);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::prepareProcess();
    const QByteArray input = fuzz::bytes(data, size);

    bool failed = false;
    const std::vector<PeerFrame::Frame> frames
        = framesOf(input, qMax<qsizetype>(1, input.size()), failed);
    // The network splits a stream anywhere; a few bytes at a time must give the same.
    bool failedInPieces = false;
    const std::vector<PeerFrame::Frame> pieces = framesOf(input, 3, failedInPieces);
    FUZZ_CHECK(failed == failedInPieces && frames.size() == pieces.size(), input);

    QByteArray consumed;
    for (size_t i = 0; i < frames.size(); ++i) {
        const PeerFrame::Frame& frame = frames[i];
        FUZZ_CHECK(frame.type == pieces[i].type && frame.payload == pieces[i].payload, input);
        consumed += PeerFrame::encode(frame.type, frame.payload);
        switch (frame.type) {
        case PeerFrame::Type::Data:
            if (RemoteCameraProtocol::isPreviewFrame(frame.payload))
                checkPreview(frame.payload);
            else
                checkCommand(frame.payload);
            break;
        case PeerFrame::Type::ResourceBegin:
            checkResourceName(frame.payload);
            break;
        default:
            break;
        }
    }
    FUZZ_CHECK(input.startsWith(consumed), input);
    return 0;
}
