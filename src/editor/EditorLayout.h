#pragma once

#include "model/VideoExportOptions.h"

// The editor window's fixed numbers and the sizes that follow from the window and
// the project. Widget-free, so the rules are checked without drawing.
namespace EditorLayout
{

inline constexpr int kTopicPlannerWidth = 320;
// The open mixer's share of the window's height at most, and the least it is given.
inline constexpr double kMixerHeightFraction = 0.55;
inline constexpr int kMixerMinHeight = 200;
inline constexpr int kVideoColumnWidth = 340;
inline constexpr int kVideoColumnMaxWidth = 640;
inline constexpr double kVideoColumnFraction = 0.3;
inline constexpr int kExtraPreviewHeightForCameras = 66;
inline constexpr int kModeBarSpacing = 8;
inline constexpr int kModeBarPaddingH = 12;
inline constexpr int kModeBarPaddingV = 8;
inline constexpr int kToastBottomInset = 64;
inline constexpr double kDrawerWidthFraction = 0.86;
inline constexpr int kDrawerMinWidth = 280;
inline constexpr int kDrawerMaxWidth = 380;
inline constexpr int kWaveformHeight = 88;
inline constexpr double kWaveformScrubSeconds = 20;
inline constexpr int kSeekBarPaddingH = 10;

// Height of the narrow editor's video preview by the export aspect, taller when the
// project has two or more cameras.
int videoPreviewHeight(VideoExportOptions::Aspect aspect, qsizetype videoTrackCount);
// The wide editor's video column: 340 at least, growing with the window (three tenths
// of it, at most 640) so the preview is not a thumbnail on a large screen.
int videoColumnWidth(double editorWidth);
// The compact layout's topic drawer: 0.86 of the window, kept within 280…380.
int topicDrawerWidth(double editorWidth);

} // namespace EditorLayout
