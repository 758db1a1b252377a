/*
 * Gives the outline and the drawn width of a clip's fade triangles.
 */
#include "editor/lanes/FadeTriangle.h"

#include <algorithm>

namespace FadeTriangle
{

QPainterPath path(const QRectF& r, bool ascending)
{
    QPainterPath p;
    if (ascending) {
        p.moveTo(r.left(), r.bottom());
        p.lineTo(r.right(), r.top());
        p.lineTo(r.right(), r.bottom());
    } else {
        p.moveTo(r.left(), r.top());
        p.lineTo(r.right(), r.bottom());
        p.lineTo(r.left(), r.bottom());
    }
    p.closeSubpath();
    return p;
}

double width(double fadeSeconds, double durationSeconds, double naturalWidth)
{
    if (!(fadeSeconds > 0.01))
        return 0;
    const double r = fadeSeconds / std::max(0.1, durationSeconds);
    // The fade's share of the bar, at most half: 3 s of 12 s on 200 gives 50. Bars up to 28 wide
    // count as 28, with 14 as the limit.
    return naturalWidth <= 28 ? std::min(14.0, r * 28)
                              : std::min(0.5 * naturalWidth, r * naturalWidth);
}

} // namespace FadeTriangle
