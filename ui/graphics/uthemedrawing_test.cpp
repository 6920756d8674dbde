/*
 * Checks theme drawing through the text lines a recording back end keeps of the calls it receives.
 * ThemeScene connects a child view to that back end by way of a physical device. The tests open a
 * port on the child, throw away what the set-up recorded, draw, and compare the remaining lines in
 * full. Rectangles are expected in device coordinates, so the child's offset of (10, 20) is part
 * of the expected values.
 */
#include "ui/graphics/uthemedrawing.h"

#include "core/iptr.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uphysicaldrawdevice.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ThemeLines = std::vector<std::string>;

namespace
{

/** A view at (10, 20) in a root drawing on a physical device over a
 * recording back end; the ports' own set-up calls are dropped. */
struct ThemeScene
{
	// Members are destroyed in reverse order, so the root goes before the device and the device
	// before the back end.
	IPtr<uitest::RecordingBackEnd> backEnd = IPtr<uitest::RecordingBackEnd>::adopt (new uitest::RecordingBackEnd);
	IPtr<UPhysicalDrawDevice> device = IPtr<UPhysicalDrawDevice>::adopt (new UPhysicalDrawDevice);
	IPtr<UView> root = IPtr<UView>::adopt (new UView (URect (0, 0, 200, 100)));
	UView* child = new UView (URect (10, 20, 150, 90));

	ThemeScene ()
	{
		device->setBackEnd (backEnd.get ());
		root->addView (child);
		root->setDrawDevice (device.get ());
	}
	// Runs before any member is destroyed, so the root lets go of the device while both still
	// exist.
	~ThemeScene () { root->setDrawDevice (nullptr); }

	/** The theme calls only. */
	ThemeLines themeCalls ()
	{
		ThemeLines out;
		// The rfind call with position 0 is a prefix test. Clip changes pass as well, since the
		// tab and focus tests check their order relative to the theme lines. Tests also call this
		// function just to discard what was recorded so far.
		for (const std::string& line : backEnd->take ())
			if (line.rfind ("theme ", 0) == 0 || line.rfind ("setClipRect", 0) == 0)
				out.push_back (line);
		return out;
	}
};

} // namespace

TEST (ThemeDrawing, FrameTypesMapToTheirElements)
{
	struct Case
	{
		int32 type;
		const char* expected; // null: nothing drawn
	};
	// Fields that drawThemeFrame does not set appear with their defaults, such as state1, so a
	// changed default fails here too. The null rows cover the gaps in the numbering and a value
	// beyond each end.
	const Case cases[] = {
	    {0, "theme frame v0 state1 kind1 value0 style0 dir0 size0 adorn0 pos0 focus0"},
	    {7, "theme frame v0 state1 kind0 value0 style0 dir0 size0 adorn0 pos0 focus0"},
	    {8, "theme frame v0 state0 kind1 value0 style0 dir0 size0 adorn0 pos0 focus0"},
	    {2, "theme groupbox v0 state1 kind0 value0 style0 dir0 size0 adorn0 pos0 focus0"},
	    {3, "theme groupbox v0 state1 kind0 value0 style0 dir0 size0 adorn0 pos0 focus0"},
	    {4, "theme button v0 state1 kind8 value0 style0 dir0 size0 adorn0 pos0 focus0"},
	    {5, "theme button v0 state1 kind8 value1 style0 dir0 size0 adorn0 pos0 focus0"},
	    {11, "theme tabpane v0 state1 kind0 value0 style0 dir0 size0 adorn0 pos0 focus0"},
	    {12, "theme tabpane v0 state1 kind0 value0 style0 dir1 size0 adorn0 pos0 focus0"},
	    {13, "theme tab v0 state1 kind0 value0 style3 dir0 size0 adorn0 pos0 focus0"},
	    {14, "theme tab v0 state1 kind0 value0 style0 dir0 size0 adorn0 pos0 focus0"},
	    {15, "theme tab v0 state1 kind0 value0 style3 dir1 size0 adorn0 pos0 focus0"},
	    {16, "theme tab v0 state1 kind0 value0 style0 dir1 size0 adorn0 pos0 focus0"},
	    {17, "theme separator v0 state1 kind0 value0 style0 dir0 size0 adorn0 pos0 focus0"},
	    {1, nullptr},
	    {6, nullptr},
	    {9, nullptr},
	    {10, nullptr},
	    {18, nullptr},
	    {-1, nullptr},
	};
	ThemeScene scene;
	for (const Case& c : cases)
	{
		{
			// The inner block ends the port's life before the discarding call after it, so nothing
			// recorded by its destructor reaches the next case.
			UDrawPort port (scene.child);
			scene.themeCalls ();
			drawThemeFrame (&port, URect (1, 2, 31, 12), c.type);
			// The rectangle (1, 2, 31, 12) moved by the child's position: 1 + 10, 2 + 20, then
			// width 30 and height 10.
			EXPECT_EQ (scene.themeCalls (),
			           c.expected ? ThemeLines{std::string (c.expected) + " 11,22,30,10"} : ThemeLines{})
			    << c.type;
		}
		scene.themeCalls ();
	}

	// The port's scale and offset convert the rectangle.
	UDrawPort port (scene.child);
	// Only the scale changes and the offset stays (10, 20): x is 1 * 2 + 10 = 12, y is 2 * 3 + 20
	// = 26, and the size becomes 60 x 30.
	port.getTransform ().scaleX = 2;
	port.getTransform ().scaleY = 3;
	scene.themeCalls ();
	drawThemeTabPane (&port, URect (1, 2, 31, 12), false, false);
	EXPECT_EQ (scene.themeCalls (),
	           ThemeLines{"theme tabpane v1 state0 kind0 value0 style0 dir1 size0 adorn0 pos0 focus0 12,26,60,30"});
	// A null port must simply draw nothing. Type 0 is used because an unknown type would return
	// before the port is looked at.
	drawThemeFrame (nullptr, URect (0, 0, 5, 5), 0);
}

