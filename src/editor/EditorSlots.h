#pragma once

#include <functional>

class ProjectViewModel;
class QWidget;

// The views of the editor window that other parts build: each factory makes its
// view for the window's model under the given parent. An unset factory leaves a
// placeholder in the slot (the lanes get a plain playhead strip).
//
// The lanes read from the model: the file (primaryAudioPath), the markers (the
// project's), the clock (player().clock()) and answer a seek with seekAndPlay. The
// waveform gets a 20 s scrub window (EditorLayout::kWaveformScrubSeconds); the
// editor fixes its height (88) and shows the seek bar instead when compact. The
// music lane reports errors through showError.
struct EditorSlots {
    using Factory = std::function<QWidget*(ProjectViewModel&, QWidget* parent)>;

    Factory recordingScreen;
    Factory toolbar;
    Factory designEditor;
    Factory videoPreview;
    Factory waveform;
    Factory seekBar;
    Factory bgmLane;
    Factory blockList;
    Factory mixer;
    Factory topicPlanner;
};
