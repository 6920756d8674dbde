#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptrackreorderfeedback.h"
#include "ui/controls/uviewfromvaluefilter.h"

#include "editors/timeviews/peventcolors.h"
#include "editors/timeviews/paudioeventimage.h"
#include "editors/tracklist/paudiotrackcontroller.h"
#include "editors/tracklist/paudiotrackview.h"
#include "editors/tracklist/ptracklist.h"

#include "audio/events/maudioevent.h"
#include "audio/tracks/maudiotrack.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/updatehandler.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mattributecommands.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtracklist.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlesskeys.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "editors/timeedit/ptimescale.h"
#include "framework/actions/gaction.h"
#include "transport/time/ttimedomain.h"
#include "model/context/meditcontext.h"
#include "ui/controls/uimage.h"
#include "ui/menus/umenu.h"
#include "values/ufloatvalue.h"
#include "values/uvalueproxy.h"
#include "ui/skins/uiwizard.h"
#include "values/ustringvalue.h"
#include "values/uintvalue.h"
#include "ui/views/uscrollview.h"
#include "ui/views/uviewtestsupport.h"

#include "vdtest/tellinghost.h"

#include <gtest/gtest.h>

#include <string>
#include "framework/actions/gactionprocessor.h"

using namespace commandtest;

namespace {

/** Tracks A, B and C, then folder F holding D; the header column of the
 * main list in a window at (100, 100), built from a skin whose header is
 * the track's name. */
struct HeaderRig : Project
{
	UController controller {1};
	UIWizard wizard;
	UIWizard* previousWizard = UIWizard::setCurrent (&wizard);
	MTrackEvent* trackC = addTrack (u"C");
	MFolderTrack* folder = putFolder ();
	MTrackEvent* trackD = nullptr;
	IPtr<PTrackList> list;
	IPtr<uitest::TestWindow> window;
	PTrackControlList* column = nullptr;

	HeaderRig ()
	{
		const char* skin = R"(<skin><templates><template name="TrackControls" size="0,0,193,35">)"
		                   R"(<text name="name" size="4,2,180,15"/></template>)"
		                   R"(<template name="AudioTrackControls" size="0,0,193,35">)"
		                   R"(<text name="name" size="4,2,180,15"/></template></templates></skin>)";
		String error, context;
		EXPECT_TRUE (wizard.loadSkinText (skin, (int32)std::strlen (skin), false, error, context)) << error.text8 ();
		auto node = IPtr<MListNode>::adopt (new MListNode (u"D"));
		auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
		trackD = new MTrackEvent (node.get (), record.get ());
		EXPECT_TRUE (folder->getChildNode ()->insertChild (trackD));
		list = adoptPtr (new PTrackList (root.get (), -1));
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 500), 0, u"Headers"));
		auto* holder = new UView (URect (0, 0, 194, 400));
		column = new PTrackControlList (URect (0, 0, 194, 400), list.get ());
		holder->addView (column);
		window->addView (holder);
		window->open ();
	}
	~HeaderRig ()
	{
		if (window && window->isOpen ())
			window->doClose ();
		window = nullptr;
		UIWizard::setCurrent (previousWizard);
		scope.platform ().setModifierState (0);
	}
	MFolderTrack* putFolder ()
	{
		auto* made = new MFolderTrack (root.get (), u"F");
		EXPECT_TRUE (root->getTrackList ()->insertChild (made));
		return made;
	}
	/** The deferred changes, and those they make in turn. */
	static void flush ()
	{
		for (int32 i = 0; i < 4; i++)
			UpdateHandler::instance ()->flushDeferred (nullptr);
	}
	/** The names of the rows' tracks, "*" after a selected one. */
	std::string rows () const
	{
		std::string out;
		for (int32 i = 0; i < list->countEntries (); i++)
		{
			MEvent* track = list->getEntry (i)->getTrack ();
			out += String (track->getNodeName ()).text8 () + std::string (track->isSelected () ? "*" : "") + " ";
		}
		return out;
	}
	/** The order of the project's top-level tracks. */
	std::string order () const
	{
		std::string out;
		MTrackList* tracks = root->getTrackList ();
		for (int32 i = 0; i < tracks->countChildren (); i++)
			out += String (FCast<MEvent> (tracks->childAt (i))->getNodeName ()).text8 () + std::string (" ");
		return out;
	}
	/** A press at the column's point, moves through the points, a release,
	 * with the native modifier state held, through the window. */
	void drag (std::vector<UPoint> points, uint32 nativeModifiers = 0)
	{
		std::vector<Point> screen;
		for (const UPoint& p : points)
			screen.emplace_back (p.x + 100, p.y + 100);
		uitest::scriptDrag (scope.platform (), screen, nativeModifiers);
		flush ();
	}
	void click (int32 row, uint32 nativeModifiers = 0)
	{
		const URect& frame = column->getPanel (row)->getFrame ();
		drag ({UPoint (frame.left + 60, frame.top + 8)}, nativeModifiers);
	}
	int32 contextMenu (UPoint where, UMenu& menu)
	{
		auto message = adoptPtr (new FMessage ("ContextMenu"));
		message->setObject ("Menu", &menu, false);
		message->setObject ("Where", new UPoint (where), true);
		PTrackControls* panel = column->panelAt (where);
		int32 answer = panel ? panel->handleMessage (message.get ()) : 0;
		if (answer != -1)
			answer = column->handleMessage (message.get ());
		return answer;
	}
	/** Whether the menu's item of the title may be chosen: it asks its
	 * target, as the popup does before it shows it. */
	static bool canChoose (UMenu& menu, const char* title)
	{
		for (int32 i = 0; i < menu.countItems (); i++)
			if (auto* item = dynamic_cast<UCommandMenuItem*> (menu.getItem (i));
			    item && String (item->getTitle ()) == String (title))
				return item->updateEnabled ();
		return false;
	}
	static std::string titles (UMenu& menu)
	{
		std::string out;
		for (int32 i = 0; i < menu.countItems (); i++)
			out += String (menu.getItem (i)->getTitle ()).text8 () + std::string ("|");
		return out;
	}
};

} // namespace

