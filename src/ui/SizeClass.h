#pragma once

// Views narrower than this use their compact layouts (one column, drawers instead
// of side columns). Shared by the editor and the recording screen.
inline constexpr int kCompactWidthLimit = 600;

inline bool isCompactWidth(double width)
{
    return width < kCompactWidthLimit;
}
