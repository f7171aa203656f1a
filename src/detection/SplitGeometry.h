// Geometry of a split: its corners from centre, size and angle, and back; plus the angle
// and rotation helpers that detection and mouse editing share.
//
// Everything is computed in long double. Angles are degrees, clockwise on screen (y down).
#pragma once

#include "detection/Frame.h"

namespace fq {

// The angle brought into [0, 360) by whole turns: 360 is subtracted while it is >= 360,
// then 360 added while it is < 0. A value that is not finite gives NaN.
[[nodiscard]] long double NormalizeAngle(long double angle);

// Direction of the vector from (x1, y1) to (x2, y2) in [0, 360): right ~0, down ~90,
// left ~180, up ~270; 0 for a point to itself. A vector along an axis is nudged by 1e-7
// before the arctangent, so exactly right gives just below 360, exactly down just above
// 90, exactly left just above 180 and exactly up just below 270. Detection relies on
// these values; do not "fix" them.
[[nodiscard]] long double Bearing(long double x1, long double y1, long double x2, long double y2);

// The point turned about the centre by the angle (clockwise on screen when positive).
[[nodiscard]] TFPoint RotatePoint(TFPoint centre, TFPoint point, long double angle);

// One corner of the split: (centre.X + sx * width/2, centre.Y + sy * height/2) turned
// about the centre by rotangle. sx and sy are -1 or +1.
[[nodiscard]] TFPoint SplitCorner(const TFrame& split, int sx, int sy);

// Fills rotpts from centre, size and angle: top-left, top-right, bottom-left,
// bottom-right of the unrotated rectangle, each turned about the centre.
void UpdateSplitCorners(TFrame& split);

// Recomputes centerpt, width and height from the detected corners pts (fromDetected) or
// from rotpts, then scales width and height by 1 + expansionPercent/100 about the new
// centre (negative shrinks). rotangle and rotpts are left as they are; call
// UpdateSplitCorners afterwards when the corners are needed.
//  From pts:    centre = (|pts[3].X + pts[0].X| / 2, |pts[2].Y + pts[1].Y| / 2),
//               width  = (|pts[3].X - pts[2].X| + |pts[1].X - pts[0].X|) / 2,
//               height = (|pts[3].Y - pts[1].Y| + |pts[2].Y - pts[0].Y|) / 2.
//  From rotpts: centre = midpoint of the outer x and y extremes of the corners,
//               width  = |rotpts[0] rotpts[1]|, height = |rotpts[0] rotpts[2]|.
void UpdateSplitFromCorners(TFrame& split, bool fromDetected, long double expansionPercent);

} // namespace fq