// One header per row at the row's place and height, indented by the
// folder depth; a rebuild after a track came or went keeps the headers of
// the rows that stay, and a header that cannot be built leaves an empty
// panel while the track keeps its row and its attributes.
TEST (PTrackControlList, BuildsOneHeaderPerRowAndKeepsThemOnRebuild)
{
	HeaderRig rig;
	ASSERT_EQ (rig.column->countPanels (), 5);
	for (int32 i = 0; i < 5; i++)
	{
		PTrackControls* panel = rig.column->getPanel (i);
		EXPECT_EQ (panel->getTrack (), rig.list->getEntry (i)->getTrack ());
		EXPECT_EQ (panel->getFrame ().top, rig.list->getPosition (i)) << i;
		EXPECT_EQ (panel->getFrame ().getHeight (), rig.list->getEntry (i)->getHeight ()) << i;
		EXPECT_EQ (panel->getFrame ().getWidth (), 194);
	}
	EXPECT_EQ (rig.column->findPanel (rig.trackD)->getContentRect ().left, 12) << "one folder deep";
	EXPECT_EQ (rig.column->findPanel (rig.trackA)->getContentRect (), URect (1, 0, 194, 35));
	auto* name = FCast<UView> (rig.column->getPanel (1)->getChildAt (0));
	ASSERT_NE (name, nullptr);

	PTrackControls* keptA = rig.column->findPanel (rig.trackA);
	PTrackControls* keptD = rig.column->findPanel (rig.trackD);
	MTrackEvent* added = rig.addTrack (u"E");
	rig.list->rebuild ();
	ASSERT_EQ (rig.column->countPanels (), 6);
	EXPECT_EQ (rig.column->findPanel (rig.trackA), keptA);
	EXPECT_EQ (rig.column->findPanel (rig.trackD), keptD);
	EXPECT_EQ (rig.column->getPanel (5)->getTrack (), added);

	ASSERT_TRUE (rig.root->getTrackList ()->removeChild (rig.trackB));
	rig.list->rebuild ();
	EXPECT_EQ (rig.column->countPanels (), 5);
	EXPECT_EQ (rig.column->findPanel (rig.trackB), nullptr);
	EXPECT_EQ (rig.column->findPanel (rig.trackA), keptA);
	rig.trackB->release ();

	// No header can be built: the rows stay with empty panels, nothing is
	// written into the tracks.
	PTrackControlList::Factory saved = PTrackControlList::factory ();
	PTrackControlList::factory () = [] (PTrackListEntry*) -> PTrackControls* { return nullptr; };
	rig.column->rebuild (true);
	PTrackControlList::factory () = saved;
	EXPECT_EQ (rig.column->countPanels (), 5);
	EXPECT_EQ (rig.list->countEntries (), 5);
	EXPECT_EQ (rig.column->findPanel (rig.trackA)->countChildren (), 0);
	EXPECT_EQ (rig.trackA->findAttribute (0x6E614254), nullptr) << "no 'TBan'";
	EXPECT_TRUE (rig.list->findEntry (rig.trackC));
}

// The column follows the event display's vertical scroll, and the row
// heights: a changed height moves the headers below it.
TEST (PTrackControlList, FollowsTheScrollAndTheRowHeights)
{
	HeaderRig rig;
	auto scroll = adoptPtr (new UIntValue (0, 1000));
	rig.column->setScrollValue (scroll.get ());
	scroll->setValueAndNotify (50);
	HeaderRig::flush ();
	EXPECT_EQ (rig.column->getFrame ().top, -50);
	scroll->setValueAndNotify (0);
	HeaderRig::flush ();
	EXPECT_EQ (rig.column->getFrame ().top, 0);

	rig.list->getEntry (0)->setHeight (70);
	rig.list->relayout ();
	EXPECT_EQ (rig.column->getPanel (0)->getFrame ().getHeight (), rig.list->getEntry (0)->getHeight ());
	EXPECT_EQ (rig.column->getPanel (1)->getFrame ().top, rig.list->getEntry (0)->getHeight ());

	// The wheel over the headers scrolls the event display's scroll view,
	// and the headers follow it.
	auto* events = new UView (URect (0, 0, 100, 2000));
	auto* scroller = new UScrollView (URect (200, 0, 300, 200), 0, events, 0);
	rig.window->addView (scroller);
	rig.column->setScrollView (scroller);
	auto wheel = adoptPtr (new FMessage ("Wheel"));
	wheel->setInt ("Axis", 1);
	wheel->setFloat ("Distance", -3.);
	EXPECT_EQ (rig.column->handleMessage (wheel.get ()), 1);
	HeaderRig::flush ();
	EXPECT_GT (scroller->getVerticalPosition (), 0);
	EXPECT_EQ (rig.column->getFrame ().top, -scroller->getVerticalPosition ());
	rig.column->setScrollView (nullptr);
}

// Clicks on the headers select as an engineer expects: a plain click the
// track alone, shift the range from the first selected track, command
// toggles one track; a plain click on one of several selected tracks
// keeps it alone.
TEST (PTrackControlList, ClicksSelectTracksAloneInRangesAndToggled)
{
	HeaderRig rig;
	struct Case
	{
		int32 row;
		uint32 modifiers;
		const char* rows;
	} const cases[] = {
	    {1, 0, "A B* C F D "},
	    {3, kNativeShift, "A B* C* F* D "},
	    {0, kNativeShift, "A* B* C* F* D "}, // above the first selected: the range to it
	    {2, kNativeControl, "A* B* C F* D "},
	    {2, kNativeControl, "A* B* C* F* D "},
	    {4, 0, "A B C F D* "},
	    {4, kNativeControl, "A B C F D "},
	};
	for (const Case& c : cases)
	{
		rig.click (c.row, c.modifiers);
		EXPECT_EQ (rig.rows (), c.rows) << "row " << c.row << " modifiers " << c.modifiers;
	}
	// Shift from A to C, then a plain click on B: B alone.
	rig.click (0);
	rig.click (2, kNativeShift);
	rig.click (1);
	EXPECT_EQ (rig.rows (), "A B* C F D ");
}

