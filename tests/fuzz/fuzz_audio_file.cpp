// Audio files as AudioFileReader opens them, by content: libsndfile first, then
// FFmpeg. A file either fails to open with the reader's error or is read to its
// end, and again from the middle after a seek; reading stops at the first error.
#include "fuzz/FuzzTarget.h"

#include "platform/AudioFileReader.h"
#include "platform/QuiltraError.h"

#include <QFile>

#include <algorithm>
#include <vector>

namespace
{

constexpr qint64 kChunk = 256;
// Enough for any seed; a short file that claims more stops at its real end.
constexpr qint64 kMostFrames = 1 << 20;

void readFrom(AudioFileReader& reader, qint64 frame, std::vector<std::vector<float>>& buffers,
    std::vector<float*>& channels)
{
    reader.seek(frame);
    qint64 total = 0;
    while (total < kMostFrames) {
        const qint64 got = reader.read(channels.data(), kChunk);
        FUZZ_CHECK(got >= 0 && got <= kChunk, QByteArray::number(got));
        if (got == 0)
            break;
        total += got;
    }
    (void)buffers;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::prepareProcess();
    const QString path = fuzz::scratchFolder() + QStringLiteral("/input");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        fuzz::fail("cannot write the input");
    file.close();
    try {
        AudioFileReader reader(path);
        FUZZ_CHECK(reader.channelCount() > 0 && reader.sampleRate() > 0 && reader.frameCount() >= 0,
            QByteArray::number(reader.channelCount()));
        std::vector<std::vector<float>> buffers(
            size_t(reader.channelCount()), std::vector<float>(size_t(kChunk)));
        std::vector<float*> channels;
        for (auto& b : buffers)
            channels.push_back(b.data());
        readFrom(reader, 0, buffers, channels);
        readFrom(reader, reader.frameCount() / 2, buffers, channels);
        readFrom(reader, reader.frameCount(), buffers, channels);
    } catch (const QuiltraError&) {
    }
    return 0;
}
