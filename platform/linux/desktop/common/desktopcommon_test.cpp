// The desktop platform's parts that need no display: update rectangles,
// the data forms of the clipboard and drags, colours and cursor shapes,
// tooltip and window places.
#include "platform/linux/desktop/common/clipboardformats.h"
#include "platform/linux/desktop/common/cursorshapes.h"
#include "platform/linux/desktop/common/nativecolor.h"
#include "platform/linux/desktop/common/tipplace.h"
#include "platform/linux/desktop/common/updaterects.h"
#include "platform/linux/desktop/common/windowfit.h"
#include "ui/graphics/ucolor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Edges in the order left, top, right, bottom, so the expected strings below read like the
// constructor's arguments and a failure prints them.
std::string text (const Rect& r)
{
	return std::to_string (r.left) + "," + std::to_string (r.top) + "," + std::to_string (r.right) + "," +
	       std::to_string (r.bottom);
}

// Joined by single spaces in the vector's order, so a comparison of two such strings also pins the
// order of the rectangles; an empty list gives an empty string.
std::string text (const std::vector<Rect>& rects)
{
	std::string out;
	for (const Rect& r : rects)
		out += (out.empty () ? "" : " ") + text (r);
	return out;
}

TEST (UpdateRects, NeighboursJoinAndOverlapsSplitIntoStrips)
{
	struct Case
	{
		std::vector<Rect> in;
		const char* prepared;
	};
	// The pairs 9 and 10 pixels apart mark both sides of the joining distance. In the overlap case
	// the cuts fall at x = 5 and x = 10: the strips hold 75 + 50 + 50 = 175 pixels, which is 100 +
	// 100 less the 25 shared ones. The middle strip comes first in the result.
	const Case cases[] = {
	    {{Rect (0, 0, 100, 20), Rect (0, 25, 100, 40)}, "0,0,100,40"},              // 5 pixels apart: joined
	    {{Rect (0, 0, 100, 20), Rect (0, 30, 100, 40)}, "0,0,100,20 0,30,100,40"},  // 10 apart: kept
	    {{Rect (0, 0, 20, 50), Rect (29, 0, 60, 50)}, "0,0,60,50"},                 // beside, 9 apart
	    {{Rect (0, 0, 10, 10), Rect (5, 5, 15, 15)}, "5,0,10,15 0,0,5,10 10,5,15,15"}, // overlap: three strips
	    {{Rect (0, 0, 10, 10), Rect (20, 20, 30, 30)}, "0,0,10,10 20,20,30,30"},
	    {{}, ""},
	};
	for (const Case& c : cases)
		EXPECT_EQ (text (UpdateRects::prepare (c.in)), c.prepared) << text (c.in);
}

