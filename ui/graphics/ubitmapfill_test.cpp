/*
 * Checks which parts of a bitmap the fill functions draw, and where, by reading a log of draw
 * calls. FillScene ties a view to a recording device; a drawing check opens a UDrawPort on that
 * view, empties the log, paints, and then keeps the drawBitmapRect lines, in most cases rewritten
 * as "source>destination". Whole lists are compared, so the order of the parts matters as much as
 * their coordinates. Margin fitting, optical bounds and the colours of UBitmapFill are checked on
 * plain values and pixels instead.
 */
#include "ui/graphics/ubitmapfill.h"

#include "core/iptr.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/udrawport.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include <algorithm>

using FillLines = std::vector<std::string>;

namespace
{

/** A 300 x 200 view drawing into a recording device; a bitmap of a size
 * without pixels. */
struct FillScene
{
	IPtr<uitest::RecordingDrawDevice> device = IPtr<uitest::RecordingDrawDevice>::adopt (new uitest::RecordingDrawDevice);
	IPtr<UView> view = IPtr<UView>::adopt (new UView (URect (0, 0, 300, 200)));
	FillScene () { view->setDrawDevice (device.get ()); }
	// The device is detached before the members go, so the view never ends with a device still set
	// on it.
	~FillScene () { view->setDrawDevice (nullptr); }

	/** The bitmap parts drawn ("source > destination"). */
	FillLines draw (int32 mode, int32 w, int32 h, const URect& dest, const URect& update, const URect& margins = URect ())
	{
		IPtr<uitest::RecordingBitmap> bitmap = adoptPtr (new uitest::RecordingBitmap (w, h));
		{
			// The block closes the port before the log is read, so drawing done at the port's end
			// would be in the log too.
			UDrawPort port (view.get ());
			// Empties the log after the port is open, so that only calls from the fill itself are
			// left to compare.
			device->take ();
			drawBitmapByMode (port, bitmap.get (), mode, dest, update, margins);
		}
		FillLines out;
		for (const std::string& line : device->take ())
			if (line.rfind ("drawBitmapRect ", 0) == 0)
			{
				// The prefix is 15 characters long and the mode takes 2 more, hence 17.
				// "drawBitmapRect 0,0,10,6 10,0,20,6 0" becomes "0,0,10,6 10,0,20,6", and its
				// first space, between the two rectangles, then turns into ">".
				std::string rest = line.substr (15, line.size () - 17); // without the mode " 0"
				rest[rest.find (' ')] = '>';
				out.push_back (rest);
			}
		return out;
	}
};

} // namespace

TEST (BitmapFill, RepeatedModesKeepTheirGridAnchored)
{
	FillScene scene;
	// Larger than every destination below, so no part is left out because of the update area.
	const URect all (-1000, -1000, 1000, 1000);
	struct Case
	{
		int32 mode, w, h;
		URect dest, update;
		FillLines expected;
	};
	// Mode 0 repeats along x, mode 1 along y and mode 4 along both. On an axis that isn't repeated
	// the source takes the length of the destination, not of the bitmap: a bitmap 4 high on a
	// destination 6 high gives source 0,0,10,6. The last tile is cut in source and destination
	// alike: width 25 with tiles of 10 leaves 5. A repeated axis of length zero draws nothing, and
	// neither do modes 7, 8 and 11 here.
	const Case cases[] = {
	    {0, 10, 4, {0, 0, 25, 6}, all, {"0,0,10,6>0,0,10,6", "0,0,10,6>10,0,20,6", "0,0,5,6>20,0,25,6"}},
	    {0, 10, 4, {0, 0, 25, 6}, {12, 0, 18, 6}, {"0,0,10,6>10,0,20,6"}},
	    {0, 0, 4, {0, 0, 25, 6}, all, {}},
	    {1, 4, 10, {0, 0, 6, 15}, all, {"0,0,6,10>0,0,6,10", "0,0,6,5>0,10,6,15"}},
	    {1, 4, 0, {0, 0, 6, 15}, all, {}},
	    {4, 10, 10, {5, 5, 25, 20}, all,
	     {"0,0,10,10>5,5,15,15", "0,0,10,10>15,5,25,15", "0,0,10,5>5,15,15,20", "0,0,10,5>15,15,25,20"}},
	    // A repaint in the middle of a tiled area keeps the tiles at the corner.
	    {4, 10, 10, {0, 0, 40, 40}, {16, 16, 18, 18}, {"0,0,10,10>10,10,20,20"}},
	    {4, 10, 0, {0, 0, 40, 40}, all, {}},
	    {7, 10, 10, {0, 0, 40, 40}, all, {}},
	    {8, 10, 10, {0, 0, 40, 40}, all, {}},
	    {11, 10, 10, {0, 0, 40, 40}, all, {}},
	};
	for (const Case& c : cases)
		EXPECT_EQ (scene.draw (c.mode, c.w, c.h, c.dest, c.update), c.expected) << c.mode;
}

