/*
 * Checks the outlines that writeRoundRectPath and writePiePath build, without any drawing behind
 * them. Both write into a RecordingPathAccessor, which keeps the commands as text and the line
 * points as unrounded numbers. Rounded rectangles are compared as complete command lists. Pies are
 * checked through their first and last commands and, finely, through the raw points of the arc.
 */
#include "ui/graphics/graphicsfactory.h"

#include "platform/graphics/igraphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

/** An accessor that writes each command as text ("M x,y", "L x,y",
 * "C x,y x,y x,y", "Z"), coordinates rounded to 0.01. */
class RecordingPathAccessor : public Graphics::IGraphicsPathAccessor
{
public:
	std::vector<std::string> commands;
	std::vector<Graphics::PointD> lines; ///< the points of the lineTo commands
	bool countOnly = false;              ///< keeps no texts (long paths)

	// The recorder lives on the test's stack, so the reference calls count nothing and can never
	// delete it.
	tresult queryInterface (const TUID, void**) override { return kNoInterface; }
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	tresult moveTo (const Graphics::PointD& p) override
	{
		commands.push_back ("M " + text (p));
		return kResultOk;
	}
	tresult closeFigure (int32 close) override
	{
		commands.push_back (close ? "Z" : "z");
		return kResultOk;
	}
	tresult lineTo (const Graphics::PointD& p) override
	{
		if (!countOnly)
			commands.push_back ("L " + text (p));
		// The point is kept even with countOnly set, because the long sweep is judged by the size
		// of this list.
		lines.push_back (p);
		return kResultOk;
	}
	tresult curveTo (const Graphics::PointD& a, const Graphics::PointD& b, const Graphics::PointD& e) override
	{
		commands.push_back ("C " + text (a) + " " + text (b) + " " + text (e));
		return kResultOk;
	}

private:
	static std::string number (double v)
	{
		const double rounded = std::round (v * 100.0) / 100.0;
		std::string s = std::to_string (rounded);
		// Stripping stops at the decimal point, so the zeros of a whole number survive:
		// "100.000000" becomes "100." and then "100". A tiny negative such as -0.001 rounds to -0,
		// which the last line turns into "0".
		s.erase (s.find_last_not_of ('0') + 1);
		if (s.back () == '.')
			s.pop_back ();
		return s == "-0" ? "0" : s;
	}
	static std::string text (const Graphics::PointD& p) { return number (p.x) + "," + number (p.y); }
};

} // namespace

TEST (GraphicsPaths, RoundedRectanglesPutTheirControlPointsOnTheCorners)
{
	struct Case
	{
		const char* name;
		double radius;
		std::vector<std::string> commands;
	};
	// For the 100 by 40 rectangle, -1 gives a radius of 100 / 10 = 10. A radius of 60 is clamped
	// to 50 across and 20 down, and since it is below neither half, no straight edge is written.
	const Case cases[] = {
	    {"default radius: corners 10 by 10", -1,
	     {"M 10,0", "L 90,0", "C 100,0 100,0 100,10", "L 100,30", "C 100,40 100,40 90,40", "L 10,40",
	      "C 0,40 0,40 0,30", "L 0,10", "C 0,0 0,0 10,0", "Z"}},
	    {"a radius of half the width or more: no top or bottom edge", 60,
	     {"M 50,0", "C 100,0 100,0 100,20", "C 100,40 100,40 50,40", "C 0,40 0,40 0,20", "C 0,0 0,0 50,0", "Z"}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		RecordingPathAccessor path;
		writeRoundRectPath (path, Graphics::RectD {0, 0, 100, 40}, c.radius);
		EXPECT_EQ (path.commands, c.commands);
	}
}

TEST (GraphicsPaths, PiesStepOneDegreeAndCloseAtTheCentre)
{
	const Graphics::RectD box {0, 0, 200, 100};
	RecordingPathAccessor quarter;
	ASSERT_TRUE (writePiePath (quarter, 0.0f, float (M_PI / 2), box));
	ASSERT_GE (quarter.commands.size (), 4u);
	EXPECT_EQ (quarter.commands.front (), "M 100,50");
	EXPECT_EQ (quarter.commands[1], "L 200,50") << "the start angle's point";
	EXPECT_EQ (quarter.commands[quarter.commands.size () - 2], "L 100,50") << "back to the centre";
	EXPECT_EQ (quarter.commands.back (), "Z");
	// Start point, one arc point a degree until the sweep is used up (90
	// for a quarter), centre.
	EXPECT_EQ (quarter.lines.size (), 1u + 90u + 1u);
	// The angle has to be summed in float as the walk does it: one float rounding near 1 is about
	// 6e-8, which the half width of 100 already lifts above the tolerance of 1e-6.
	float angle = 0.0f;
	for (size_t i = 1; i + 1 < quarter.lines.size (); i++)
	{
		angle += 0.017453292f;
		EXPECT_NEAR (quarter.lines[i].x, 100 + 100 * std::cos (double (angle)), 1e-6);
		EXPECT_NEAR (quarter.lines[i].y, 50 + 50 * std::sin (double (angle)), 1e-6);
	}

	RecordingPathAccessor negative;
	ASSERT_TRUE (writePiePath (negative, 1.0f, -0.5f, box));
	// The two lines are the one to the start angle's point and the one back to the centre.
	EXPECT_EQ (negative.lines.size (), 2u) << "no arc points for a negative sweep";

	// No figure for a zero or non-finite sweep (an infinite sweep never
	// ends a degree loop); a huge finite one ends.
	for (float sweep : {0.0f, INFINITY, -INFINITY, NAN})
	{
		RecordingPathAccessor none;
		EXPECT_FALSE (writePiePath (none, 0.0f, sweep, box)) << sweep;
		EXPECT_TRUE (none.commands.empty ());
	}
	RecordingPathAccessor huge;
	huge.countOnly = true;
	EXPECT_TRUE (writePiePath (huge, 0.0f, 1e30f, box));
	// The sweep of 1e30 is cut to 1024 turns. Allowing 361 points a turn leaves room for float
	// rounding, and the 2 are the start point and the centre.
	EXPECT_LE (huge.lines.size (), 1024u * 361u + 2u);
}