// A header's bottom edge resizes: the selected rows (with the clicked
// one), with option only the clicked row, with command every row; a click
// on the edge without a move changes nothing.
TEST (PTrackControlList, EdgeDragsResizeTheRows)
{
	HeaderRig rig;
	const int32 normal = rig.list->getEntry (0)->getHeight ();
	auto heights = [&rig] {
		std::string out;
		for (int32 i = 0; i < rig.list->countEntries (); i++)
			out += std::to_string (rig.list->getEntry (i)->getHeight ()) + " ";
		return out;
	};
	auto edge = [&rig] (int32 row) {
		const URect& frame = rig.column->getPanel (row)->getFrame ();
		return UPoint (120, frame.bottom - 2);
	};
	EXPECT_TRUE (rig.column->isOnResizeEdge (edge (0), rig.column->getPanel (0)));
	EXPECT_FALSE (rig.column->isOnResizeEdge (UPoint (10, edge (0).y), rig.column->getPanel (0)));

	const std::string before = heights ();
	rig.drag ({edge (1)});
	EXPECT_EQ (heights (), before) << "a click on the edge";
	EXPECT_EQ (rig.rows (), "A B* C F D ") << "selects the row";

	// B and C selected: a drag of B's edge by two rows makes both taller.
	rig.click (2, kNativeControl);
	UPoint from = edge (1);
	rig.drag ({from, UPoint (from.x, from.y + 17), UPoint (from.x, from.y + 34)});
	const int32 taller = rig.list->getEntry (1)->getHeight ();
	EXPECT_GT (taller, normal);
	EXPECT_EQ (rig.list->getEntry (2)->getHeight (), taller);
	EXPECT_EQ (rig.list->getEntry (0)->getHeight (), normal);
	EXPECT_EQ (rig.column->getPanel (1)->getFrame ().getHeight (), taller);
	EXPECT_EQ (rig.column->getPanel (2)->getFrame ().top, rig.list->getPosition (2));

	// Option: the dragged row alone, though others are selected.
	from = edge (2);
	rig.drag ({from, UPoint (from.x, from.y - 17), UPoint (from.x, from.y - 34)}, kNativeAlt);
	EXPECT_EQ (rig.list->getEntry (2)->getHeight (), normal);
	EXPECT_EQ (rig.list->getEntry (1)->getHeight (), taller);

	// Command: every row.
	from = edge (0);
	rig.drag ({from, UPoint (from.x, from.y + 17), UPoint (from.x, from.y + 34)}, kNativeControl);
	for (int32 i = 0; i < rig.list->countEntries (); i++)
		EXPECT_EQ (rig.list->getEntry (i)->getHeight (), rig.list->getEntry (0)->getHeight ()) << i;
	EXPECT_GT (rig.list->getEntry (0)->getHeight (), normal);
}

// A header dragged up or down moves its track, or every selected track
// with it, to the gap under the pointer as one undo step; a folder never
// goes into itself; a drop where the tracks are changes nothing.
TEST (PTrackControlList, HeaderDragsReorderTracksAsOneUndoStep)
{
	HeaderRig rig;
	ASSERT_EQ (rig.order (), "A B C F ");
	const int32 steps = rig.history ()->countUndoSteps ();

	// A alone, dragged down onto C: after it.
	const URect a = rig.column->getPanel (0)->getFrame ();
	const int32 belowC = rig.list->getPosition (2) + 2;
	rig.drag ({UPoint (60, a.top + 8), UPoint (60, a.top + 40), UPoint (60, belowC)});
	EXPECT_EQ (rig.order (), "B C A F ");
	EXPECT_EQ (rig.history ()->countUndoSteps (), steps + 1);

	// B and C selected and moved to the end in one step, then undone.
	rig.click (0);
	rig.click (1, kNativeShift);
	EXPECT_EQ (rig.rows (), "B* C* A F D ");
	std::vector<MEvent*> selected {rig.trackB, rig.trackC};
	EXPECT_TRUE (rig.column->moveTracks (selected, rig.list->countEntries ()));
	EXPECT_EQ (rig.order (), "A F B C ");
	HeaderRig::flush ();
	EXPECT_EQ (rig.history ()->countUndoSteps (), steps + 2);
	ASSERT_TRUE (rig.history ()->undo ());
	EXPECT_EQ (rig.order (), "B C A F ");

	// Into the folder: before D.
	EXPECT_TRUE (rig.column->moveTracks ({rig.trackA}, rig.list->indexOf (rig.trackD)));
	EXPECT_EQ (rig.order (), "B C F ");
	EXPECT_EQ (rig.trackA->getParentNode (), rig.folder->getChildNode ());
	ASSERT_TRUE (rig.history ()->undo ());

	// The folder onto its own track, and a drop in place: nothing.
	const int32 before = rig.history ()->countUndoSteps ();
	EXPECT_FALSE (rig.column->moveTracks ({rig.folder}, rig.list->indexOf (rig.trackD)));
	EXPECT_FALSE (rig.column->moveTracks ({rig.trackB}, 1));
	EXPECT_EQ (rig.history ()->countUndoSteps (), before);
	EXPECT_EQ (rig.order (), "B C A F ");

	// Dragged down onto a folder's upper half: into it, after its last
	// track.
	rig.list->rebuild ();
	HeaderRig::flush ();
	ASSERT_EQ (rig.rows (), "B* C* A F D ");
	const URect from = rig.column->getPanel (rig.list->indexOf (rig.trackA))->getFrame ();
	const int32 folderTop = rig.list->getPosition (rig.list->indexOf (rig.folder));
	rig.drag ({UPoint (60, from.top + 8), UPoint (60, from.top + 30), UPoint (60, folderTop + 2)});
	EXPECT_EQ (rig.order (), "B C F ");
	EXPECT_EQ (rig.trackA->getParentNode (), rig.folder->getChildNode ());
	EXPECT_EQ (rig.folder->getChildNode ()->childAt (1), rig.trackA) << "after D";
}