TEST (BitmapFill, MarginModes)
{
	FillScene scene;
	const URect all (-1000, -1000, 1000, 1000);
	struct Case
	{
		int32 mode, w, h;
		URect dest, margins;
		FillLines expected;
	};
	// Margins are left, top, right, bottom. In the first case the bitmap is 10 wide with margins
	// of 3, so its middle is 4 wide; on a destination of 20 the middle must fill 14, giving tiles
	// of 4, 4, 4 and 2. Mode 3 does the same along y. Mode 5 goes row by row through 4 x 4 parts;
	// mode 6 leaves out the 4 centre tiles and draws top row, left edge, right edge, bottom row.
	// Mode 9 runs clockwise from the top left corner and ends with the centre.
	const Case cases[] = {
	    // One row at the top, however tall the destination.
	    {2, 10, 6, {0, 0, 20, 50}, {3, 0, 3, 0},
	     {"0,0,3,6>0,0,3,6", "3,0,7,6>3,0,7,6", "3,0,7,6>7,0,11,6", "3,0,7,6>11,0,15,6", "3,0,5,6>15,0,17,6",
	      "7,0,10,6>17,0,20,6"}},
	    // Narrower than the margins: no middle, the right part over the left.
	    {2, 10, 6, {0, 0, 4, 6}, {3, 0, 3, 0}, {"0,0,3,6>0,0,3,6", "7,0,10,6>1,0,4,6"}},
	    {3, 6, 10, {0, 0, 6, 12}, {0, 2, 0, 3}, {"0,0,6,2>0,0,6,2", "0,2,6,7>0,2,6,7", "0,2,6,4>0,7,6,9", "0,7,6,10>0,9,6,12"}},
	    {5, 6, 6, {0, 0, 8, 8}, {2, 2, 2, 2},
	     {"0,0,2,2>0,0,2,2", "2,0,4,2>2,0,4,2", "2,0,4,2>4,0,6,2", "4,0,6,2>6,0,8,2", "0,2,2,4>0,2,2,4",
	      "2,2,4,4>2,2,4,4", "2,2,4,4>4,2,6,4", "4,2,6,4>6,2,8,4", "0,2,2,4>0,4,2,6", "2,2,4,4>2,4,4,6",
	      "2,2,4,4>4,4,6,6", "4,2,6,4>6,4,8,6", "0,4,2,6>0,6,2,8", "2,4,4,6>2,6,4,8", "2,4,4,6>4,6,6,8",
	      "4,4,6,6>6,6,8,8"}},
	    {6, 6, 6, {0, 0, 8, 8}, {2, 2, 2, 2},
	     {"0,0,2,2>0,0,2,2", "2,0,4,2>2,0,4,2", "2,0,4,2>4,0,6,2", "4,0,6,2>6,0,8,2", "0,2,2,4>0,2,2,4",
	      "0,2,2,4>0,4,2,6", "4,2,6,4>6,2,8,4", "4,2,6,4>6,4,8,6", "0,4,2,6>0,6,2,8", "2,4,4,6>2,6,4,8",
	      "2,4,4,6>4,6,6,8", "4,4,6,6>6,6,8,8"}},
	    // Stretched: margins 10/10 on a width of 15 become 7/8.
	    {9, 30, 30, {0, 0, 15, 40}, {10, 10, 10, 10},
	     {"0,0,7,10>0,0,7,10", "7,0,22,10>7,0,7,10", "22,0,30,10>7,0,15,10", "22,10,30,20>7,10,15,30",
	      "22,20,30,30>7,30,15,40", "7,20,22,30>7,30,7,40", "0,20,7,30>0,30,7,40", "0,10,7,20>0,10,7,30",
	      "7,10,22,20>7,10,7,30"}},
	};
	for (const Case& c : cases)
	{
		FillLines drawn = scene.draw (c.mode, c.w, c.h, c.dest, all, c.margins);
		// The table lists all nine parts of mode 9, including those whose destination runs from 7
		// to 7. Dropping these three, top, bottom and centre, leaves the six that should be drawn.
		if (c.mode == 9)
		{
			// Parts of no width are skipped.
			FillLines expected;
			for (const std::string& line : c.expected)
			{
				// Only the destination decides: the source of a dropped part can still have a
				// width, as in 7,0,22,10.
				const std::string dest = line.substr (line.find ('>') + 1);
				int32 l, t, r, b;
				std::sscanf (dest.c_str (), "%d,%d,%d,%d", &l, &t, &r, &b);
				if (l < r && t < b)
					expected.push_back (line);
			}
			EXPECT_EQ (drawn, expected);
		}
		else
			EXPECT_EQ (drawn, c.expected) << c.mode;
	}
	// Mode 10 leaves the centre out.
	FillLines border = scene.draw (10, 30, 30, {0, 0, 60, 60}, all, {10, 10, 10, 10});
	// Eight parts are the four corners and four edges. The same call in mode 9 has the centre as
	// its last part, which shows that the string looked for here is the right one.
	EXPECT_EQ (border.size (), 8u);
	EXPECT_EQ (std::count (border.begin (), border.end (), "10,10,20,20>10,10,50,50"), 0);
	EXPECT_EQ (scene.draw (9, 30, 30, {0, 0, 60, 60}, all, {10, 10, 10, 10}).back (), "10,10,20,20>10,10,50,50");
	// Partial repaints skip what lies beside them.
	EXPECT_EQ (scene.draw (5, 6, 6, {0, 0, 8, 8}, {0, 0, 2, 2}, {2, 2, 2, 2}),
	           (FillLines{"0,0,2,2>0,0,2,2", "2,0,4,2>2,0,4,2", "0,2,2,4>0,2,2,4", "2,2,4,4>2,2,4,4"}));
}

