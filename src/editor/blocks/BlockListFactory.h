#pragma once

class ProjectViewModel;
class QWidget;

// The editor window's block list for its model (the "blockList" slot): the list is
// handed the window's document, player, toasts, undo stacks, error sink and
// re-transcription, and marks its tour targets in the window's TourAnchors.
QWidget* makeBlockList(ProjectViewModel& model, QWidget* parent);

class BlockListView;
// Gives the list's speech rows their waveform strips.
void installWaveformStrip(BlockListView& view);
