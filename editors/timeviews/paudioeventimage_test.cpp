#include "editors/timeviews/paudioeventimage.h"

#include "core/iptr.h"

#include <gtest/gtest.h>

namespace {

/** A straight line from (x0, y0) to (x1, y1), its range the same. */
IPtr<MInterpolator> line (double x0, double y0, double x1, double y1)
{
	auto curve = adoptPtr (new MLinearInterpolator);
	curve->addPoint (MPoint (0, y0));
	curve->addPoint (MPoint (1, y1));
	curve->setRange (x0, x1, 0, 1);
	curve->recalculate ();
	return curve;
}

} // namespace

// The curve product that scales an event's waveform: no curve gives 0, one
// its own value everywhere, more the product of those whose range (widened
// by 5) holds x, so a fade-in scales only its own stretch.
TEST (CombinedCurve, TheProductOfTheCurvesWhoseRangeHoldsX)
{
	MCombinedInterpolator none;
	EXPECT_EQ (none.getValue (3.), 0.);

	MCombinedInterpolator one;
	one.addCurve (line (0, 0, 10, 1).get ());
	EXPECT_DOUBLE_EQ (one.getValue (5.), 0.5);

	// A volume envelope at half over the whole event, a fade-in over its
	// first 10 pixels and a fade-out over 90 to 100.
	MCombinedInterpolator event;
	event.addCurve (line (0, 0.5, 100, 0.5).get ());
	event.addCurve (line (0, 0, 10, 1).get ());
	event.addCurve (line (90, 1, 100, 0).get ());
	const struct
	{
		double x, value;
	} cases[] = {
	    {0., 0.},       // the fade-in's start
	    {5., 0.25},     // half the fade-in, half the volume
	    {14., 0.5},     // within 5 of the fade-in's end: its end value, not run on
	    {50., 0.5},     // the envelope alone
	    {95., 0.25},    // half the fade-out
	    {100., 0.},     // the fade-out's end
	    {104., 0.},     // still within 5 of both ranges
	};
	for (const auto& c : cases)
		EXPECT_NEAR (event.getValue (c.x), c.value, 1e-9) << c.x;
	MCombinedInterpolator copy (event);
	EXPECT_EQ (copy.countCurves (), 3);
	EXPECT_NEAR (copy.getValue (5.), 0.25, 1e-9);
}
