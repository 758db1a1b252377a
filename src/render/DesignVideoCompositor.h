#pragma once

#include "model/NormRect.h"
#include "platform/media/VideoPicture.h"
#include "render/DesignCompositionInstruction.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

class QPainter;

// Draws the frames of a designed-video export with QPainter on premultiplied ARGB
// pictures, origin top left. Pure: any thread, several frames at once.
namespace DesignVideoCompositor
{

// One frame of width × height at request.time: black, background, the main video in
// its focus crop (the focus camera falling back to the main one when it has no
// picture), overlays, frame, foreground items and the captions active then.
// base, when given, is baseCanvas() of the same instruction and size: the frame starts
// as a copy of it instead of drawing those layers again.
QImage composeFrame(const CompositionRequest& request, int width, int height,
    const DesignCompositionInstruction& instruction, const QImage& base = QImage());

// The part of every frame under the main video that does not change: black and the
// background image, drawn as composeFrame draws them. Null without a background (black
// alone is cheaper to fill than to copy).
QImage baseCanvas(const DesignCompositionInstruction& instruction, int width, int height);

// Draws picture placed by the layer rule the design canvas shares (layergeometry):
// cropped, fitted or filled into dest, its corners rounded by corner (a fraction of
// dest's shorter side), turned by rotation degrees clockwise about the centre of dest
// and faded by opacity (0.999 and above draws opaque; below 0 draws nothing).
void drawLayer(QPainter& painter, const QImage& picture, const NormRect& crop, const NormRect& dest,
    bool contain, double corner, double opacity, double rotation, int width, int height);

// True when every frame is the main video alone over the whole frame, upright,
// uncropped and square-cornered, with at most captions over it: no background, frame, foreground
// items, overlays or focus crops. Such frames can be composed on the decoded picture itself.
bool showsMainAlone(const DesignCompositionInstruction& instruction);

// Draws the captions active at t over a 4:2:0 picture as composeFrame draws them,
// changing only the area they may reach; untouched pixels keep their exact values.
// False when the picture cannot be written.
bool drawCaptions(media::VideoPicture& picture,
    const QList<std::shared_ptr<const DesignCompositionCaption>>& captions, double t);

// picture turned upright for an EXIF orientation (6: a quarter turn clockwise, 8:
// counter-clockwise, 3: half a turn; anything else as it is).
QImage oriented(const QImage& picture, int orientation);

} // namespace DesignVideoCompositor