// The reorder indicator's targets: after a row moving down, before it
// moving up, into a folder by the halves of its row, nothing onto the
// dragged track or into its own folder.
TEST (PTrackReorderFeedback, TargetsByRowHalfAndDirection)
{
	HeaderRig rig;
	ASSERT_EQ (rig.order (), "A B C F ");
	auto mid = [&] (int32 row) { return (rig.list->getPosition (row) + rig.list->getPosition (row + 1)) / 2; };
	const int32 f = rig.list->indexOf (rig.folder);
	struct Case
	{
		const char* what;
		MEvent* dragged;
		int32 y;
		PTrackReorderFeedback::Indicator indicator;
		int32 index;
	} cases[] = {
	    {"A down onto C: after C", rig.trackA, mid (2), PTrackReorderFeedback::kInsert, 3},
	    {"C up onto A: before A", rig.trackC, mid (0), PTrackReorderFeedback::kInsert, 0},
	    {"A down onto F's upper half: into F", rig.trackA, mid (f) - 3, PTrackReorderFeedback::kIntoFolder, f},
	    {"A down onto F's lower half: after F", rig.trackA, mid (f) + 3, PTrackReorderFeedback::kInsert, f + 1},
	    {"D up onto F's lower half: into F", rig.trackD, mid (f) + 3, PTrackReorderFeedback::kIntoFolder, f},
	    {"D up onto F's upper half: before F", rig.trackD, mid (f) - 3, PTrackReorderFeedback::kInsert, f},
	    {"B onto itself", rig.trackB, mid (1), PTrackReorderFeedback::kInvalid, 1},
	    {"F onto its own D", rig.folder, mid (f + 1), PTrackReorderFeedback::kInvalid, f + 2},
	    {"below the last row: the end", rig.trackA, rig.list->getPosition (rig.list->countEntries ()) + 30,
	     PTrackReorderFeedback::kInsert, rig.list->countEntries ()},
	};
	for (const Case& c : cases)
	{
		PTrackReorderFeedback feedback (c.dragged, rig.column, false);
		const PTrackReorderFeedback::Target target = feedback.targetAt (c.y);
		EXPECT_EQ (target.indicator, c.indicator) << c.what;
		if (c.indicator != PTrackReorderFeedback::kInvalid)
		{
			EXPECT_EQ (target.index, c.index) << c.what;
		}
	}
	std::vector<MEvent*> nested;
	PTrackReorderFeedback::collectNestedTracks (rig.folder, nested);
	EXPECT_EQ (nested, std::vector<MEvent*> ({rig.folder, rig.trackD}));
}

// The header's menu: an unselected track becomes the selection alone; the
// column offers one colour for similar tracks when one differs (all of
// them with one track selected, the selected ones with several) and gives
// it as one undo step.
TEST (PTrackControlList, TheMenuSelectsTheTrackAndColoursSimilarTracks)
{
	HeaderRig rig;
	rig.click (0);
	auto colour = [] (MEvent* track) {
		int32 index = -1;
		readColorAttribute (track, index);
		return index;
	};
	auto setColour = [] (MEvent* track, int32 index) {
		auto command = adoptPtr (new MColorCommand (track, index, track->getParentNode ()));
		EXPECT_TRUE (command->execute ());
	};
	setColour (rig.trackB, 5);

	const URect b = rig.column->getPanel (1)->getFrame ();
	auto menu = adoptPtr (new UMenu);
	EXPECT_EQ (rig.contextMenu (UPoint (60, b.top + 8), *menu), 1);
	EXPECT_EQ (rig.rows (), "A B* C F D ");
	EXPECT_NE (HeaderRig::titles (*menu).find ("Use Color for Similar Tracks|~-~|"), std::string::npos)
	    << "the colour item stands apart from what follows: " << HeaderRig::titles (*menu);
	EXPECT_TRUE (HeaderRig::canChoose (*menu, "Use Color for Similar Tracks")) << "shown alive";

	auto select = adoptPtr (new FMessage ("MenuSelect"));
	select->setInt ("Tag", PTrackControlList::kColorSimilarTracks);
	const int32 steps = rig.history ()->countUndoSteps ();
	EXPECT_EQ (rig.column->handleMessage (select.get ()), 1);
	EXPECT_EQ (colour (rig.trackA), 5);
	EXPECT_EQ (colour (rig.trackC), 5);
	EXPECT_EQ (colour (rig.trackD), 5);
	EXPECT_EQ (colour (rig.folder), -1) << "a folder is not similar";
	EXPECT_EQ (rig.history ()->countUndoSteps (), steps + 1);

	// Nothing differs any more: no colour item.
	menu = adoptPtr (new UMenu);
	rig.contextMenu (UPoint (60, b.top + 8), *menu);
	EXPECT_EQ (HeaderRig::titles (*menu).find ("Use Color"), std::string::npos);

	// Several selected, one of them another colour: the selected ones.
	setColour (rig.trackC, 2);
	rig.click (2, kNativeShift);
	menu = adoptPtr (new UMenu);
	rig.contextMenu (UPoint (60, b.top + 8), *menu);
	EXPECT_NE (HeaderRig::titles (*menu).find ("Use Color for Similar Selected Tracks|"), std::string::npos)
	    << HeaderRig::titles (*menu);
	select->setInt ("Tag", PTrackControlList::kColorSimilarSelectedTracks);
	EXPECT_EQ (rig.column->handleMessage (select.get ()), 1);
	EXPECT_EQ (colour (rig.trackC), 5);
}

