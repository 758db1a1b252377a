#pragma once

#include "assist/ShortCandidate.h"
#include "model/BlockGroup.h"
#include "model/ChannelStrip.h"
#include "model/PodProject.h"
#include "model/TranscriptBlock.h"
#include "model/VideoDesign.h"
#include "model/VideoExportOptions.h"
#include "render/Audiogram.h"
#include "render/VideoExportAssets.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One short clip of the edited show: the candidate's speech (with every kept sound
// block) mixed without music, optionally normalised, and exported as a 9:16 cut of
// the camera or as an audiogram. The job is a copy taken on the main thread; running
// it is synchronous and throwing, for a worker.

enum class ShortKind { video, audiogram };

struct ShortExportJob {
    QString primaryAudioPath;
    TranscriptBlockList blocks; // the short's block list
    std::optional<QList<ChannelStrip>> mixerStrips;
    double masterGain = 1.0;
    bool normalizeLoudness = false;
    bool useVideo = false;
    std::optional<QString> mainVideoPath;
    double videoOffset = 0;
    VideoExportOptions options;
    VideoDesign design;
    VideoExportAssets assets;
    QList<BlockGroup> groups;
    QString output;
    QString title;
    QList<Audiogram::AudiogramCaption> cues;
};

// The project's blocks with every speech and silence block outside the candidate
// deleted, and every sound block outside the candidate's range (its first to its last
// block in block order); sounds inside it and earlier deletions are kept as they are.
TranscriptBlockList shortBlocks(const TranscriptBlockList& blocks, const ShortCandidate& candidate);
// A caption per kept speech block with text, at its place on the short's timeline.
QList<Audiogram::AudiogramCaption> shortCues(const TranscriptBlockList& blocks);
// The project's name, or the candidate's title for a project still named "New Project".
QString shortTitle(const QString& projectName, const ShortCandidate& candidate);
// "<name>-short-yyyyMMdd-HHmmss.mp4", the name as one file-name component.
QString shortFileName(const QString& projectName, const QDateTime& at);

// Everything the export needs, read from the project now. The video path is taken
// for ShortKind::video when the saved project has a camera movie.
ShortExportJob makeShortJob(const PodProject& project, const std::optional<QString>& documentPath,
    const QString& primaryAudioPath, ShortKind kind, const ShortCandidate& candidate,
    const QDateTime& now);

// Renders the short's sound into "short-<UUID>.wav" in the private temporary folder
// and normalises it when the project asks; returns its path. A normalising failure
// keeps the mix as rendered; a rendering failure removes it and throws.
QString renderCandidateAudio(const ShortExportJob& job);

// The whole export into job.output: fractions on onProgress from a worker. The mix is
// always removed; a failure leaves no partial file at job.output. Throws QuiltraError.
void runShortExport(const ShortExportJob& job, const std::function<void(double)>& onProgress);

// "ショートの書き出しに失敗: " and the failure's description.
QString shortFailureText(const QString& description);