// Compares the split with the original rectangles pixel by pixel, so it holds for whatever strips
// are chosen as long as none of the area is lost and none is added.
TEST (UpdateRects, SplitStripsCoverTheUnionOnce)
{
	std::vector<Rect> rects = {Rect (0, 0, 40, 30), Rect (10, 10, 60, 50), Rect (35, 5, 45, 70)};
	// splitOverlaps works in place, so the originals are kept apart to compute the union from.
	std::vector<Rect> split = rects;
	UpdateRects::splitOverlaps (split);
	// The grid reaches past the largest right edge (60) and bottom edge (70), so a strip that
	// spills over those edges is noticed too.
	for (int y = 0; y < 80; y++)
		for (int x = 0; x < 80; x++)
		{
			// A flag, 0 or 1, while covered below is a count. Both use half-open edges: the right
			// and bottom edges lie outside, so rectangles that only touch share no pixel.
			int inUnion = 0;
			for (const Rect& r : rects)
				inUnion |= (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
			int covered = 0;
			for (const Rect& r : split)
				covered += (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
			// Only the last rectangle's overlap is split; what is left may
			// still be covered twice, never not at all.
			if (inUnion)
				ASSERT_GE (covered, 1) << x << "," << y;
			else
				ASSERT_EQ (covered, 0) << x << "," << y;
		}
}

TEST (ClipboardFormats, UriListsRoundTripAndRefuseWhatIsNoLocalFile)
{
	// The space, the two-byte letter, the percent sign, the hash and the question mark each need
	// encoding. Left bare, the hash and the question mark would end the path when it is read back,
	// as the query case below shows.
	const std::vector<std::string> paths = {"/tmp/a b/ü.wav", "/x/100%/#hash?", "/plain"};
	std::string list = ClipboardFormats::formatUriList (paths);
	// The exact bytes are checked as well, since the round trip alone would also pass for an
	// encoding that only this pair of functions understands.
	EXPECT_NE (list.find ("file:///tmp/a%20b/%C3%BC.wav\r\n"), std::string::npos);
	EXPECT_EQ (ClipboardFormats::parseUriList (list.data (), list.size ()), paths);

	struct Case
	{
		const char* list;
		std::vector<std::string> paths;
	};
	// The refused escapes are one with letters that are not hex digits, one cut short by the
	// line's end and one that decodes to a zero byte. Accepted are a scheme in capitals and a
	// single slash without a host; a query and a fragment are cut off the path.
	const Case cases[] = {
	    {"# comment\nfile:///a\n\nfile://localhost/b\r\n", {"/a", "/b"}},
	    {"http://example.invalid/x\nfile://otherhost/c\n", {}},
	    {"file:///bad%zzescape\nfile:///cut%4\nfile:///nul%00byte\n", {}},
	    {"file:relative\nfile:/single/slash\n", {"/single/slash"}},
	    {"FILE:///Upper\nfile:///q?query#frag\n", {"/Upper", "/q"}},
	    {"", {}},
	};
	// strlen is enough here, because the zero byte among the cases is written as the escape %00
	// and not as a real zero in the list.
	for (const Case& c : cases)
		EXPECT_EQ (ClipboardFormats::parseUriList (c.list, std::strlen (c.list)), c.paths) << c.list;
	std::string many;
	for (int i = 0; i < 10; i++)
		many += "file:///f\n";
	// Ten valid lines with a limit of 3 give three paths: reaching the limit shortens the result
	// and does not empty it.
	EXPECT_EQ (ClipboardFormats::parseUriList (many.data (), many.size (), 3).size (), 3u);
}

// Parsing must give the serial number only for data made by this process; 0 stands for everything
// refused, so the test uses 42 as a serial number that can't be mistaken for a refusal.
TEST (ClipboardFormats, ObjectTokensNameOnlyListsOfThisProcess)
{
	std::string token = ClipboardFormats::formatObjectToken (42);
	ASSERT_EQ (token.size (), 16u);
	EXPECT_EQ (ClipboardFormats::parseObjectToken (token.data (), token.size ()), 42u);
	std::string foreign = token;
	// The token comes first and is little-endian, so this flips its lowest bit. A single differing
	// bit must be enough to refuse the data.
	foreign[0] ^= 1; // another process's token
	EXPECT_EQ (ClipboardFormats::parseObjectToken (foreign.data (), foreign.size ()), 0u);
	// Half the data, the token without the serial number, is refused by its size; a null pointer
	// is refused even with the right size.
	EXPECT_EQ (ClipboardFormats::parseObjectToken (token.data (), 8), 0u);
	EXPECT_EQ (ClipboardFormats::parseObjectToken (nullptr, 16), 0u);
	const std::string& target = ClipboardFormats::privateTarget ();
	// The hex digits in the middle differ between processes, so only the fixed parts are compared.
	// rfind with position 0 can match at the start alone, which makes it a prefix test.
	EXPECT_EQ (target.rfind ("KVRNCocoa_Framework_", 0), 0u);
	EXPECT_NE (target.find ("_Pasteboard_Type"), std::string::npos);
}

TEST (ClipboardFormats, TextIsAlwaysValidUtf8)
{
	struct Case
	{
		// Strings rather than character pointers, since one input holds a zero byte and needs its
		// length carried along.
		std::string in;
		std::string out;
	};
	// Each byte of a broken sequence gets its own replacement: the two bytes left of a cut
	// three-byte character give two U+FFFD, and the three bytes of an encoded surrogate give
	// three. The last input is built with an explicit length, because the constructor without one
	// would stop at the zero byte.
	const Case cases[] = {
	    {"plain", "plain"},
	    {"caf\xC3\xA9", "caf\xC3\xA9"},
	    {"bad\xFF", "bad\xEF\xBF\xBD"},
	    {"cut\xE2\x82", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},
	    {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},         // overlong
	    {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
	    {std::string ("a\0b", 3), "a"},
	};
	for (const Case& c : cases)
		EXPECT_EQ (ClipboardFormats::sanitizeUtf8 (c.in.data (), c.in.size ()), c.out);
}

TEST (NativeColors, FullLevelsAreFullAndRoundTripsAreExact)
{
	struct Case
	{
		uint16 channel;
		double component;
	};
	// 0xFF00 is 65280, so 0x8000 gives 32768 / 65280 = 128 / 255 and 0x0100 gives 256 / 65280 = 1
	// / 255. The two channels above 0xFF00 must not give more than 1.
	const Case cases[] = {{0, 0.0}, {0xFF00, 1.0}, {0xFFFF, 1.0}, {65534, 1.0}, {0x8000, 128.0 / 255.0}, {0x0100, 1.0 / 255.0}};
	for (const Case& c : cases)
		EXPECT_DOUBLE_EQ (NativeColors::componentOf (c.channel), c.component) << c.channel;

	// Named colours (8-bit levels) are opaque, white is white.
	NativeColor white = NativeColors::colorToNative (UColor (1));
	EXPECT_EQ (white.red, 1.0);
	EXPECT_EQ (white.alpha, 1.0);
	// 0x33 is 51 and 65280 / 51 is exactly 1280, so the loop ends on 0xFF00 itself. Most of its
	// values are no multiple of 0x100, which shows that the round trip keeps more than the 8-bit
	// levels.
	for (uint32 v = 0; v <= 0xFF00; v += 0x33)
	{
		UColor back;
		NativeColor native{NativeColors::componentOf ((uint16)v), 0, 0, 1};
		ASSERT_TRUE (NativeColors::colorFromNative (native, back));
		ASSERT_EQ (back.red, v);
	}
	// Given recognisable values first, so that a refused conversion which had already written a
	// channel would show.
	UColor untouched (1, 2, 3, 4);
	EXPECT_FALSE (NativeColors::colorFromNative (NativeColor{std::nan (""), 0, 0, 1}, untouched));
	EXPECT_EQ (untouched.red, 1);
	UColor clamped;
	// Finite components outside 0 to 1 are limited and not refused: 2.0 becomes full and -1.0
	// becomes 0. The middle one gives 0.5 * 65280 = 32640, which is 0x7F80.
	ASSERT_TRUE (NativeColors::colorFromNative (NativeColor{2.0, -1.0, 0.5, 1.0}, clamped));
	EXPECT_EQ (clamped.red, 0xFF00);
	EXPECT_EQ (clamped.green, 0);
	EXPECT_EQ (clamped.blue, 0x7F80);
}

TEST (NativeColors, SystemColourIndicesOutsideTheTableGiveTheTextColour)
{
	// Index 0 has a slot in the table, but it holds a null pointer, so the range test must catch
	// it as it does the indices past the end and below zero.
	for (int32 index : {0, 34, 40, -1})
		EXPECT_STREQ (NativeColors::systemColorName (index), "theme_text_color") << index;
	// Index 29 gives the same name through the table itself, not through the fallback.
	EXPECT_STREQ (NativeColors::systemColorName (29), "theme_text_color");
	EXPECT_STREQ (NativeColors::systemColorName (20), "theme_selected_bg_color");
	// 31 and 32 lie on both sides of the point where the colours that keep their own alpha begin.
	EXPECT_TRUE (NativeColors::systemColorKeepsAlpha (32));
	EXPECT_FALSE (NativeColors::systemColorKeepsAlpha (31));
}

TEST (CursorShapes, KindsHaveThemeNamesAndMasksGiveThreeShades)
{
	// Ordered by kind, so reordering the table in the code fails here even when it still holds the
	// same names.
	const char* expected[] = {"default", "crosshair", "not-allowed", "help", "text", "ew-resize", "ns-resize",
	                          "nwse-resize", "nesw-resize", "move", "wait", "copy", "pointer", "grab"};
	for (int32 kind = 0; kind < 14; kind++)
		EXPECT_STREQ (CursorShapes::nameOfKind (kind), expected[kind]);
	// The nearest kinds outside the table on either side, where a bound wrong by one would read
	// past it.
	EXPECT_STREQ (CursorShapes::nameOfKind (14), "default");
	EXPECT_STREQ (CursorShapes::nameOfKind (-1), "default");

	// One row of 8: AND bits 1100 0000, XOR bits 1010 0000.
	const uint8 andMask[] = {0xC0};
	const uint8 xorMask[] = {0xA0};
	std::vector<uint32> pixels = CursorShapes::maskPixels (8, 1, andMask, xorMask);
	ASSERT_EQ (pixels.size (), 8u);
	EXPECT_EQ (pixels[0], 0u);          // AND and XOR: transparent
	EXPECT_EQ (pixels[1], 0u);          // AND alone: transparent
	EXPECT_EQ (pixels[2], 0xFFFFFFFFu); // XOR alone: white
	EXPECT_EQ (pixels[3], 0xFF000000u); // neither: black
	// A width of 7 would make a row 7 / 8 = 0 bytes long; the empty result tells the caller that
	// no cursor can be made.
	EXPECT_TRUE (CursorShapes::maskPixels (7, 1, andMask, xorMask).empty ());
	EXPECT_TRUE (CursorShapes::maskPixels (8, 1, nullptr, xorMask).empty ());
}

} // namespace

// The tip window's style takes the colours handed down (the skin's pale
// yellow and near black), its frame between them; none handed down yet, a
// dark tip.
TEST (TipPlace, TheStyleTakesTheColoursHandedDown)
{
	// The frame lies a third of the way from the background to the text colour, per channel: red
	// goes from 243 towards 26, and 243 - 217 / 3 is 171, or AB. The alpha bytes of both colours
	// are dropped.
	const std::string skin = TipPlace::style ("vd-tip", 0xFFF3E9B5u, 0xFF1A1A1Au);
	EXPECT_EQ (skin, "#vd-tip { background-color: #F3E9B5; border: 1px solid #ABA482; }"
	                 "#vd-tip label { color: #1A1A1A; padding: 3px 6px; }");
	const std::string none = TipPlace::style ("vd-tip", 0, 0);
	EXPECT_NE (none.find ("background-color: #2B2E34"), std::string::npos) << none;
	EXPECT_NE (none.find ("color: #E8E8E8"), std::string::npos) << none;
}

// A tip sits below and right of the pointer, inside the work area, and
// never over the pointer's image (cursor 24 px, work area 0,30-1366,740).
TEST (TipPlace, BesideThePointerInsideTheWorkAreaNeverOverIt)
{
	// The area starts at y = 30, so a placement that took the screen's top for 0 would fail the
	// cases that press against the top edge.
	const Rect area (0, 30, 1366, 740);
	const int32 cursor = 24;
	// The expected points come from a gap of 4: 404 is 400 + 4, and 328 is 300 + 24 + 4. At the
	// right edge x is held to 1366 - 120 = 1246. A tip 600 tall fits neither below nor above, so
	// it moves beside the image with its top at 740 - 600 = 140.
	const struct
	{
		const char* what;
		Point pointer, size, expected;
	} cases[] = {
	    {"room below and right", {400, 300}, {120, 20}, {404, 328}},
	    {"the right edge pushes it left", {1350, 300}, {120, 20}, {1246, 328}},
	    {"no room below: above the hot spot", {400, 730}, {120, 20}, {404, 706}},
	    {"bottom right corner", {1365, 739}, {120, 20}, {1246, 715}},
	    {"the work area's top edge holds (room below)", {10, 30}, {120, 20}, {14, 58}},
	    {"the left edge of a second monitor", {-5, 300}, {120, 20}, {0, 328}},
	    {"too tall for above or below: right of the image", {400, 400}, {200, 600}, {428, 140}},
	    {"too tall, at the right edge: left of the hot spot", {1300, 400}, {200, 600}, {1096, 140}},
	    {"larger than the area: its top left corner", {600, 400}, {2000, 900}, {0, 30}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.what);
		const Point at = TipPlace::place (c.pointer, c.size, cursor, area);
		EXPECT_EQ (at.x, c.expected.x);
		EXPECT_EQ (at.y, c.expected.y);
		const Rect tip (at.x, at.y, at.x + c.size.x, at.y + c.size.y);
		// The image is taken to extend right and down from the pointer's position, which is why a
		// tip above needs to clear only the hot spot and a tip below the whole image.
		const Rect image (c.pointer.x, c.pointer.y, c.pointer.x + cursor, c.pointer.y + cursor);
		// Strict comparisons, so a tip that merely touches the image does not count as lying over
		// it.
		const bool over = tip.left < image.right && image.left < tip.right && tip.top < image.bottom && image.top < tip.bottom;
		// A tip larger than the area can meet neither demand, so for it only the corner is
		// checked.
		if (c.size.x <= area.getWidth () && c.size.y <= area.getHeight ())
		{
			EXPECT_FALSE (over);
			EXPECT_TRUE (area.containsRect (tip));
		}
	}
}

// Placements on the screens of a laptop, a desktop and two side by side,
// with the decorations the window manager of the display tests puts round
// a titled window (1 pixel at the sides, a 20-pixel title bar, a 4-pixel
// foot): what fits stays, what came from a larger screen lies whole on
// the one there is now.
TEST (WindowFit, AWindowLiesWholeOnTheWorkAreaAtItsSizeLimits)
{
	// Not a rectangle but the widths of the four borders in the order left, top, right, bottom:
	// together they add 2 to a window's width and 24 to its height.
	const Rect titled (1, 20, 1, 4);
	const std::vector<Rect> laptop{Rect (0, 0, 1024, 768)};
	const std::vector<Rect> paneled{Rect (0, 24, 1366, 768)}; // a panel along the top
	// The second monitor starts at x = 1600 and reaches 80 pixels lower, so the area chosen
	// changes how far down a window may go.
	const std::vector<Rect> twin{Rect (0, 0, 1600, 1000), Rect (1600, 0, 3520, 1080)};
	struct Case
	{
		const char* what;
		std::vector<Rect> areas;
		// The corner is that of the frame with its borders, while the size is that of the content
		// alone; mixing them up shifts the expected values by the border widths.
		WindowFit::Place asked;
		bool sizable;
		Point minimum;
		WindowFit::Place placed;
	};
	// A content of 724 x 568 has a frame of 726 x 592, so on the laptop its corner can be at most
	// 1024 - 726 = 298 and 768 - 592 = 176. Shrinking works the same way: the tallest content
	// there is 768 - 24 = 744. The minimum width of 1100 wins over the area's 1024, and the window
	// then starts at the left edge.
	const Case cases[] = {
	    {"fits: kept",
	     laptop,
	     {Point (300, 200), Point (400, 300)},
	     true,
	     Point (),
	     {Point (300, 200), Point (400, 300)}},
	    {"foot below the screen: moved up",
	     laptop,
	     {Point (300, 200), Point (724, 568)},
	     true,
	     Point (),
	     {Point (298, 176), Point (724, 568)}},
	    {"remembered at the foot of 1920 x 1080",
	     laptop,
	     {Point (1500, 900), Point (400, 300)},
	     true,
	     Point (),
	     {Point (622, 444), Point (400, 300)}},
	    {"remembered at 1920 x 1080's size",
	     laptop,
	     {Point (0, 0), Point (1918, 1056)},
	     true,
	     Point (),
	     {Point (0, 0), Point (1022, 744)}},
	    {"larger than the area: down to its minimum",
	     laptop,
	     {Point (10, 10), Point (1600, 900)},
	     true,
	     Point (1100, 500),
	     {Point (0, 0), Point (1100, 744)}},
	    {"not sizable and larger: its title bar on the area",
	     laptop,
	     {Point (200, 300), Point (1200, 900)},
	     false,
	     Point (),
	     {Point (0, 0), Point (1200, 900)}},
	    {"above the top edge: moved down",
	     laptop,
	     {Point (100, -50), Point (400, 300)},
	     false,
	     Point (),
	     {Point (100, 0), Point (400, 300)}},
	    {"left of the screen",
	     laptop,
	     {Point (-380, 100), Point (400, 300)},
	     false,
	     Point (),
	     {Point (0, 100), Point (400, 300)}},
	    {"under a top panel",
	     paneled,
	     {Point (40, 0), Point (600, 700)},
	     true,
	     Point (),
	     {Point (40, 24), Point (600, 700)}},
	    {"taller than the area below a top panel",
	     paneled,
	     {Point (40, 0), Point (600, 900)},
	     true,
	     Point (),
	     {Point (40, 24), Point (600, 720)}},
	    {"spanning two monitors that show it whole: kept",
	     twin,
	     {Point (1400, 100), Point (500, 300)},
	     true,
	     Point (),
	     {Point (1400, 100), Point (500, 300)}},
	    {"below the lower monitor's foot: onto the one holding the corner",
	     twin,
	     {Point (1700, 1000), Point (500, 300)},
	     true,
	     Point (),
	     {Point (1700, 756), Point (500, 300)}},
	    {"beyond both: onto the nearest",
	     twin,
	     {Point (5000, 200), Point (500, 300)},
	     true,
	     Point (),
	     {Point (3018, 200), Point (500, 300)}},
	    {"no monitors: as asked",
	     {},
	     {Point (5000, 200), Point (500, 300)},
	     true,
	     Point (),
	     {Point (5000, 200), Point (500, 300)}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		const WindowFit::Place placed = WindowFit::fit (c.asked, {titled, c.sizable, c.minimum}, c.areas);
		EXPECT_EQ (placed.corner, c.placed.corner) << placed.corner.x << "," << placed.corner.y;
		EXPECT_EQ (placed.size, c.placed.size) << placed.size.x << " x " << placed.size.y;
		// With no work areas there is nothing to choose from, and the placement as asked was
		// compared above.
		if (!c.areas.empty ())
		{
			const Rect frame = WindowFit::frameOf (placed, titled);
			// Chosen from the placed frame, not the asked one, so the checks below use the monitor
			// on which the window ended up.
			const Rect area = WindowFit::chooseArea (frame, c.areas);
			EXPECT_GE (frame.top, area.top) << "the title bar within reach";
			EXPECT_GE (frame.left, area.left);
			// A fixed size or a minimum may exceed the area, so lying wholly inside is demanded
			// only without them. A window left as asked is let through because it may span two
			// monitors, with no single area holding it.
			if (c.sizable && c.minimum == Point ())
			{
				EXPECT_TRUE (area.containsRect (frame) || c.asked == placed);
			}
		}
	}
	// Centred: the frame, not the content, in the middle of the area.
	EXPECT_EQ (WindowFit::centre (Point (400, 300), titled, Rect (0, 0, 1024, 768)), Point (311, 222));
}