// The header's name follows the track, and a name typed into it renames
// the track as one undo step.
TEST (PTrackControlList, TheNameFollowsTheTrackAndRenamesIt)
{
	HeaderRig rig;
	auto controller = adoptPtr (new PTrackController (rig.trackA));
	auto* name = FCast<UStringValue> (controller->findValue ("name"));
	ASSERT_NE (name, nullptr);
	EXPECT_EQ (name->getText (), String (u"A"));
	rig.trackA->setNodeName (u"Kick");
	rig.trackA->notifyChanged (1);
	HeaderRig::flush ();
	EXPECT_EQ (name->getText (), String (u"Kick"));

	const int32 steps = rig.history ()->countUndoSteps ();
	name->setTextAndNotify (u"Kick In");
	EXPECT_EQ (String (rig.trackA->getNodeName ()), String (u"Kick In"));
	EXPECT_EQ (rig.history ()->countUndoSteps (), steps + 1);
	EXPECT_EQ (controller->getObject ("channel"), nullptr) << "a track without a channel";

	// As the rename question takes a name (the inspector's field types
	// into this value): trimmed, and a blank one names nothing, the field
	// showing the track's name again.
	const struct
	{
		const char16* typed;
		const char16* named;
		int32 newSteps;
	} cases[] = {{u"  Snare  ", u"Snare", 1}, {u"", u"Snare", 0}, {u"   ", u"Snare", 0}, {u"Snare ", u"Snare", 0}};
	for (const auto& typed : cases)
	{
		SCOPED_TRACE (String (typed.typed).text8 ());
		const int32 before = rig.history ()->countUndoSteps ();
		name->setTextAndNotify (typed.typed);
		HeaderRig::flush ();
		EXPECT_EQ (String (rig.trackA->getNodeName ()), String (typed.named));
		EXPECT_EQ (name->getText (), String (typed.named));
		EXPECT_EQ (rig.history ()->countUndoSteps (), before + typed.newSteps);
	}

	// Typed into the field (the header's, the inspector's): a blank name is
	// refused and told, never ignored unseen.
	vdtest::TellingHost host;
	const int32 before = rig.history ()->countUndoSteps ();
	name->fromString (u"   ");
	HeaderRig::flush ();
	EXPECT_EQ (String (rig.trackA->getNodeName ()), String (u"Snare"));
	EXPECT_EQ (rig.history ()->countUndoSteps (), before);
	EXPECT_EQ (host.transients (),
	           std::vector<std::string> {"A name cannot be blank: the track keeps the name \u201CSnare\u201D."});
	name->fromString (u" Hat ");
	HeaderRig::flush ();
	EXPECT_EQ (String (rig.trackA->getNodeName ()), String (u"Hat"));
	EXPECT_EQ (host.transients ().size (), 1u);
}

// The second of two quick presses on a header goes to the application as
// "TrackDoubleClick" with the track (the first selects it); presses apart
// in time or place are single clicks.
TEST (PTrackControlList, ADoubleClickGoesToTheApplication)
{
	struct Catcher : UApplication
	{
		Catcher () : UApplication (1, "Headers") {}
		std::vector<MEvent*> heard;
		int32 handleMessage (FMessage* message) override
		{
			if (message && message->hasId ("TrackDoubleClick"))
				heard.push_back (FCast<MEvent> (message->getCmObject ("Track")));
			return 1;
		}
	};
	Catcher application; // before the rig, whose controller serves the clicks
	HeaderRig rig;
	auto& platform = rig.scope.platform ();
	rig.click (1);
	EXPECT_EQ (rig.rows (), "A B* C F D ");
	EXPECT_TRUE (application.heard.empty ()) << "a single click";
	rig.click (1);
	ASSERT_EQ (application.heard.size (), 1u);
	EXPECT_EQ (application.heard[0], rig.list->getEntry (1)->getTrack ());
	platform.advance (1000);
	rig.click (1);
	EXPECT_EQ (application.heard.size (), 1u) << "a second apart";
	platform.advance (1000);
	rig.click (0);
	rig.click (2);
	EXPECT_EQ (application.heard.size (), 1u) << "two headers";
	EXPECT_EQ (rig.rows (), "A B C* F D ");
	// A Ctrl or Shift click and a plain click soon after it on the same
	// header change the selection and rename nothing (a track taken out
	// of the selection, then chosen alone).
	for (uint32 modifier : {kNativeControl, kNativeShift})
	{
		platform.advance (1000);
		rig.click (2, modifier);
		rig.click (2);
		EXPECT_EQ (application.heard.size (), 1u) << "a modifier on the first press: " << modifier;
		EXPECT_EQ (rig.rows (), "A B C* F D ");
	}
}