TEST (BitmapFill, MarginsFitAndOpticalBounds)
{
	URect m (10, 3, 10, 3);
	// The margins add up to 20 on a width of 15, so they shrink in proportion; the odd pixel goes
	// to the right one, giving 7 and 8. Top and bottom need only 6 of 100 and stay.
	fitMargins (m, URect (0, 0, 15, 100));
	EXPECT_EQ (m, URect (7, 3, 8, 3));
	URect none (0, 0, 0, 0);
	// Zero margins on an empty rectangle must come back unchanged.
	fitMargins (none, URect (0, 0, 0, 0));
	EXPECT_EQ (none, URect (0, 0, 0, 0));

	IPtr<UBitmap> clear = uitest::filledBitmap (8, 8, 0x00000000);
	URect r (0, 0, 8, 8);
	// The rectangle is both input and result. With no pixel above the threshold it keeps its old
	// value, so the next call starts from the full 8 x 8 again.
	getOpticalBounds (clear.get (), r, 0.5f);
	EXPECT_EQ (r, URect (0, 0, 8, 8));
	std::vector<uint32> words (64, 0);
	words[4 * 8 + 3] = 0xFF000000; // (3, 4) opaque
	words[1 * 8 + 6] = 0x7F000000; // alpha 127 = the threshold byte of 0.5: not counted
	IPtr<UBitmap> dot = uitest::bitmapOfWords (8, 8, words);
	getOpticalBounds (dot.get (), r, 0.5f);
	// Right and bottom are exclusive, so one pixel at (3, 4) gives a rectangle of size 1 x 1.
	EXPECT_EQ (r, URect (3, 4, 4, 5));
}

TEST (BitmapFill, ColourFillsClampAndRecolour)
{
	// The opacity of 1.5 is limited to 1 on construction, and -0.2 to 0 by the setter. The pixel
	// stays opaque even at opacity 0, so opacity is kept apart from the pixels.
	IPtr<UBitmapFill> fill = adoptPtr (new UBitmapFill (4, 4, UColor (0xFF102030u), 1.5f));
	EXPECT_EQ (fill->getOpacity (), 1.0);
	fill->setOpacity (-0.2f);
	EXPECT_EQ (fill->getOpacity (), 0.0);
	EXPECT_EQ (uitest::pixelAt (*fill, 2, 2), 0xFF102030u);
	EXPECT_STREQ (fill->getClassName (), "UBitmapFill");
	EXPECT_TRUE (fill->isTypeOf ("UBitmap", true));
	// The same colour again leaves the pixels alone.
	fill->colorize (UColor (0xFF000000u), 0);
	fill->setColor (UColor (0xFF102030u));
	EXPECT_EQ (uitest::pixelAt (*fill, 0, 0), 0xFF000000u);
	fill->setColor (UColor (0xFF405060u));
	EXPECT_EQ (uitest::pixelAt (*fill, 0, 0), 0xFF405060u);
	IPtr<UBitmapFill> copy = adoptPtr (fill->clone ());
	EXPECT_EQ (copy->getColor (), fill->getColor ());

	FillScene scene;
	{
		UDrawPort port (scene.view.get ());
		scene.device->take ();
		fill->fill (port, URect (0, 0, 6, 4));
	}
	FillLines calls = scene.device->take ();
	// Tiles of 4 x 4 on a width of 6 need two columns and one row.
	EXPECT_EQ (std::count_if (calls.begin (), calls.end (), [] (const std::string& s) { return s.rfind ("drawBitmapRect", 0) == 0; }), 2);

	// Other dependents may already be registered, so the count is taken relative to this value.
	const int32 dependents = ISkinDependent::countDependents ();
	{
		// The name isn't found, so the fallback colour is used, and skinChanged must keep it.
		IPtr<USkinBitmapFill> skinFill = adoptPtr (new USkinBitmapFill (2, 2, "nosuchskincolor", UColor (0xFF00FF00u), 0.5f));
		EXPECT_EQ (ISkinDependent::countDependents (), dependents + 1);
		EXPECT_EQ (skinFill->getColor ().getARGB (), 0xFF00FF00u);
		skinFill->skinChanged ();
		EXPECT_EQ (uitest::pixelAt (*skinFill, 1, 1), 0xFF00FF00u);
	}
	EXPECT_EQ (ISkinDependent::countDependents (), dependents);
}