TEST (ThemeDrawing, TabsOfARowTakeTheirPositionStyleAndSeparatorsInsideTheirClip)
{
	struct Case
	{
		int32 index, selected, count;
		bool enabled;
		int32 style, adornment, position;
	};
	// The last three columns are enum values as numbers. Styles: 3 front, 0 behind, 4 and 2 the
	// same when disabled. Adornment: 8 leading separator, 24 leading and trailing. Positions: 0
	// first, 1 middle, 2 last, 3 only. Two rows go past the normal range: a count of 0 counts as a
	// single tab, and index 3 of 3 as the last.
	const Case cases[] = {
	    {0, 1, 3, true, 0, 8, 0},  {1, 1, 3, true, 3, 24, 1},  {2, 1, 3, true, 0, 0, 2},  {0, 0, 1, true, 3, 24, 3},
	    {0, 0, 0, true, 3, 24, 3}, {1, 1, 2, false, 4, 24, 2}, {3, 0, 3, false, 2, 8, 2}, {1, 0, 4, true, 0, 0, 1},
	};
	ThemeScene scene;
	for (const Case& c : cases)
	{
		UDrawPort port (scene.child);
		// A clip different from the view's own, so that the last expected line proves this one was
		// restored and not the full view.
		port.setClipRect (URect (0, 0, 100, 50));
		scene.themeCalls ();
		drawThemeTab (&port, URect (20, 0, 40, 18), true, c.index, c.selected, c.count, c.enabled);
		const std::string tab = "theme tab v1 state1 kind0 value0 style" + std::to_string (c.style) +
		                        " dir0 size0 adorn" + std::to_string (c.adornment) + " pos" +
		                        std::to_string (c.position) + " focus0 30,20,20,18";
		// The clip starts one unit left of the tab, at 29 with width 21, while the tab itself
		// keeps 30 and 20.
		EXPECT_EQ (scene.themeCalls (), (ThemeLines{"setClipRect 29,20,21,18", tab, "setClipRect 10,20,100,50"}))
		    << c.index << " of " << c.count;
	}

	// The focus ring: activated port, focus on.
	UDrawPort port (scene.child);
	// Drops the clip set when the port was made, so the one expected below must come from
	// drawThemeFocusRect. Its size is the child's, 140 x 70.
	scene.themeCalls ();
	drawThemeFocusRect (&port, URect (0, 0, 10, 5));
	EXPECT_EQ (scene.themeCalls (),
	           (ThemeLines{"setClipRect 10,20,140,70", // activation sets the view's clip
	                       "theme focus v0 state1 kind0 value0 style0 dir0 size0 adorn0 pos0 focus1 10,20,10,5"}));
	EXPECT_EQ (getThemeMetric (1), 23);
	EXPECT_EQ (getThemeMetric (0), 15);
	// Kind 7 has no metric of its own and gives the same value as kind 0.
	EXPECT_EQ (getThemeMetric (7), 15);
}
