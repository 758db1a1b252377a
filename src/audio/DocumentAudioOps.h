#pragma once

#include "audio/ChannelLeveler.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QUndoStack;
class QuiltraDocument;

// The document's channel auto level and noise-reduction copies of its first track.
// Main thread; measuring and denoising run on a worker and the project changes back
// on the main thread. documentPath is the package folder, empty while never saved.
namespace documentaudio
{

// The trims of the quieter channels raised to the loudest; the future holds the
// number of strips whose trim changed, or QuiltraError 40, 41, 42 or a file error.
QFuture<int> autoLevelChannels(
    QuiltraDocument& document, const QString& documentPath, QUndoStack* undoStack = nullptr);
// Channel count for leveling: the first track's, else the number of strips, else 0.
int levelChannelCount(const QuiltraDocument& document);
// Writes the leveling gains into the strips as one undo step; returns the count.
int applyChannelGains(QuiltraDocument& document, int channelCount,
    const QList<ChannelLeveler::ChannelLevel>& levels, QUndoStack* undoStack = nullptr);

// Makes a noise-reduced copy of the first track's recorded file in "Audio" and points
// the track at it. Fails with QuiltraError 30, 31, or the denoiser's and file errors,
// leaving the project unchanged and no temporary file. progress runs on the worker.
QFuture<void> denoiseTracks(QuiltraDocument& document,
    const std::optional<QList<double>>& channelAmounts,
    const std::optional<QList<float>>& voiceWeights, const QString& documentPath,
    QUndoStack* undoStack = nullptr, std::function<void(double)> progress = {},
    double strength = 0.55);
// Points the first track back at its recorded file; the copy stays.
void revertDenoise(QuiltraDocument& document, QUndoStack* undoStack = nullptr);
bool hasDenoisedTrack(const QuiltraDocument& document);

// A sound or music file stored in the package: its name in "Audio" and its length.
struct StoredAudio {
    QString fileName;
    double seconds = 0;
};
// Converts source into a 24-bit WAV at the sample rate of the primary recording,
// through a temporary "<tempPrefix><UUID>.wav", and stores it in "Audio" under
// preferredName (path separators become "-", a name too long for the file system is
// cut before its extension, the document makes it unique). The
// project is unchanged: the caller adds its block or clip. Conversion runs on a
// worker; the temporary file is removed whichever way it ends. Failures
// (QuiltraError) come through the future.
QFuture<StoredAudio> storeConvertedAudio(QuiltraDocument& document, const QString& primaryAudioPath,
    const QString& sourcePath, const QString& tempPrefix, const QString& preferredName,
    const QString& documentPath);

} // namespace documentaudio
