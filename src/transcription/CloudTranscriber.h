#pragma once

#include "model/TranscriptBlock.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>

class CloudUsageStore;

// Transcription by the hosting service's speech-to-text: the source is cut into
// pieces of at most 600 s, each exported as M4A, uploaded to the blob store and
// transcribed, and the answers merged into blocks on the source timeline, shaped like
// the on-device result. Pieces go one after another; only one piece file exists at a
// time. Pieces are exported on the shared pool and sent from the main thread.
namespace CloudTranscriber {

inline constexpr double chunkLength = 600.0;

// Call on the main thread. progress is called on the main thread with status texts;
// usage (may be null) is updated after each answer. channels: the source channels the
// project transcribes (see exportChunk). Fails with CloudTranscriberError (not signed
// in, export failed) or the hosting client's errors, unchanged. The work never waits
// for the main thread, though its requests need the main thread's event loop.
QFuture<TranscriptBlockList> transcribe(const QString& source, const QString& language,
    std::function<void(const QString&)> progress, CloudUsageStore* usage,
    const QList<int>& channels = {});

// [start, start + duration) of the source as a temporary "cloud-stt-<UUID>.m4a": mono
// from the given channels (those outside the source are ignored), or without any, a
// downmix to the source's layout at most stereo, however many channels it has.
// Blocking; any thread. Throws CloudTranscriberError(ExportFailed) on failure.
QString exportChunk(
    const QString& source, double start, double duration, const QList<int>& channels = {});

} // namespace CloudTranscriber
