#pragma once

#include "model/FocusEnums.h"
#include "model/FocusRegion.h"
#include "model/NormRect.h"
#include "model/PodProject.h"
#include "model/TranscriptBlock.h"
#include "model/VideoTrack.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Rules of the focus tab's person frames: defaults of a new frame, the fit of a
// frame to its camera picture and the texts of the assignment strip. Plain
// functions; any thread.

// Pixel aspect of a frame shape: 16/9 or 9/16.
double focusShapeAspect(FocusShape shape);

// A new frame when `existingCount` frames exist: "人物" + (n + 1), centred, bound
// to the (n + 1)-th speaker when there is one, on the main video.
FocusRegion newFocusRegion(qsizetype existingCount, const QStringList& speakerNames);

// The frame resized so that its pixel aspect on a picture of ratio width/height
// is the shape's, centre kept and inside the picture; none for a ratio that is
// not a positive finite number.
std::optional<NormRect> fittedFocusRect(const NormRect& rect, FocusShape shape, double pictureRatio);

// The camera of a frame: its own track when it names one that exists, else the
// main video; none without video tracks.
std::optional<VideoTrack> focusRegionCamera(const PodProject& project, const FocusRegion& region);

// The status line of the assignment strip.
QString focusAssignmentStatus(const std::optional<TranscriptBlock>& currentBlock);
// The first `count` user-perceived characters of a text.
QString leadingCharacters(const QString& text, int count);

// Whether the chip for `regionId` (none: "自動/全体") is the selected one.
bool focusChipSelected(
    const std::optional<TranscriptBlock>& currentBlock, const std::optional<QString>& regionId);
