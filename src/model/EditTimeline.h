#pragma once

#include "model/TranscriptBlock.h"

#include <QList>
#include <QtGlobal>

// The kept blocks of an edited show on one sample clock: where each starts on the output
// and how many frames it lasts. The audio render and the video export both cut along
// these boundaries, converted from seconds once, so sound and picture cannot drift apart.
struct EditSpan {
    qsizetype block = 0; // index into the block list
    qint64 sourceFirst = 0; // the block's start in its own file, in frames
    qint64 outputStart = 0; // frames on the output
    qint64 frames = 0;
};

// Blocks that are deleted or last 0.01 s or less take no time; every other block takes
// round(end · rate) − round(start · rate) frames, even where its file ends earlier.
QList<EditSpan> editTimeline(const TranscriptBlockList& blocks, double rate);

// Frames of a time in seconds at rate, rounded to the nearest frame.
qint64 framesAt(double seconds, double rate);
