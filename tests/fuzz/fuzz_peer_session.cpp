// What a paired camera sends once its session is up, as the session's file receiver
// takes it: frames split anywhere, pushed files of any announced size. A file is only
// ever delivered whole (exactly the announced bytes, exactly the chunks sent), a file
// that fails or is refused leaves nothing behind, and one out of place ends the session.
#include "fuzz/FuzzTarget.h"

#include "platform/PeerFrame.h"
#include "platform/PeerResourceReceiver.h"
#include "platform/QuiltraError.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <QtEndian>

#include <optional>

namespace
{

// Small enough that an announced size can be refused for want of space.
constexpr qint64 kFreeBytes = 1 << 20;

struct Expected {
    quint64 size = 0;
    QByteArray bytes;
    bool accepted = false; // a file was opened for it
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::prepareProcess();
    const QByteArray input = fuzz::bytes(data, size);
    const QString folder = fuzz::scratchFolder() + QStringLiteral("/peer-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(folder);

    QStringList delivered;
    QStringList made;
    std::optional<Expected> open;
    bool ended = false;
    int finishedCount = 0;
    {
        PeerResourceReceiver receiver(
            [&] {
                made.append(folder + QStringLiteral("/file-") + QString::number(made.size()));
                return made.last();
            },
            [](const QString&) { return kFreeBytes; },
            PeerResourceReceiver::Events { {},
                [&](const QString&, double fraction) {
                    FUZZ_CHECK(fraction >= 0 && fraction <= 1, input);
                },
                [&](const QString&, const QString& path, const QString& error) {
                    ++finishedCount;
                    FUZZ_CHECK(path.isEmpty() != error.isEmpty(), input);
                    if (path.isEmpty())
                        return;
                    FUZZ_CHECK(open && open->accepted, input);
                    QFile file(path);
                    FUZZ_CHECK(file.open(QIODevice::ReadOnly), input);
                    const QByteArray got = file.readAll();
                    FUZZ_CHECK(quint64(got.size()) == open->size && got == open->bytes, input);
                    delivered.append(path);
                } });

        PeerFrame::Reader reader;
        for (qsizetype at = 0; at < input.size() && !ended; at += 7) {
            reader.append(input.mid(at, 7));
            while (std::optional<PeerFrame::Frame> frame = reader.next()) {
                const auto type = frame->type;
                if (!PeerResourceReceiver::isResourceFrame(type))
                    continue; // the session's business, not the receiver's
                const bool wasReceiving = receiver.isReceiving();
                const int finishedBefore = finishedCount;
                if (type == PeerFrame::Type::ResourceBegin && !wasReceiving
                    && frame->payload.size() >= 8) {
                    open = Expected { qFromBigEndian<quint64>(frame->payload.constData()) };
                    open->accepted = open->size <= quint64(kFreeBytes);
                } else if (type == PeerFrame::Type::ResourceChunk && open && open->accepted
                    && open->bytes.size() + frame->payload.size() <= qsizetype(open->size)) {
                    open->bytes += frame->payload;
                } else if (type == PeerFrame::Type::ResourceChunk && open && open->accepted) {
                    open->accepted = false; // longer than announced: refused from here
                }
                const bool kept = receiver.handle(type, frame->payload);
                // Only a begin inside a file, a short begin or a piece outside a file ends it.
                const bool misplaced = type == PeerFrame::Type::ResourceBegin
                    ? wasReceiving || frame->payload.size() < 8
                    : !wasReceiving;
                FUZZ_CHECK(kept == !misplaced, input);
                if (!kept) {
                    ended = true;
                    break;
                }
                if (type == PeerFrame::Type::ResourceEnd || type == PeerFrame::Type::ResourceAbort)
                    FUZZ_CHECK(!receiver.isReceiving(), input);
                FUZZ_CHECK(finishedCount - finishedBefore <= 1, input);
                if (finishedCount > finishedBefore && open)
                    open->accepted = false;
            }
            if (reader.failed())
                break;
        }
        receiver.abandon(QStringLiteral("接続が切れました"));
    }
    // Only delivered files remain.
    for (const QString& path : std::as_const(made))
        FUZZ_CHECK(QFile::exists(path) == delivered.contains(path), input);
    QDir(folder).removeRecursively();
    return 0;
}
