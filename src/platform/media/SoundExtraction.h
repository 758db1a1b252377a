#pragma once

#include <QString>

namespace media
{

// Extracts the whole first sound track of a movie (or any audio file) into
// destination as AAC in M4A, at its own rate, mono or stereo (the first two channels
// of more). Synchronous: run on a worker. Throws QuiltraError: code 31 when the
// sound cannot be opened or the file cannot be created, and the reading or writing
// error otherwise; a failed extraction leaves no file at destination.
void extractSound(const QString& movie, const QString& destination);

} // namespace media
