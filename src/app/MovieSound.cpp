/*
 * Passes extraction straight to the media layer with its exceptions, while a QuiltraError during
 * the channel count becomes an empty result.
 */
#include "app/MovieSound.h"

#include "platform/AudioFileReader.h"
#include "platform/QuiltraError.h"
#include "platform/media/SoundExtraction.h"

namespace moviesound
{

void extract(const QString& movie, const QString& destination)
{
    media::extractSound(movie, destination);
}

std::optional<int> channelCount(const QString& path)
{
    try {
        AudioFileReader reader(path);
        return reader.channelCount();
    } catch (const QuiltraError&) {
        return std::nullopt;
    }
}

} // namespace moviesound