// With a modifier held, naming an audio track names its takes too, in one
// undo step (the audio events by their description); locked events keep
// theirs, and other tracks are renamed alone.
TEST (PTrackControlList, AModifierRenameNamesTheTakesInOneStep)
{
	HeaderRig rig;
	auto* audio = new MAudioTrackEvent (rig.root.get (), MTrackConnection (), u"Audio");
	ASSERT_TRUE (rig.root->getTrackList ()->insertChild (audio));
	MAudioEvent* takes[3] = {new MAudioEvent, new MAudioEvent, new MAudioEvent};
	for (int32 i = 0; i < 3; i++)
	{
		takes[i]->setStart (i * 10.);
		takes[i]->setDescriptionText (u"Take");
		rig.put (audio, takes[i]);
	}
	takes[2]->setEditLock (4);
	auto description = [] (MAudioEvent* take) { return std::string (String (take->getDescriptionText ()).text8 ()); };

	rig.controller.setModifiers (kShiftModifier);
	auto controller = adoptPtr (new PAudioTrackController (audio));
	auto* name = FCast<UStringValue> (controller->findValue ("name"));
	ASSERT_NE (name, nullptr);
	const int32 steps = rig.history ()->countUndoSteps ();
	name->setTextAndNotify (u"Vocal");
	EXPECT_EQ (String (audio->getNodeName ()), String (u"Vocal"));
	EXPECT_EQ (description (takes[0]), "Vocal");
	EXPECT_EQ (description (takes[1]), "Vocal");
	EXPECT_EQ (description (takes[2]), "Take") << "a locked take keeps its name";
	EXPECT_EQ (rig.history ()->countUndoSteps (), steps + 1);
	ASSERT_TRUE (rig.history ()->undo ());
	EXPECT_EQ (String (audio->getNodeName ()), String (u"Audio"));
	EXPECT_EQ (description (takes[0]), "Take");
	EXPECT_EQ (description (takes[1]), "Take");

	// Without the modifier the track alone.
	rig.controller.setModifiers (0);
	name->setTextAndNotify (u"Lead");
	EXPECT_EQ (String (audio->getNodeName ()), String (u"Lead"));
	EXPECT_EQ (description (takes[0]), "Take");
	rig.controller.setModifiers (kShiftModifier);
	auto other = adoptPtr (new PTrackController (rig.trackC));
	FCast<UStringValue> (other->findValue ("name"))->setTextAndNotify (u"Keys");
	EXPECT_EQ (String (rig.trackC->getNodeName ()), String (u"Keys"));
	rig.controller.setModifiers (0);
}

// Lists show the top-level tracks of their list ID (none: 0). With two
// lists a header's menu offers "Toggle Track List", which moves the
// selected top-level tracks to the other list as one undo step.
TEST (PTrackControlList, ToggleTrackListMovesTheSelectionToTheOtherList)
{
	HeaderRig rig;
	auto lists = adoptPtr (new PTrackListCollection);
	lists->addList (sharePtr (rig.list.get ()).detach ());
	auto* lower = new PTrackList (rig.root.get (), 0);
	auto* upper = new PTrackList (rig.root.get (), 1);
	lists->addList (lower);
	lists->addList (upper);
	setRootTrackLists (rig.root.get (), lists.get ());
	auto names = [] (PTrackList& list) {
		std::string out;
		for (int32 i = 0; i < list.countEntries (); i++)
			out += String (list.getEntry (i)->getTrack ()->getNodeName ()).text8 () + std::string (" ");
		return out;
	};
	EXPECT_EQ (names (*lower), "A B C F D ");
	EXPECT_EQ (names (*upper), "");

	rig.click (1);
	const URect b = rig.column->getPanel (1)->getFrame ();
	auto menu = adoptPtr (new UMenu);
	rig.contextMenu (UPoint (60, b.top + 8), *menu);
	ASSERT_NE (HeaderRig::titles (*menu).find ("Toggle Track List|"), std::string::npos) << HeaderRig::titles (*menu);
	EXPECT_TRUE (HeaderRig::canChoose (*menu, "Toggle Track List")) << "shown alive";
	auto select = adoptPtr (new FMessage ("MenuSelect"));
	select->setInt ("Tag", PTrackControls::kToggleTrackList);
	const int32 steps = rig.history ()->countUndoSteps ();
	EXPECT_EQ (rig.column->getPanel (1)->handleMessage (select.get ()), 1);
	EXPECT_EQ (rig.history ()->countUndoSteps (), steps + 1);
	EXPECT_EQ (trackListIdOf (rig.trackB), 1);
	lower->rebuild ();
	upper->rebuild ();
	EXPECT_EQ (names (*lower), "A C F D ");
	EXPECT_EQ (names (*upper), "B ");

	EXPECT_TRUE (rig.history ()->undo ());
	lower->rebuild ();
	upper->rebuild ();
	EXPECT_EQ (names (*upper), "");
	setRootTrackLists (rig.root.get (), nullptr);
}

// The values an audio track's header and inspector bind to.
TEST (PAudioTrackController, TheDelayTimeModeAndPlaceholderValues)
{
	HeaderRig rig;
	auto* audio = new MAudioTrackEvent (rig.root.get (), MTrackConnection (), u"Audio");
	ASSERT_TRUE (rig.root->getTrackList ()->insertChild (audio));
	audio->setDelay (0.0125);
	auto controller = adoptPtr (new PAudioTrackController (audio));

	auto* delay = FCast<UFloatDefValue> (controller->findValue ("delay"));
	ASSERT_NE (delay, nullptr);
	EXPECT_EQ (controller->findValue ("delay"), delay) << "made once";
	EXPECT_FLOAT_EQ (delay->getFloatMin (), -2000.f);
	EXPECT_FLOAT_EQ (delay->getFloatMax (), 2000.f);
	EXPECT_FLOAT_EQ (delay->getFloat (), 12.5f);
	EXPECT_EQ (delay->getPrecision (), 2);
	const int32 steps = rig.history ()->countUndoSteps ();
	delay->setFloatAndNotify (250.f);
	EXPECT_DOUBLE_EQ (audio->getDelay (), 0.25);
	EXPECT_EQ (rig.history ()->countUndoSteps (), steps) << "no undo step";
	// A locked track's delay is disabled and an edit changes nothing.
	audio->setEditLock (4);
	audio->notifyChanged (1);
	HeaderRig::flush ();
	EXPECT_FALSE (delay->isEnabled ());
	delay->setFloatAndNotify (-40.f);
	EXPECT_DOUBLE_EQ (audio->getDelay (), 0.25);
	EXPECT_FLOAT_EQ (delay->getFloat (), 250.f);

	UValue* timeType = controller->findValue ("timeType");
	ASSERT_NE (timeType, nullptr);
	EXPECT_EQ (timeType->getValue (), 0) << "a new track keeps seconds";
	// The user's switch to musical time is one undo step; undo and redo
	// bring the value along at once, with no other change of the track.
	audio->setEditLock (0);
	audio->notifyChanged (1);
	HeaderRig::flush ();
	const int32 before = rig.history ()->countUndoSteps ();
	timeType->setValueAndNotify (1);
	EXPECT_TRUE (audio->getDomain ().isMusical ());
	EXPECT_EQ (timeType->getValue (), 1);
	EXPECT_EQ (rig.history ()->countUndoSteps (), before + 1);
	ASSERT_TRUE (rig.history ()->undo ());
	EXPECT_FALSE (audio->getDomain ().isMusical ());
	HeaderRig::flush ();
	EXPECT_EQ (timeType->getValue (), 0) << "undo shows seconds";
	ASSERT_TRUE (rig.history ()->redo ());
	EXPECT_TRUE (audio->getDomain ().isMusical ());
	HeaderRig::flush ();
	EXPECT_EQ (timeType->getValue (), 1) << "redo shows musical time";
	ASSERT_TRUE (rig.history ()->undo ());
	HeaderRig::flush ();
	EXPECT_EQ (timeType->getValue (), 0);
	EXPECT_EQ (controller->findValue ("autofades"), nullptr);
	EXPECT_NE (controller->findValue ("panels"), nullptr);
	const struct
	{
		const char8* name;
		bool answer;
	} conditions[] = {{"autofades", false}, {"freeze", false}, {"showmeter", true}};
	for (const auto& c : conditions)
		EXPECT_EQ (controller->testCondition (c.name), c.answer) << c.name;

	// Without a channel any other name is an empty proxy, kept by name.
	auto* proxy = FCast<UValueProxy> (controller->findValue ("volume"));
	ASSERT_NE (proxy, nullptr);
	EXPECT_EQ (proxy->getSourceValue (), nullptr);
	EXPECT_EQ (controller->findValue ("volume"), proxy);
	// The interface of the view storage answers.
	IViewStorage* storage = nullptr;
	ASSERT_EQ (controller->queryInterface (IViewStorage::iid, reinterpret_cast<void**> (&storage)), kResultOk);
	storage->release ();
}

