/*
 * Pins down the rules of the geometry types: polygon bounds and growth, the stored forms of URect
 * and UPoint, the edges of rectangles and the device-to-local mapping of UTransform2D. Two helpers
 * turn bounds and stored bytes into values that one expectation can compare, so a failure shows
 * all coordinates together. Each test builds its own objects and depends on no other test.
 */
#include "ui/base/ugeometry.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/graphics/upolygon.h"
#include "ui/graphics/utransform2d.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

namespace
{

std::string polygonBoundsText (const UPolygon& p)
{
	const URect& b = p.bounds;
	return std::to_string (b.left) + "," + std::to_string (b.top) + "," + std::to_string (b.right) + "," +
	       std::to_string (b.bottom);
}

/** The body as signed 32-bit little-endian integers. */
std::vector<int32> bodyIntegers (const std::vector<uint8>& bytes)
{
	std::vector<int32> out;
	// A tail shorter than four bytes is dropped. The bytes are widened to uint32 before shifting,
	// so the top byte never shifts into the sign of an int.
	for (size_t i = 0; i + 4 <= bytes.size (); i += 4)
		out.push_back (int32 (uint32 (bytes[i]) | uint32 (bytes[i + 1]) << 8 | uint32 (bytes[i + 2]) << 16 |
		                      uint32 (bytes[i + 3]) << 24));
	return out;
}

} // namespace

TEST (Polygon, BoundsIncludeTheExtremePointsTruncatedTowardZero)
{
	UPolygon polygon;
	EXPECT_EQ (polygon.count (), 0);
	// The bounds of an empty polygon are inverted, so the first point sets all four sides.
	EXPECT_EQ (polygonBoundsText (polygon), "32000,32000,-32000,-32000");
	EXPECT_TRUE (polygon.bounds.isEmpty ());
	polygon.addPoint (10.7, -3.2);
	EXPECT_EQ (polygonBoundsText (polygon), "10,-3,10,-3");
	polygon.addPoint (-0.5, 0.9);
	// -0.5 becomes 0, where rounding down would give -1.
	EXPECT_EQ (polygonBoundsText (polygon), "0,-3,10,0");
	// Widens the bounds without adding a point, so the count stays at 2.
	polygon.extendBounds (-7.9, 20.2);
	EXPECT_EQ (polygonBoundsText (polygon), "-7,-3,10,20");
	EXPECT_EQ (polygon.countPoints (), 2);

	polygon.setStart (4, 5);
	EXPECT_EQ (polygon.countPoints (), 1);
	EXPECT_EQ (polygonBoundsText (polygon), "4,5,4,5");
	polygon.offset (5, 5);
	EXPECT_EQ (polygon.getX (0), 9);
	EXPECT_EQ (polygonBoundsText (polygon), "4,5,4,5"); // offsetting leaves the bounds
	polygon.reset ();
	EXPECT_EQ (polygon.count (), 0);
	EXPECT_EQ (polygonBoundsText (polygon), "32000,32000,-32000,-32000");
}

TEST (Polygon, GrowsByAStepAndKeepsItsPoints)
{
	UPolygon polygon (48);
	// Twenty-five points carry 50 coordinates, more than the 48 passed to the constructor; points
	// 23 and 24 are read back to show that the values survive the growth.
	for (int32 i = 0; i < 25; i++)
		polygon.addPoint (i, -i);
	EXPECT_EQ (polygon.getCapacity (), 560);
	EXPECT_EQ (polygon.countPoints (), 25);
	EXPECT_EQ (polygon.getX (23), 23);
	EXPECT_EQ (polygon.getY (24), -24);
	UPolygon copy (polygon);
	EXPECT_EQ (copy.getCapacity (), 560);
	EXPECT_EQ (polygonBoundsText (copy), polygonBoundsText (polygon));
	IPtr<UPolygon> cloned = adoptPtr (polygon.clone ());
	EXPECT_EQ (cloned->countPoints (), 25);
}

