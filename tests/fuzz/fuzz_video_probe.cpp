// A movie file as the program first meets it (an import, a camera clip): probed for
// its streams. Anything that is not a movie it can read is QuiltraError; what is
// read has a finite, non-negative length, positive picture sizes and channel counts.
#include "fuzz/FuzzTarget.h"

#include "platform/QuiltraError.h"
#include "platform/media/Asset.h"

#include <QFile>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::prepareProcess();
    const QByteArray input = fuzz::bytes(data, size);
    const QString path = fuzz::scratchFolder() + QStringLiteral("/probe.mp4");
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), QByteArray("scratch"));
        FUZZ_CHECK(file.write(input) == input.size(), QByteArray("scratch"));
    }
    try {
        const media::Asset asset = media::Asset::probe(path);
        FUZZ_CHECK(std::isfinite(asset.durationSeconds()) && asset.durationSeconds() >= 0, input);
        FUZZ_CHECK(std::isfinite(asset.videoRotationDegrees()), input);
        if (const auto video = asset.videoSize())
            FUZZ_CHECK(video->width() > 0 && video->height() > 0, input);
        if (const auto channels = asset.audioChannelCount())
            FUZZ_CHECK(*channels > 0, input);
        if (const auto rate = asset.audioSampleRate())
            FUZZ_CHECK(*rate > 0, input);
    } catch (const QuiltraError&) {
    }
    QFile::remove(path);
    return 0;
}
