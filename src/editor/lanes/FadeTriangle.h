#pragma once

#include <QPainterPath>
#include <QRectF>

// The fade shapes of a music clip bar: a rising triangle for the fade-in, a falling
// one for the fade-out, filled under the slope. Any thread.
namespace FadeTriangle
{

QPainterPath path(const QRectF& rect, bool ascending);
// The triangle's width for a fade of fadeSeconds on a clip of durationSeconds
// drawn barWidth wide (its natural width, before the 28-point floor); 0 when the
// fade is 0.01 s or less.
double width(double fadeSeconds, double durationSeconds, double naturalWidth);

} // namespace FadeTriangle