TEST (Geometry, StoredFormsRoundTrip)
{
	URect rect (1, 2, 3, 4);
	std::vector<uint8> body = vdtest::storeBody (rect, kLittleEndian);
	EXPECT_EQ (bodyIntegers (body), (std::vector<int32> {2, 1, 4, 3})); // top, left, bottom, right
	URect loaded;
	ASSERT_TRUE (vdtest::loadBody (loaded, body));
	EXPECT_EQ (loaded, rect);

	UPoint point (-5, 7);
	body = vdtest::storeBody (point, kLittleEndian);
	EXPECT_EQ (bodyIntegers (body), (std::vector<int32> {-5, 7}));
	UPoint loadedPoint;
	ASSERT_TRUE (vdtest::loadBody (loadedPoint, body));
	EXPECT_EQ (loadedPoint, point);

	// A short body: what cannot be read becomes 0.
	URect shortRect (9, 9, 9, 9);
	// Four bytes cover only the first stored value, top, so 5 lands there and the old 9s give way
	// to 0.
	vdtest::loadBody (shortRect, {5, 0, 0, 0});
	EXPECT_EQ (shortRect, URect (0, 5, 0, 0));

	auto attributes = adoptPtr (new FAttributes);
	attributes->setInt ("L", 7);
	// Unlike a short body, absent attributes leave the old values: only left changes.
	URect partial (1, 2, 3, 4);
	EXPECT_TRUE (partial.loadAttributes (*attributes));
	EXPECT_EQ (partial, URect (7, 2, 3, 4));
}

TEST (Geometry, RectangleRulesAndClassIdentity)
{
	URect r (0, 0, 10, 10);
	EXPECT_TRUE (r.contains (UPoint (0, 0)));
	// The right edge is outside for points, yet rectangles that merely share an edge intersect,
	// with a result 0 wide.
	EXPECT_FALSE (r.contains (UPoint (10, 0)));
	URect touching (10, 0, 20, 10);
	EXPECT_TRUE (r.intersects (touching));
	URect common;
	EXPECT_TRUE (r.intersect (touching, common));
	EXPECT_EQ (common, URect (10, 0, 10, 10));
	URect reversed (5, 5, 1, 1); // never normalised
	EXPECT_TRUE (reversed.isEmpty ());
	EXPECT_EQ (reversed.left, 5);

	// isA accepts just the object's own class here, while isTypeOf with true also accepts
	// ancestors.
	EXPECT_FALSE (r.isA ("CmObject"));
	EXPECT_TRUE (r.isA ("URect"));
	EXPECT_TRUE (r.isTypeOf ("CmObject", true));
	EXPECT_TRUE (r.isTypeOf ("FObject", true));
	EXPECT_STREQ (UPolygon ().getClassName (), "UPolygon");
	EXPECT_STREQ (UTransform2D ().getClassName (), "UTransform2D");
}

TEST (Transform2D, MapsDevicePointsBack)
{
	struct Case
	{
		int32 offsetX, offsetY, scaleX, scaleY;
		Point device, local;
	};
	// toLocal subtracts the offset, then divides and drops the fraction: (30 - 10) / 2 = 10, and
	// -3 / 2 = -1.
	const Case cases[] = {
	    {10, 20, 1, 1, {15, 25}, {5, 5}},
	    {0, 0, 2, 1, {-3, 4}, {-1, 4}},
	    // Offset and scale together: the inverse of multiply-then-add.
	    {10, 0, 2, 3, {30, 9}, {10, 3}},
	};
	for (const Case& c : cases)
	{
		UTransform2D t;
		t.translate (Point (c.offsetX, c.offsetY));
		t.scaleBy (Point (c.scaleX, c.scaleY));
		UPoint p (c.device);
		t.toLocal (p);
		EXPECT_EQ (p, c.local) << c.device.x << "," << c.device.y;
		// Forward again lands on the device point when the scale divides it.
		if ((c.device.x - c.offsetX) % c.scaleX == 0)
		{
			EXPECT_EQ (p.x * t.scaleX + t.offsetX, c.device.x);
		}
	}
	UTransform2D t;
	t.scaleBy (Point (0, 2)); // a factor of 0 is ignored
	EXPECT_EQ (t.scaleX, 1);
	EXPECT_EQ (t.scaleY, 2);
	t.translate (Point (1, 1));
	URect r (3, 5, 7, 9);
	t.toLocal (r);
	// Both corners are mapped: top is (5 - 1) / 2 = 2, bottom is (9 - 1) / 2 = 4.
	EXPECT_EQ (r, URect (2, 2, 6, 4));
	t.reset ();
	EXPECT_EQ (t.scaleY, 1);
	EXPECT_EQ (t.offsetX, 0);
}
