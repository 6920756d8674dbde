// Tests of the Bezier segments (the model's and the editors' drawing): a
// segment of four points.
#pragma once

#include "core/iptr.h"
#include "model/math/mbeziercurve.h"

namespace beziertest {

inline IPtr<MBezierCurve> bezierOf (UPoint a, UPoint b, UPoint c, UPoint d)
{
	auto curve = adoptPtr (new MBezierCurve);
	curve->setStartPoint (a);
	curve->setControlPoint1 (b);
	curve->setControlPoint2 (c);
	curve->setEndPoint (d);
	return curve;
}

} // namespace beziertest
