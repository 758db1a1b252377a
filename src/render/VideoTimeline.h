#pragma once

#include "model/EditTimeline.h"
#include "model/TranscriptBlock.h"

#include <QList>

#include <optional>

// One composition track of a video export: stretches of the output timeline that
// show a source movie from a given time, or nothing. Gaps between stretches and the
// time after the last one show nothing too. A plain value; read on any thread.
struct VideoTimeline {
    struct Segment {
        double start = 0; // output seconds
        double duration = 0;
        std::optional<double> sourceStart; // none: an empty stretch
    };

    QList<Segment> segments; // in output order, not overlapping

    // End of the last stretch, in output seconds.
    double duration() const;
    // The source movie's time shown at output time t; none where the track is empty.
    std::optional<double> sourceTime(double t) const;
    void insertEmpty(double start, double duration);
    void insertSource(double start, double duration, double sourceStart);
};

// Lays the kept blocks of one source movie (offset o: movie time = recording time + o;
// its length in seconds) onto a track in step with the edited timeline, whose spans
// (editTimeline at rate) give every block's place and length on the output, the same
// frames the sound is cut to. Sound blocks are empty, a block the movie does not reach
// is empty, and a lead or tail longer than 0.01 s is empty.
VideoTimeline buildVideoTimeline(const TranscriptBlockList& blocks, const QList<EditSpan>& spans,
    double rate, double offset, double sourceDuration);
