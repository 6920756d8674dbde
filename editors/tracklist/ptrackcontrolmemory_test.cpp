#include "editors/tracklist/ptracklist.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "model/commands/commandtestsupport.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ucontrol.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "values/uvalue.h"

using namespace commandtest;

namespace {

/** A project of two tracks with its track-zoom button; popups answer the
 * item with the tag asked for (0 dismisses) and keep what they showed. */
struct ZoomMenuRig : Project
{
	UController controller {0};
	IPtr<PTrackList> list = adoptPtr (new PTrackList (root.get (), -1));
	IPtr<UView> parent = adoptPtr (new UView (URect (0, 0, 200, 200)));
	PTrackControlMemory* memory = new PTrackControlMemory (URect (0, 0, 16, 40), list.get ());
	static inline int32 answer = 0;
	static inline std::vector<std::string> titles;
	static inline std::vector<bool> checked;
	static inline std::vector<bool> enabled;

	ZoomMenuRig ()
	{
		parent->addView (memory);
		titles.clear ();
		checked.clear ();
		HeadlessServices::setMenuPopupHandler ([] (UMenu* menu, const Point&) -> UMenuItem* {
			titles.clear ();
			checked.clear ();
			enabled.clear ();
			for (int32 i = 0; i < menu->countItems (); ++i)
			{
				titles.emplace_back (String (menu->getItem (i)->getTitle ()).text8 ());
				checked.push_back (menu->getItem (i)->isChecked ());
				enabled.push_back (menu->getItem (i)->isSeparator () || menu->getItem (i)->updateEnabled ());
			}
			return answer ? menu->findItemByTag (answer) : nullptr;
		});
	}
	~ZoomMenuRig () { HeadlessServices::setMenuPopupHandler (nullptr); }
	UControl* button () const { return FCast<UControl> (memory->getChildAt (0)); }
	void choose (int32 tag)
	{
		answer = tag;
		button ()->press ();
		button ()->getValue ()->setValue (0);
		answer = 0;
	}
};

} // namespace

// The button opens the menu only when pressed; the menu lists the zoom
// commands in their order, then the snap switch checked as the list is.
TEST (TrackZoomMenu, OpensOnAPressWithTheCommandsAndTheSnapState)
{
	ZoomMenuRig rig;
	ASSERT_NE (rig.button (), nullptr);
	EXPECT_EQ (rig.memory->countChildren (), 1);
	EXPECT_EQ (rig.button ()->getFrame (), URect (0, 24, 16, 40)) << "the bottom square of the view";
	const int32 before = HeadlessServices::countMenuPopups ();
	rig.button ()->getValue ()->setValueAndNotify (0);
	EXPECT_EQ (HeadlessServices::countMenuPopups (), before) << "a value back at 0 opens nothing";

	rig.list->setSnapped (true);
	rig.choose (0);
	EXPECT_EQ (HeadlessServices::countMenuPopups (), before + 1);
	const std::vector<std::string> expected {"Zoom Tracks 1 Row", "Zoom Tracks 2 Rows", "Zoom Tracks 3 Rows",
	                                         "Zoom Tracks 4 Rows", "Zoom Tracks N Rows", "Zoom Tracks Full",
	                                         "Zoom 4 Tracks", "Zoom 8 Tracks", "Zoom N Tracks",
	                                         "Zoom Tracks Minimal", "~-~", "Snap Track Heights"};
	EXPECT_EQ (ZoomMenuRig::titles, expected);
	EXPECT_TRUE (ZoomMenuRig::checked.back ());
	EXPECT_EQ (ZoomMenuRig::enabled, std::vector<bool> (expected.size (), true)) << "every entry can be chosen";
	rig.list->setSnapped (false);
	rig.choose (0);
	EXPECT_FALSE (ZoomMenuRig::checked.back ()) << "the check mark is read as the menu opens";

	// Without a track list its entries act on nothing and stay grey.
	auto orphan = adoptPtr (new PTrackControlMemory (URect (0, 0, 16, 40), nullptr));
	auto ask = adoptPtr (new FMessage ("MenuCanSelect"));
	ask->setInt ("Tag", PTrackControlMemory::kSnapTag);
	EXPECT_EQ (orphan->handleMessage (ask.get ()), 0);
}

// A zoom choice reaches the track list as its "Zoom" command: every row
// gets that many rows.
TEST (TrackZoomMenu, AZoomChoiceSetsTheRowsOfEveryTrack)
{
	ZoomMenuRig rig;
	rig.list->setSnapped (true);
	rig.choose (1236); // Zoom Tracks 3 Rows
	for (int32 i = 0; i < rig.list->countEntries (); i++)
		EXPECT_EQ (rig.list->getEntry (i)->getRows (), 3) << i;
	rig.choose (1234); // 1 Row
	for (int32 i = 0; i < rig.list->countEntries (); i++)
		EXPECT_EQ (rig.list->getEntry (i)->getRows (), 1) << i;
}

// "Snap Track Heights" switches every list of the root's collection to the
// opposite of the button's own list; without a collection only its list.
TEST (TrackZoomMenu, SnapSwitchesEveryListOfTheCollection)
{
	ZoomMenuRig rig;
	rig.choose (PTrackControlMemory::kSnapTag);
	rig.list->setSnapped (false);
	rig.choose (PTrackControlMemory::kSnapTag);
	EXPECT_TRUE (rig.list->isSnapped ()) << "alone: its own list";

	auto lists = adoptPtr (new PTrackListCollection);
	auto* other = new PTrackList (rig.root.get (), 1);
	lists->addList (sharePtr (rig.list.get ()).detach ());
	lists->addList (other);
	setRootTrackLists (rig.root.get (), lists.get ());
	other->setSnapped (true);
	rig.list->setSnapped (false);
	rig.choose (PTrackControlMemory::kSnapTag);
	EXPECT_TRUE (rig.list->isSnapped ());
	EXPECT_TRUE (other->isSnapped ()) << "the new state comes from the button's list";
	rig.choose (PTrackControlMemory::kSnapTag);
	EXPECT_FALSE (rig.list->isSnapped ());
	EXPECT_FALSE (other->isSnapped ());
	setRootTrackLists (rig.root.get (), nullptr);
}