// A frozen track's time mode and delay are disabled while it stays frozen
// and enabled again after; the plain rename is one step and a rename to
// the same name none.
TEST (PAudioTrackController, AFrozenTrackDisablesItsTimeValues)
{
	HeaderRig rig;
	auto* audio = new MAudioTrackEvent (rig.root.get (), MTrackConnection (), u"Audio");
	ASSERT_TRUE (rig.root->getTrackList ()->insertChild (audio));
	auto controller = adoptPtr (new PAudioTrackController (audio));
	UValue* delay = controller->findValue ("delay");
	UValue* timeType = controller->findValue ("timeType");
	ASSERT_TRUE (delay && timeType);
	EXPECT_FALSE (controller->isFrozen ());
	EXPECT_TRUE (delay->isEnabled () && timeType->isEnabled ());
	for (bool frozen : {true, false})
	{
		if (frozen)
			audio->setInt (MTrackEvent::kFrozenKey, 1);
		else
			audio->removeAttribute (MTrackEvent::kFrozenKey);
		audio->notifyChanged (1);
		HeaderRig::flush ();
		EXPECT_EQ (controller->isFrozen (), frozen);
		EXPECT_EQ (delay->isEnabled (), !frozen);
		EXPECT_EQ (timeType->isEnabled (), !frozen);
	}
	EXPECT_EQ (controller->findValue ("autofades"), nullptr) << "audio tracks have none";

	const int32 steps = rig.history ()->countUndoSteps ();
	EXPECT_FALSE (controller->renameTrack (String (u"Audio"))) << "the same name";
	EXPECT_TRUE (controller->renameTrack (String (u"Vocals")));
	EXPECT_EQ (String (audio->getNodeName ()), String (u"Vocals"));
	EXPECT_EQ (rig.history ()->countUndoSteps (), steps + 1);
	auto outside = adoptPtr (new PTrackController (nullptr));
	EXPECT_FALSE (outside->renameTrack (String (u"Nothing")));
}

// A disabled track's header lies under the dimmer; the header answers the
// track's commands without changing the track.
TEST (PAudioTrackControls, TheDimmerComesAndGoesOnceAndCommandsAreAnswered)
{
	HeaderRig rig;
	auto* audio = new MAudioTrackEvent (rig.root.get (), MTrackConnection (), u"Audio");
	ASSERT_TRUE (rig.root->getTrackList ()->insertChild (audio));
	auto controller = adoptPtr (new PAudioTrackController (audio));
	auto controls = adoptPtr (new PAudioTrackControls (new UView (URect (0, 0, 193, 35)), controller.get ()));
	auto images = [&] {
		int32 n = 0;
		for (int32 i = 0; i < controls->countChildren (); i++)
			n += FCast<UImage> (controls->getChildAt (i)) ? 1 : 0;
		return n;
	};
	EXPECT_FALSE (controls->isDimmed ());
	controls->setDimmed (true, false);
	controls->setDimmed (true, true);
	EXPECT_TRUE (controls->isDimmed ());
	EXPECT_EQ (images (), 1) << "the same state twice adds no second image";
	auto* dimmer = FCast<UImage> (controls->getChildAt (controls->countChildren () - 1));
	ASSERT_NE (dimmer, nullptr);
	EXPECT_EQ (dimmer->getFrame (), URect (0, 0, controls->getWidth (), controls->getHeight ()));
	controls->setDimmed (false, true);
	EXPECT_EQ (images (), 0);
	EXPECT_EQ (controls->countChildren (), 1) << "the header's own view stays";

	rig.list->rebuild ();
	controls->setEntry (rig.list->findEntry (audio));
	auto action = adoptPtr (new GAction ("Audio", "Disable/Enable Track"));
	for (const auto& [id, answer] : {std::pair ("CanInterpret", 2), std::pair ("Interpret", 1)})
	{
		auto message = adoptPtr (new FMessage (id));
		message->setObject ("Action", action.get (), false);
		EXPECT_EQ (controls->handleMessage (message.get ()), answer) << id;
	}
	EXPECT_FALSE (controls->isDimmed ());
	for (const int32 tag : {5000, 5001})
	{
		auto message = adoptPtr (new FMessage ("MenuSelect"));
		message->setInt ("Tag", tag);
		EXPECT_EQ (controls->handleMessage (message.get ()), 1) << tag;
	}
}