// Offset-aligned tiles: the grid is fixed in offset space, the first tile
// at the floor multiple, so a negative offset leaves no strip uncovered.
// Fitted drawing: unscaled and centred when the bitmap fits, else scaled
// to the largest size of its aspect ratio (also with the stretch flag).
TEST (BitmapFill, AlignedTilesAndFittedBitmaps)
{
	FillScene scene;
	// Does the work of FillScene::draw for any painting function, handing it the port and a 40 x
	// 40 bitmap.
	auto drawn = [&] (auto&& paint) {
		IPtr<uitest::RecordingBitmap> bitmap = adoptPtr (new uitest::RecordingBitmap (40, 40));
		{
			UDrawPort port (scene.view.get ());
			scene.device->take ();
			paint (port, bitmap.get ());
		}
		FillLines out;
		for (const std::string& line : scene.device->take ())
			if (line.rfind ("drawBitmapRect ", 0) == 0)
			{
				std::string rest = line.substr (15, line.size () - 17);
				rest[rest.find (' ')] = '>';
				out.push_back (rest);
			}
		return out;
	};
	FillLines shifted = drawn ([] (UDrawPort& port, UBitmap* b) {
		// With offset 30 the first column shows only source 30 to 40, on 0 to 10. Further columns
		// begin at 10, 50 and 90, and rows at 0 and 40, which makes 8 tiles.
		drawBitmapTiledAligned (port, b, URect (0, 0, 100, 50), UPoint (30, 0));
	});
	ASSERT_FALSE (shifted.empty ());
	EXPECT_EQ (shifted.front (), "30,0,40,40>0,0,10,40") << "the first tile's visible part";
	EXPECT_EQ (shifted.size (), 8u) << "4 columns of 2 rows";

	FillLines negative = drawn ([] (UDrawPort& port, UBitmap* b) {
		// Rounding -30 down to a multiple of 40 gives -40, so the first tile begins 10 left of the
		// rectangle. Rounding towards zero would start it at 30 and leave a gap.
		drawBitmapTiledAligned (port, b, URect (0, 0, 100, 50), UPoint (-30, -10));
	});
	ASSERT_FALSE (negative.empty ());
	EXPECT_EQ (negative.front (), "10,30,40,40>0,0,30,10") << "from the tile at -40, -40: nothing left uncovered";

	struct Fit
	{
		int32 w, h;
		URect rect;
		bool stretch;
		std::string expected;
	} fits[] = {
	    {100, 50, {0, 0, 300, 300}, false, "0,0,100,50>100,125,200,175"},
	    {100, 50, {0, 0, 300, 300}, true, "0,0,100,50>0,75,300,225"},
	    {400, 100, {0, 0, 200, 200}, false, "0,0,400,100>0,75,200,125"},
	    {100, 400, {10, 0, 210, 200}, false, "0,0,100,400>85,0,135,200"},
	};
	for (const Fit& f : fits)
	{
		IPtr<uitest::RecordingBitmap> bitmap = adoptPtr (new uitest::RecordingBitmap (f.w, f.h));
		// Uses the captured bitmap of the case's size and ignores the 40 x 40 one passed in.
		FillLines lines = drawn ([&] (UDrawPort& port, UBitmap*) { drawBitmapFitted (port, bitmap.get (), f.rect, f.stretch); });
		EXPECT_EQ (lines, FillLines {f.expected}) << f.w << "x" << f.h << " stretch " << f.stretch;
	}
	IPtr<uitest::RecordingBitmap> empty = adoptPtr (new uitest::RecordingBitmap (0, 10));
	EXPECT_TRUE (drawn ([&] (UDrawPort& port, UBitmap*) {
		             drawBitmapFitted (port, empty.get (), URect (0, 0, 10, 10), true);
		             drawBitmapTiledAligned (port, empty.get (), URect (0, 0, 10, 10), UPoint ());
	             }).empty ());
}
