#pragma once

#include "audio/EditedAudioRenderer.h"
#include "model/PodProject.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One export of the edited show to an audio file: everything copied from the
// project on the main thread when it starts, so edits made meanwhile never reach
// the file. run() works on any thread.
struct AudioExportJob {
    QString sourcePath; // the primary recording; its folder holds the other audio
    ExportFormat format = ExportFormat::Wav;
    QString outputPath;
    PodProject project; // blocks, strips, gain, music, normalisation and statistics
    QDateTime startedAt;
    QString installId; // for the project reference of the statistics

    // "<base>-yyyyMMdd-HHmmss.<ext>" of a project name at a local time.
    static QString fileName(const QString& projectName, ExportFormat format, const QDateTime& at);
    static AudioExportJob make(const QString& sourcePath, const PodProject& project,
        ExportFormat format, const QString& folder, const QDateTime& at, const QString& installId);
};

struct AudioExportResult {
    QString path;
    // Set when the loudness step failed: the file is exported as rendered.
    std::optional<QString> normalizationFailure;
};

// Renders, normalises (WAV in place; M4A is rendered to PCM, measured and encoded
// once with its gain, so AAC is never encoded twice) and records "export_complete"
// and "project_snapshot". Throws QuiltraError when the render fails; no partial
// file is then left and an earlier file of the same name is kept.
AudioExportResult runAudioExport(const AudioExportJob& job);

// The properties of "export_complete": kind, format, elapsed_s (tenths, halves away
// from zero, 0 when not finite) and final_s.
QJsonObject exportCompleteProperties(
    ExportFormat format, double elapsedSeconds, double finalSeconds);
