#pragma once

#include "platform/QuiltraError.h"

// Failures of audio file reading and writing, each naming the file by its name.
namespace audiofile {

inline const QString kErrorDomain = QStringLiteral("Quiltra.AudioFile");

// NoSound: the file opens but holds no sound (a movie without an audio track).
enum ErrorCode {
    OpenFailed = 1,
    ReadFailed = 2,
    WriteFailed = 3,
    UnsupportedFormat = 4,
    NoSound = 5
};

QuiltraError openError(const QString& path);
QuiltraError noSoundError(const QString& path);
QuiltraError readError(const QString& path);
QuiltraError writeError(const QString& path);
QuiltraError unsupportedWriteFormat(const QString& path);
// A compressed stream with more channels than the reader takes.
QuiltraError tooManyChannelsError(const QString& path, int channels, int most);

} // namespace audiofile
