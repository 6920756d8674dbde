/*
 * Checks the wave and parabola shapes by worked values, notification counts, cloning, a binary
 * round trip and creation by class name. shapeOf builds a recalculated curve from a point list,
 * and ShapeCounter, added as a dependent, counts the messages a curve sends. Some tests write
 * period or phase directly, which derives nothing and tells nobody, unlike the setters that
 * recalculate. The counters live on the stack, so each is removed from its curves before the test
 * ends.
 */
#include "model/math/mshapeinterpolators.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "model/math/mbeziercurve.h"
#include "model/math/mspline.h"
#include "model/modelarchive_testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Recalculates once after the last point, so derived values exist before the first evaluate. A
// point count the shape does not handle leaves its defaults in place, which the three-point sine
// relies on.
template <class Curve> IPtr<Curve> shapeOf (std::initializer_list<MPoint> points)
{
	auto curve = adoptPtr (new Curve);
	for (const MPoint& p : points)
		curve->addPoint (p);
	curve->recalculate ();
	return curve;
}

// Counts each call without looking at the sender or the message, so one counter can serve two
// curves.
struct ShapeCounter : FObject
{
	void update (FUnknown*, int32 message) override { heard++; }
	int32 heard = 0;
};

TEST (MShapeInterpolators, SineAndPeriod)
{
	auto sine = shapeOf<MSineInterpolator> ({{0, 0}, {1, 2}});
	EXPECT_EQ (sine->amplitude, 2);
	// A quarter of period 1 is the angle 0.25 * 6.283185307 = 1.57079632675, the top of the sine.
	// The phase of 0.25 set next reaches the same angle from x = 0.
	EXPECT_DOUBLE_EQ (sine->evaluate (0.25), 2 * std::sin (1.57079632675));
	sine->phase = 0.25;
	EXPECT_DOUBLE_EQ (sine->evaluate (0), 2 * std::sin (1.57079632675));

	sine->period = 2;
	sine->phase = 1;
	sine->setPeriod (4);
	EXPECT_EQ (sine->period, 4);
	EXPECT_EQ (sine->phase, 2);
	// Both values are refused before the phase is rescaled, so period and phase stay as they were.
	sine->setPeriod (0);
	sine->setPeriod (-1);
	EXPECT_EQ (sine->period, 4);
	EXPECT_EQ (sine->phase, 2);
	sine->scalePeriod (0.5);
	EXPECT_EQ (sine->period, 2);
	EXPECT_EQ (sine->phase, 1);

	// Three points: nothing recalculated, nobody told; two: told.
	UpdateHandler::instance ();
	auto three = shapeOf<MSineInterpolator> ({{0, 0}, {1, 2}, {2, 0}});
	ShapeCounter counter;
	three->addDependent (&counter);
	three->recalculate ();
	EXPECT_EQ (counter.heard, 0);
	sine->addDependent (&counter);
	sine->recalculate ();
	EXPECT_EQ (counter.heard, 1);
	sine->removeDependent (&counter);
	EXPECT_EQ (three->amplitude, 0);
	three->removeDependent (&counter);
	// A period of 0 evaluates to 0 until recalculation makes it 80.
	auto still = shapeOf<MSineInterpolator> ({{0, 0}});
	still->period = 0;
	EXPECT_EQ (still->evaluate (3), 0);
	still->addPoint ({1, 1});
	still->recalculate ();
	EXPECT_EQ (still->period, 80);
}

TEST (MShapeInterpolators, TriangleAndSquare)
{
	auto triangle = shapeOf<MTriangleInterpolator> ({{0, 0}, {1, 1}});
	// Amplitude 1, period 1 and duty 0.5 put the peak at 0.5: the rise is 1 / 0.5 = 2, the fall -1
	// / 0.5 = -2, and the fall's offset 1 + 2 * 0.5 = 2.
	EXPECT_EQ (triangle->riseSlope, 2);
	EXPECT_EQ (triangle->riseOffset, 0);
	EXPECT_EQ (triangle->fallSlope, -2);
	EXPECT_EQ (triangle->fallOffset, 2);
	// 1.25 and -0.25 reduce to 0.25 and 0.75 within the first period; the rise gives 2 * 0.25 and
	// the fall 2 - 2 * 0.75, both 0.5.
	for (double x : {0.25, 0.75, 1.25, -0.25})
		EXPECT_DOUBLE_EQ (triangle->evaluate (x), 0.5) << x;
	EXPECT_DOUBLE_EQ (triangle->evaluate (0.5), 1);
	EXPECT_TRUE (std::isfinite (triangle->evaluate (1e300)));  // far beyond any period count

	auto instant = shapeOf<MTriangleInterpolator> ({{0, 0}, {1, 1}});
	instant->setDuty (0);
	EXPECT_EQ (instant->riseSlope, 0);
	EXPECT_EQ (instant->evaluate (0), 0);
	EXPECT_DOUBLE_EQ (instant->evaluate (0.25), 0.75);  // on the falling line from (0, 1)
	instant->setPeriod (2);                               // recalculates at once
	// With duty 0 the fall takes the whole period: -1 / (2 - 0).
	EXPECT_DOUBLE_EQ (instant->fallSlope, -0.5);

	auto square = shapeOf<MSquareInterpolator> ({{0, 0}, {1, 1}});
	struct Case
	{
		double x, value;
	} halves[] = {{0.25, 1}, {0.75, -1}, {-0.25, -1}, {-0.75, 1}};
	for (const Case& c : halves)
		EXPECT_EQ (square->evaluate (c.x), c.value) << c.x;
	square->setDuty (0.25);
	EXPECT_EQ (square->evaluate (-0.5), 1);
	EXPECT_EQ (square->evaluate (0.1), 1);
	EXPECT_EQ (square->evaluate (0.3), -1);
}