// Audio tracks' headers and rows come from their factory: the header is
// the skin's on the track's own controller, the row is drawn by the row
// view (layered, the audio event image); other tracks keep the plain ones.
TEST (AudioTrackEditUnitFactory, MakesTheHeaderOnTheTracksControllerAndTheRowView)
{
	ASSERT_TRUE (PAudioTrackController::registerComponents ());
	ASSERT_TRUE (AudioTrackEditUnitFactory::registerComponents ());
	{
		HeaderRig rig;
		auto* audio = new MAudioTrackEvent (rig.root.get (), MTrackConnection (), u"Audio");
		ASSERT_TRUE (rig.root->getTrackList ()->insertChild (audio));
		rig.list->rebuild ();
		rig.column->rebuild ();
		auto* header = FCast<PAudioTrackControls> (rig.column->findPanel (audio));
		ASSERT_NE (header, nullptr);
		EXPECT_EQ (header->getController (), audio->findController ()) << "the track's cached controller";
		EXPECT_NE (FCast<PAudioTrackController> (header->getController ()), nullptr);
		EXPECT_EQ (FCast<PAudioTrackControls> (rig.column->findPanel (rig.trackC)), nullptr);

		auto context = IPtr<MEditContext>::adopt (rig.root->createEditContext (audio, false));
		ASSERT_TRUE (context);
		auto area = adoptPtr (new PTrackViewList (rig.list.get (), context.get ()));
		PTrackView* row = nullptr;
		int32 plainRows = 0;
		for (int32 i = 0; i < area->countViewContexts (); i++)
		{
			MTimeView* view = area->getContextView (i);
			if (area->getRowTrack (i) == audio)
				row = FCast<PAudioTrackView> (view);
			else
				plainRows += view ? 0 : 1;
		}
		ASSERT_NE (row, nullptr);
		EXPECT_EQ (plainRows, area->countViewContexts () - 1);
		EXPECT_TRUE (row->hasFlag (MTimeView::kLayeredDrawing));
		EXPECT_NE (FCast<PAudioEventImage> (row->getEventImage ()), nullptr);
		EXPECT_EQ (row->getArea (), area.get ());
		EditUnitFactory* factory = rig.list->findEntry (audio)->getEditUnitFactory ();
		ASSERT_NE (factory, nullptr);
		EXPECT_EQ (factory->getEditUnit (true, area.get ()), nullptr);

		// Two takes where one lies over the other: the area's hit test finds
		// the front-most the row view draws last (by priority, not start:
		// the row's order of audio events is theirs).
		auto* under = rig.put (audio, new MAudioEvent);
		auto* over = rig.put (audio, new MAudioEvent);
		// Starts in seconds, lengths in frames (about six seconds).
		under->setStart (2.);
		under->setLength (288000.);
		over->setStart (1.);
		over->setLength (288000.);
		under->setPriority (1);
		over->setPriority (5);
		auto scale = adoptPtr (new PTimeScale);
		scale->setEnd (TTime (secondsDomain, 100.));
		scale->setUnitsPerPixel (0.1);
		area->setTimeScale (scale.get ());
		rig.list->relayout ();
		int32 top = 0, height = 0;
		ASSERT_TRUE (area->getTrackRow (audio, top, height));
		MEvent* found = nullptr;
		MContext* where = nullptr;
		ASSERT_TRUE (area->findEventsAt (UPoint (40, top + height / 2), found, where));
		EXPECT_EQ (found, over) << "the front-most, though the other starts later";
		area->setTimeScale (nullptr);
		auto same = IPtr<MTimeView>::adopt (factory->getTrackView ());
		EXPECT_EQ (same.get (), row) << "one view per track";
		area = nullptr;
		EXPECT_EQ (row->getArea (), nullptr) << "the area's end leaves no pointer to it";
	}
	AudioTrackEditUnitFactory::unregisterComponents ();
	PAudioTrackController::unregisterComponents ();
}

// Tab from a header's name field goes to the next header's name field
// (Shift: the previous); from the last forward the focus stays; arrows and
// other views are left to the others.
TEST (PTrackControlList, TabTravelsBetweenTheHeadersNameFields)
{
	HeaderRig rig;
	auto nameField = [&] (int32 row) -> UView* {
		PTrackControls* panel = rig.column->getPanel (row);
		UValue* name = panel && panel->getController () ? panel->getController ()->findValue ("name") : nullptr;
		UViewFromValueFilter filter (name);
		return name ? panel->findView (&filter, true) : nullptr;
	};
	const int32 last = rig.column->countPanels () - 1;
	ASSERT_GT (last, 1);
	UView* first = nameField (0);
	ASSERT_NE (first, nullptr);
	EXPECT_EQ (rig.column->getNextFocusView (first, true, false, 0), nameField (1));
	EXPECT_EQ (rig.column->getNextFocusView (nameField (1), false, false, 0), first);
	EXPECT_EQ (rig.column->getNextFocusView (nameField (last), true, false, 0), nameField (last)) << "stays";
	EXPECT_EQ (rig.column->getNextFocusView (first, true, true, 2), nullptr) << "arrows";
	EXPECT_EQ (rig.column->getNextFocusView (rig.column->getPanel (0), true, false, 0), nullptr) << "no name field";
	void* navigator = nullptr;
	ASSERT_EQ (rig.column->queryInterface (IFocusNavigator::iid, &navigator), kResultOk);
	static_cast<IFocusNavigator*> (navigator)->release ();
}
