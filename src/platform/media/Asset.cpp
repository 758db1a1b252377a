#include "platform/media/Asset.h"

#include "platform/QuiltraError.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
}

namespace media
{

namespace
{

const QString kDomain = QStringLiteral("Media");

struct InputCloser {
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

struct DictFree {
    void operator()(AVDictionary* dict) const { av_dict_free(&dict); }
};

double clockwiseRotation(const AVStream* stream)
{
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix)
        return 0;
    // The matrix turns the stored frame counter-clockwise by this angle.
    const double counter = av_display_rotation_get(matrix);
    return std::isfinite(counter) ? -counter : 0;
}

QuiltraError notMedia()
{
    return QuiltraError(kDomain, 1, QStringLiteral("メディアファイルを読み込めませんでした。"));
}

} // namespace

Asset Asset::probe(const QString& path)
{
    // A plain path could be read by FFmpeg as "proto:…"; the explicit scheme plus the
    // whitelist keeps every open, nested ones included, on local files.
    const QFileInfo info(path);
    // Only a regular file: a FIFO would block the open, a device never end.
    if (!safefile::isRegularFile(path))
        throw notMedia();
    const QByteArray url = "file:" + QFile::encodeName(info.absoluteFilePath());

    AVDictionary* rawOptions = nullptr;
    av_dict_set(&rawOptions, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    const int opened = avformat_open_input(&raw, url.constData(), nullptr, &rawOptions);
    std::unique_ptr<AVDictionary, DictFree> options(rawOptions);
    if (opened < 0)
        throw notMedia();
    InputPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        throw notMedia();

    Asset asset;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && !asset.m_audioChannelCount
            && par->ch_layout.nb_channels > 0) {
            asset.m_audioChannelCount = par->ch_layout.nb_channels;
            if (par->sample_rate > 0)
                asset.m_audioSampleRate = par->sample_rate;
        } else if (par->codec_type == AVMEDIA_TYPE_VIDEO && !asset.m_videoSize
            && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            // Cover art in a music file is a picture, not a video track.
            asset.m_videoSize = QSize(std::max(par->width, 0), std::max(par->height, 0));
            asset.m_videoRotationDegrees = clockwiseRotation(stream);
        }
    }
    const QLatin1String reader(input->iformat->name);
    asset.m_isStillPicture = reader == QLatin1String("image2") || reader.endsWith(QLatin1String("_pipe"));
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        asset.m_durationSeconds = double(input->duration) / AV_TIME_BASE;
    return asset;
}

} // namespace media