TEST (MShapeInterpolators, Parabola)
{
	auto parabola = shapeOf<MParabolaInterpolator> ({{0, 0}, {2, 8}});
	// 8 / 2^2 = 2. The distance from the first point is taken without its sign, so -1 and 1 give
	// the same value.
	EXPECT_EQ (parabola->coefficient, 2);
	EXPECT_EQ (parabola->evaluate (1), 2);
	EXPECT_EQ (parabola->evaluate (-1), 2);
	parabola->setRootShape (true);
	// The default exponent 2 lies above 1, so the root shape replaces it by 1 / 2 and the
	// coefficient is fitted again with 2^0.5.
	EXPECT_EQ (parabola->exponent, 0.5);
	EXPECT_DOUBLE_EQ (parabola->coefficient, 8 / std::sqrt (2.));
	UpdateHandler::instance ();
	ShapeCounter counter;
	parabola->addDependent (&counter);
	parabola->setRootShape (true);  // unchanged: no recalculation
	EXPECT_EQ (counter.heard, 0);
	parabola->setExponent (3);
	EXPECT_EQ (counter.heard, 1);
	parabola->removeDependent (&counter);

	auto backwards = shapeOf<MParabolaInterpolator> ({{2, 8}});
	backwards->appendPoint ({0, 0});  // the second point before the first
	backwards->recalculate ();
	// The appended point keeps index 1 although its x is smaller, and that order turns 8 / 4
	// negative.
	EXPECT_EQ (backwards->coefficient, -2);

	auto single = shapeOf<MParabolaInterpolator> ({{1, 5}});
	EXPECT_EQ (single->coefficient, 1);
	// A single point gives |4 - 1|^2 * 1 = 9; its value of 5 plays no part.
	EXPECT_EQ (single->evaluate (4), 9);
	// Without points evaluate returns 0 before it would read the first one.
	EXPECT_EQ (adoptPtr (new MParabolaInterpolator)->evaluate (3), 0);
}

TEST (MShapeInterpolators, NamesCopiesAndLoads)
{
	auto triangle = shapeOf<MTriangleInterpolator> ({{0, 0}, {1, 1}});
	triangle->setDuty (0.25);
	IPtr<MTriangleInterpolator> copy = adoptPtr (triangle->clone ());
	EXPECT_EQ (copy->duty, 0.25);
	EXPECT_EQ (copy->riseSlope, triangle->riseSlope);
	EXPECT_TRUE (copy->isTypeOf ("MWaveInterpolator"));
	EXPECT_TRUE (copy->isTypeOf ("MInterpolator"));
	EXPECT_FALSE (adoptPtr (new MParabolaInterpolator)->isTypeOf ("MWaveInterpolator"));
	// Only points and range are stored; a binary load derives the rest again.
	auto back = modeltest::loadBigEndian<MTriangleInterpolator> (modeltest::storeBigEndian (triangle.get ()));
	ASSERT_TRUE (back);
	// The duty of 0.25 is not stored, so the default returns and the slope is 1 / 0.5 = 2, where
	// the saved curve had 1 / 0.25 = 4.
	EXPECT_EQ (back->duty, 0.5);
	EXPECT_EQ (back->amplitude, 1);
	EXPECT_EQ (back->riseSlope, 2);
}

// Every curve class is created by its registered name, empty, with the
// chain of names its class test accepts; the abstract ones are not.
TEST (MShapeInterpolators, CreatedByName)
{
	struct Case
	{
		const char* name;
		std::vector<const char*> bases;
	} cases[] = {
	    {"MConstantInterpolator", {"MInterpolator"}},
	    {"MStepInterpolator", {"MInterpolator"}},
	    {"MLinearInterpolator", {"MInterpolator"}},
	    {"MPowerInterpolator", {"MInterpolator"}},
	    {"MEqualPowerInterpolator", {"MPowerInterpolator", "MInterpolator"}},
	    {"MSpline", {"MInterpolator"}},
	    {"MFramedSpline", {"MSpline", "MInterpolator"}},
	    {"MConstrainedSpline", {"MSpline", "MInterpolator"}},
	    {"MSineInterpolator", {"MWaveInterpolator", "MInterpolator"}},
	    {"MTriangleInterpolator", {"MWaveInterpolator", "MInterpolator"}},
	    {"MSquareInterpolator", {"MWaveInterpolator", "MInterpolator"}},
	    {"MParabolaInterpolator", {"MInterpolator"}},
	    {"MPoint", {}},
	    {"MBezierCurve", {}},
	};
	for (const Case& c : cases)
	{
		IPtr<FObject> object = adoptPtr (ClassFactory::instance ()->createObject (c.name));
		ASSERT_TRUE (object) << c.name;
		EXPECT_TRUE (object->isTypeOf (c.name, false)) << c.name;
		for (const char* base : c.bases)
			EXPECT_TRUE (object->isTypeOf (base)) << c.name << " " << base;
		EXPECT_TRUE (object->isTypeOf ("CmObject"));
		// The cast gives null for an object that is no MInterpolator, which skips the curve checks
		// for such classes.
		if (auto* curve = FCast<MInterpolator> (object.get ()))
		{
			EXPECT_EQ (curve->getPointCount (), 0) << c.name;
			EXPECT_EQ (curve->xMax, 1);
		}
	}
	for (const char* abstract : {"MInterpolator", "MWaveInterpolator"})
		EXPECT_FALSE (adoptPtr (ClassFactory::instance ()->createObject (abstract))) << abstract;
}

} // namespace
