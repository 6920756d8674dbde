// The zoom tool on an editor's ruler: a click halves the time per pixel
// around the clicked time, Option doubles it; the rubber band's rectangle
// as the zoom takes it. The colour tool's menu closed without a choice
// changes nothing.
#include "editors/timeviews/pedittools.h"

#include "editors/timeedit/ptimescaleview.h"
#include "editors/timeedit/timeedittestsupport.h"
#include "framework/commands/geditmodifiers.h"

#include <gtest/gtest.h>

TEST (ZoomTool, ClicksZoomAroundTheClickedTimeAndBandsKeepFivePixels)
{
	EditorRig rig;
	PZoomTool tool;
	const double before = rig.scale ()->getUnitsPerPixel ();
	const double clicked = rig.timeAt (500).seconds ();
	// The keys are set just for the press and cleared again, since the controller is shared by the
	// whole test.
	auto press = [&] (int32 modifiers) {
		rig.controller.setModifiers (modifiers);
		auto made = adoptPtr (tool.createManipulator (rig.ruler (), UPoint (500, 10)));
		rig.controller.setModifiers (0);
		return made;
	};
	auto made = press (0);
	ASSERT_TRUE (made);
	EXPECT_STREQ (made->getClassName (), "GNullManipulator");
	// A plain click applies the factor 0.5 to the time per pixel.
	EXPECT_NEAR (rig.scale ()->getUnitsPerPixel (), before * 0.5, before * 1e-6);
	double left = 0., right = 0.;
	rig.visible (left, right);
	EXPECT_NEAR ((left + right) / 2., clicked, 2. * before) << "the clicked time is the centre";
	// Option applies the factor 2 to the halved value, 0.5 * 2 = 1, so the scale is back where it
	// began.
	press (2);
	EXPECT_NEAR (rig.scale ()->getUnitsPerPixel (), before, before * 1e-6);
	// Without a time view there is no manipulator at all, not even one that does nothing.
	EXPECT_EQ (tool.createManipulator (nullptr, UPoint ()), nullptr);

	// The first band is 3 pixels wide, so its right edge becomes 100 + 5. The second loses its
	// part left of 0 and is still wide enough, and the third passes unchanged.
	struct Band
	{
		URect band, zoomed;
	} bands[] = {
	    {URect (100, 0, 103, 20), URect (100, 0, 105, 20)},
	    {URect (-10, 0, 50, 20), URect (0, 0, 50, 20)},
	    {URect (100, 0, 200, 20), URect (100, 0, 200, 20)},
	};
	for (const Band& b : bands)
	{
		PZoomManipulator zoom (rig.ruler (), UPoint (), nullptr);
		zoom.setBandRect (b.band);
		EXPECT_EQ (zoom.zoomRect (), b.zoomed) << b.band.left;
	}
	PZoomManipulator zoom (rig.ruler (), UPoint (), nullptr);
	zoom.setBandRect (URect (100, 0, 200, 20));
	// Read before finish, which changes the scale that timeAt depends on.
	const double t1 = rig.timeAt (100).seconds ();
	const double t2 = rig.timeAt (200).seconds ();
	EXPECT_TRUE (zoom.finish ());
	rig.visible (left, right);
	EXPECT_NEAR (left, t1, (t2 - t1) * 0.02) << "the band's span becomes the visible range";
	EXPECT_NEAR (right, t2, (t2 - t1) * 0.02);
	// Nothing here sets the mode, so this checks its initial value.
	EXPECT_TRUE (PZoomTool::getZoomMode ());
}

TEST (ColorTool, TheModifierSetComesWithTheToolAndAnUnusableMenuChangesNothing)
{
	EditorRig rig;
	PColorTool tool (rig.ruler ());
	GEditModifiers* set = GEditModifierPool::instance ().findModifiers (u"Color Tool");
	ASSERT_NE (set, nullptr);
	EXPECT_EQ (set->getModifier ("Sample Event Color"), 2);
	EXPECT_EQ (set->getModifier ("Popup Event Colors"), 4);
	EXPECT_EQ (tool.popupColors (nullptr, UPoint ()), -2) << "no colour set: no choice";
	EXPECT_EQ (tool.getCurrentColorIndex (), -1);
	// The tool's constructor put the set into the shared pool. It is taken out again so that it
	// does not stay there for later tests.
	GEditModifierPool::instance ().removeModifiers (set);
}
