#include "app/MovieSound.h"

#include "platform/QuiltraError.h"
#include "platform/media/Asset.h"

// Until the audio file layer is available the sound cannot be re-encoded.
namespace moviesound {

void extract(const QString&, const QString&)
{
    throw QuiltraError(31, QStringLiteral("音声の抽出に失敗しました。"));
}

std::optional<int> channelCount(const QString& path)
{
    try {
        return media::Asset::probe(path).audioChannelCount();
    } catch (const QuiltraError&) {
        return std::nullopt;
    }
}

} // namespace moviesound
