#pragma once

#include <QString>

#include <optional>

// The sound of a movie written as AAC in an M4A file, and the channel count of
// an audio file as the program reads it. Run on a worker thread.
namespace moviesound {

// Extracts the whole first sound track of movie into destination (".m4a").
// Throws QuiltraError: code 31 when the extraction cannot start, 32 when it
// ends without success and without a reason of its own.
void extract(const QString& movie, const QString& destination);

// Channel count of path read as audio; nothing when it cannot be opened.
std::optional<int> channelCount(const QString& path);

} // namespace moviesound
