#pragma once

#include <QColor>

// The mixer console's measures, in device-independent pixels, and the two system
// colours it uses besides the theme's.
namespace MixerLayout
{

constexpr int kPanelPaddingH = 14;
constexpr int kPanelPaddingV = 10;
constexpr int kStripWidth = 74; // strips and the Main column
constexpr int kStripPadding = 6;
constexpr int kStripSpacing = 6;
constexpr int kStripCornerRadius = 8;
constexpr int kFaderRowHeight = 100;
constexpr int kMeterWidth = 6;
constexpr int kFaderWidth = 26;
constexpr int kToggleSpacing = 4;
constexpr int kDevicePickerMaxWidth = 300;
constexpr int kMonitorVolumeWidth = 100;
constexpr double kMonitorVolumeMax = 2.0;
constexpr int kMeterFrameMs = 16; // one meter repaint per display frame
constexpr double kDisabledOpacity = 0.55;

inline QColor systemOrange()
{
    return QColor(0xFF, 0x95, 0x00);
}
inline QColor systemGray()
{
    return QColor(0x8E, 0x8E, 0x93);
}

} // namespace MixerLayout
