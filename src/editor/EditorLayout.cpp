#include "editor/EditorLayout.h"

#include <algorithm>
#include <cmath>

namespace EditorLayout
{

int videoPreviewHeight(VideoExportOptions::Aspect aspect, qsizetype videoTrackCount)
{
    int height = 235;
    switch (aspect) {
    case VideoExportOptions::Aspect::Landscape:
        height = 235;
        break;
    case VideoExportOptions::Aspect::Portrait:
        height = 380;
        break;
    case VideoExportOptions::Aspect::Square:
        height = 330;
        break;
    }
    return videoTrackCount >= 2 ? height + kExtraPreviewHeightForCameras : height;
}

int videoColumnWidth(double editorWidth)
{
    const double grown = std::floor(editorWidth * kVideoColumnFraction);
    return int(std::clamp(grown, double(kVideoColumnWidth), double(kVideoColumnMaxWidth)));
}

int topicDrawerWidth(double editorWidth)
{
    const double width = std::clamp(
        editorWidth * kDrawerWidthFraction, double(kDrawerMinWidth), double(kDrawerMaxWidth));
    return int(std::lround(width));
}

} // namespace EditorLayout
