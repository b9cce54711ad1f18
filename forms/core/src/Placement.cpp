#include "forms/Placement.h"

#include <algorithm>

namespace forms {

namespace {
// The least shift along one axis that brings [start, start + length) into
// [areaStart, areaStart + areaLength), or its start to areaStart if it is
// longer than that.
int fitted(int start, int length, int areaStart, int areaLength)
{
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}
} // namespace

ScreenRect keepOnScreen(const ScreenRect &frame, const ScreenRect &workArea)
{
    if (workArea.width <= 0 || workArea.height <= 0)
        return frame;
    ScreenRect placed = frame;
    placed.left = fitted(frame.left, frame.width, workArea.left, workArea.width);
    placed.top = fitted(frame.top, frame.height, workArea.top, workArea.height);
    return placed;
}

} // namespace forms
