#pragma once

class ProjectViewModel;
class QWidget;

// The editor window's lanes for its model (the "waveform", "seekBar" and "bgmLane"
// slots): each follows the project's primary recording and markers, seeks through
// the model and reports errors to the window.
QWidget* makeWaveform(ProjectViewModel& model, QWidget* parent);
QWidget* makeSeekBar(ProjectViewModel& model, QWidget* parent);
QWidget* makeBGMLane(ProjectViewModel& model, QWidget* parent);
