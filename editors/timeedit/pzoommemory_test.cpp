/*
 * Checks the zoom memory through a complete headless editor: presets stored and recalled, the
 * menu's contents and choices, the numbered key commands, and the loading of old archives.
 * ZoomMemoryRig installs its own project and command manager, opens a window with the view in it
 * and replaces the popup by a handler that notes the titles and picks an item by tag. Each of the
 * first three tests builds a fresh rig and drives the view by button press, message or direct
 * call; the archive test needs no rig.
 */
#include "editors/timeedit/pzoommemory.h"

#include "editors/timeedit/pzoomhistory.h"
#include "editors/timeedit/timeedittestsupport.h"

#include "components/fpresetlist.h"
#include "framework/commands/gcommandmanager.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tracks/mtracklist.h"
#include "objects/archivestring.h"
#include "objects/cmstring.h"
#include "platform/headless/headlessservices.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/udesktop.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace timeedittest;

namespace {

/** The open project's editor over 1000 seconds with its ruler and zoom
 * memory in an open window, a command manager of its own that knows "Zoom
 * Full" and "Zoom to Locators", and popups answered by the item of a tag. */
struct ZoomMemoryRig
{
	// The members' order matters: they are built from top to bottom and destroyed in reverse, so
	// the headless platform is there before the others and outlasts them.
	uitest::HeadlessScope headless;
	UController controller {1};
	TransportScope scaleTransport;
	StubDevice device;
	GCommandManager commands;
	// The initializer also installs the rig's manager, so commands must be declared above it. The
	// view registers with whichever manager is current when it is constructed.
	GCommandManager* previousCommands = GCommandManager::setInstance (&commands);
	IPtr<MRoot> root = adoptPtr (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<MProject> project = adoptPtr (new MProject);
	MProject* previousProject = MProject::install (project.get ());
	IPtr<uitest::TestWindow> window = sharePtr (new uitest::TestWindow (URect (100, 100, 1200, 300), 0, u"Editor"));
	IPtr<MTimeEditController> editor;
	IPtr<PEditUnitController> unit = adoptPtr (new PEditUnitController);
	// Borrowed from the window, so it must not be used after the window is released.
	PZoomMemory* memory = nullptr;
	// Static because the popup handler captures nothing and could not reach members of the rig. An
	// answer of 0 means that the menu is closed without a choice.
	static inline int32 answer = 0;
	static inline std::vector<std::string> titles;

	ZoomMemoryRig ()
	{
		commands.addCommand ("Zoom", "Zoom Full");
		commands.addCommand ("Zoom", "Zoom to Locators");
		root->setLength (1000.);
		project->addRoot (root.get ());
		EXPECT_TRUE (project->setActiveRoot (root.get ()));
		editor = adoptPtr (new MTimeEditController (root.get ()));
		editor->getTimeScale ()->setEnd (editSeconds (1000.));
		editor->addUnitController (unit.get ());
		window->addView (editor->createRuler (URect (0, 0, 1000 + 15, 20), 6));
		unit->addView (editor->getRuler ());
		memory = new PZoomMemory (URect (1000, 30, 1016, 45), editor.get ());
		window->addView (memory);
		window->open ();
		// The view takes key commands only while its window is the desktop's active one, so the
		// window is activated by hand.
		if (UDesktop* desktop = UDesktop::instance ())
			desktop->onWindowActivated (window.get (), true);
		// The list is file-backed, so presets left over from an earlier rig could turn up in the
		// menu and shift the numbers. It is emptied here and again at the end.
		clearPresets ();
		HeadlessServices::setMenuPopupHandler ([] (UMenu* menu, const Point&) -> UMenuItem* {
			titles.clear ();
			for (int32 i = 0; i < menu->countItems (); ++i)
				titles.emplace_back (String (menu->getItem (i)->getTitle ()).text8 ());
			return answer ? menu->findItemByTag (answer) : nullptr;
		});
	}
	~ZoomMemoryRig ()
	{
		HeadlessServices::setMenuPopupHandler (nullptr);
		// Clearing goes through the view's preset value and so has to come before the window is
		// released.
		clearPresets ();
		if (window->isOpen ())
			window->doClose ();
		// The window and its view go while the rig's command manager is still installed, because
		// the view's destructor removes itself from the current manager.
		window = nullptr;
		editor = nullptr;
		project->removeRoot (root.get ());
		MProject::install (previousProject);
		GCommandManager::setInstance (previousCommands);
	}
	FPresetList* list () { return memory->getPresetValue ()->getPresetList (); }
	void clearPresets ()
	{
		// The loop gives up when a removal fails; otherwise the count would never reach zero.
		while (list ()->countPresets (false) > 0)
			if (!list ()->removePreset (0))
				break;
	}
	double zoom () { return editor->getTimeScale ()->getUnitsPerPixel (); }
	void store (double unitsPerPixel, const char16* name)
	{
		// The editor is left at the stored zoom, so a test must change it before a recall can show
		// any effect.
		editor->getTimeScale ()->setUnitsPerPixel (unitsPerPixel);
		ASSERT_TRUE (memory->getPresetValue ()->storePreset (nullptr, name));
	}
	int32 command (const char8* category, const char8* name, bool perform)
	{
		auto action = adoptPtr (new GAction (category, name));
		// Either message goes straight to the view, past the command manager; one test below
		// dispatches through the manager instead.
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		return memory->handleMessage (message.get ());
	}
	void press (int32 tag)
	{
		answer = tag;
		// The button is the first child, the only view that the zoom memory's constructor adds.
		auto* button = FCast<UControl> (memory->getChildAt (0));
		ASSERT_NE (button, nullptr);
		button->press ();
		// Back to 0, as on a release, so that the next press is a change again. The view ignores
		// this one.
		button->getValue ()->setValue (0);
		answer = 0;
	}
};

} // namespace

// A preset holds the zoom in seconds per pixel; applying it brings the zoom
// back (to float precision) as one zoom undo step. Data that is no set is
// refused; a set without a usable factor changes nothing.
TEST (ZoomPresets, StoreAndRecallKeepTheZoom)
{
	ZoomMemoryRig rig;
	// 0.37 has no exact binary form, so the narrowing to float shows: the preset holds the full
	// double, while the recalled zoom is the nearest float, about 0.370000005.
	rig.editor->getTimeScale ()->setUnitsPerPixel (0.37);
	auto preset = IPtr<FAttributes>::adopt (rig.memory->storePreset ());
	ASSERT_NE (preset, nullptr);
	double factor = 0.;
	ASSERT_TRUE (preset->getDouble (PZoomMemory::kFactorKey, factor));
	EXPECT_DOUBLE_EQ (factor, 0.37);

	rig.editor->getTimeScale ()->setUnitsPerPixel (2.);
	const int32 undoBefore = rig.editor->getZoomHistory ()->countUndo ();
	EXPECT_TRUE (rig.memory->loadPreset (preset.get ()));
	EXPECT_DOUBLE_EQ (rig.zoom (), double (float (0.37)));
	EXPECT_EQ (rig.editor->getZoomHistory ()->countUndo (), undoBefore + 1);

	// A string object is not an attribute set, even if its text reads like a zoom, and is the one
	// kind of input here that returns false.
	auto text = adoptPtr (new CmString (u"0.5"));
	EXPECT_FALSE (rig.memory->loadPreset (text.get ()));
	const double kept = rig.zoom ();
	// NaN, -1 and 0 fail the test for a positive number; infinity passes that one and is stopped
	// by the test for a finite number. All four still return true.
	for (double bad : {std::numeric_limits<double>::quiet_NaN (), -1., 0., std::numeric_limits<double>::infinity ()})
	{
		FAttributes damaged;
		damaged.setFloat (PZoomMemory::kFactorKey, bad);
		EXPECT_TRUE (rig.memory->loadPreset (&damaged)) << bad;
		EXPECT_EQ (rig.zoom (), kept) << bad;
	}
	FAttributes empty;
	EXPECT_TRUE (rig.memory->loadPreset (&empty));
	EXPECT_EQ (rig.zoom (), kept);
}

// The menu: the two zoom commands, the stored presets after a separator,
// the project's cycle markers (an unnamed one by its number), then Add and
// Organize.... A marker's entry zooms to its range.
TEST (ZoomPresets, MenuListsCommandsPresetsMarkersAndActions)
{
	ZoomMemoryRig rig;
	// Tag 0 chooses nothing and only collects the titles. With no presets and no markers, a single
	// separator remains.
	rig.press (0);
	EXPECT_EQ (ZoomMemoryRig::titles, (std::vector<std::string> {"Zoom Full", "Zoom to Locators", "~-~", "Add", "Organize..."}));

	rig.store (0.5, u"Wide");
	auto track = adoptPtr (new MMarkerTrackEvent (u"Markers"));
	rig.root->getTrackList ()->insertChild (track.get ());
	rig.root->setMarkerTrack (track.get ());
	// "Cue" is a single point without a range, so it must be missing from the titles below.
	track->getChildNode ()->insertChild (new MMarkerEvent (5., u"Cue", 1));
	track->getChildNode ()->insertChild (new MRangeMarkerEvent (100., 50., u"Verse", 1));
	// Starts at 300 and lasts 100 seconds; the empty name makes the menu fall back to the number
	// 2.
	track->getChildNode ()->insertChild (new MRangeMarkerEvent (300., 100., u"", 2));
	rig.root->applyPendingUpdates ();
	rig.press (0);
	EXPECT_EQ (ZoomMemoryRig::titles, (std::vector<std::string> {"Zoom Full", "Zoom to Locators", "~-~", "Wide", "~-~",
	                                                            "Verse", "Marker 2", "~-~", "Add", "Organize..."}));

	// The entries of the zoom memory and its presets can be chosen as the
	// menu shows them (unanswered, each showed dead); a marker past the list
	// cannot.
	{
		auto menu = adoptPtr (rig.memory->buildMenu ());
		std::vector<std::string> chooseable;
		for (int32 i = 0; i < menu->countItems (); i++)
			if (UMenuItem* item = menu->getItem (i); !item->isSeparator () && item->updateEnabled ())
				chooseable.emplace_back (String (item->getTitle ()).text8 ());
		// The two zoom commands are left out, as they are added without the view as their target.
		for (const char8* title : {"Wide", "Verse", "Marker 2", "Add", "Organize..."})
			EXPECT_NE (std::find (chooseable.begin (), chooseable.end (), title), chooseable.end ()) << title;
		auto ask = adoptPtr (new FMessage ("MenuCanSelect"));
		// Two cycle markers hold tags 1002 and 1003, so 1004 is the first one past the end.
		ask->setInt ("Tag", PZoomMemory::kFirstMarkerTag + 2);
		EXPECT_EQ (rig.memory->handleMessage (ask.get ()), 0);
	}
	// Index 1 is the second cycle marker, "Marker 2", from 300 to 400 seconds.
	rig.press (PZoomMemory::kFirstMarkerTag + 1);
	TTime left = editSeconds (0.), right = editSeconds (0.);
	ASSERT_TRUE (rig.editor->getVisibleRange (left, right));
	EXPECT_LE (left.seconds (), 300.);
	EXPECT_GE (right.seconds (), 400.);
	// The limit leaves room around the marker's 100 seconds, yet fails without a zoom: at the
	// stored 0.5 seconds per pixel, about 1000 pixels show some 500 seconds.
	EXPECT_LT (right.seconds () - left.seconds (), 150.) << "zoomed to the marker's range";
	const int32 undo = rig.editor->getZoomHistory ()->countUndo ();
	rig.press (PZoomMemory::kFirstMarkerTag + 5);
	EXPECT_EQ (rig.editor->getZoomHistory ()->countUndo (), undo) << "no such marker: nothing";
	// The marker track is detached while the rig is still complete, since the local reference to
	// it ends before the rig does.
	rig.root->setMarkerTrack (nullptr);
	rig.root->getTrackList ()->removeChild (track.get ());
	rig.root->applyPendingUpdates ();
}

// "Zoom Preset N" recalls the N-th preset; 0 or a number past the presets
// is taken and changes nothing. Another category, another project's editor
// or no action at all are not taken.
TEST (ZoomPresets, KeyCommandsRecallByNumber)
{
	ZoomMemoryRig rig;
	rig.store (0.25, u"Close");
	rig.store (0.5, u"Far");
	// Differs from both stored zooms, so a recall that wrongly happens or fails to happen is seen.
	rig.editor->getTimeScale ()->setUnitsPerPixel (1.);
	// The cases build on each other: zoom is the state after the case, and the last two expect the
	// 0.25 left by "Zoom Preset 1". Changing their order changes the expected values.
	struct Case
	{
		const char8* category;
		const char8* name;
		int32 answer;
		double zoom;
	} cases[] = {
	    {"Zoom", "Zoom Preset 0", 1, 1.},   {"Zoom", "Zoom Preset 3", 1, 1.}, {"Zoom", "Zoom Preset 2", 1, 0.5},
	    {"Zoom", "Zoom Preset 1", 1, 0.25}, {"Edit", "Zoom Preset 2", 0, 0.25}, {"Zoom", "Zoom Full", 0, 0.25},
	};
	for (const Case& c : cases)
	{
		// Asking and performing must give the same answer, also for the numbers 0 and 3 that have
		// no preset.
		EXPECT_EQ (rig.command (c.category, c.name, false), c.answer) << c.name;
		EXPECT_EQ (rig.command (c.category, c.name, true), c.answer) << c.name;
		EXPECT_DOUBLE_EQ (rig.zoom (), c.zoom) << c.name;
	}
	auto bare = adoptPtr (new FMessage ("Interpret"));
	// -1 sets a message without an action apart from a command that is merely not taken, which
	// gives 0.
	EXPECT_EQ (rig.memory->handleMessage (bare.get ()), -1);
	auto action = adoptPtr (new GAction ("Zoom", "Zoom Preset 2"));
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	// The zoom is 0.25 at this point, so reaching 0.5 proves that the dispatch arrived at the
	// view.
	EXPECT_EQ (GCommandManager::instance ().dispatchToHandlers (message.get ()), 1)
	    << "the view is one of the command manager's handlers";
	EXPECT_DOUBLE_EQ (rig.zoom (), 0.5);

	auto other = adoptPtr (new MRoot (static_cast<IRootDocument*> (nullptr)));
	rig.project->addRoot (other.get ());
	// The editor's root still belongs to the project but is no longer the active one, which is
	// enough for the view to decline.
	ASSERT_TRUE (rig.project->setActiveRoot (other.get ()));
	EXPECT_EQ (rig.command ("Zoom", "Zoom Preset 1", true), 0) << "not the current project's editor";
	// The rig's root becomes active again before the other is removed, so the project is as the
	// rig's destructor expects it.
	rig.project->setActiveRoot (rig.root.get ());
	rig.project->removeRoot (other.get ());
}

// The older zoom memory's records are read and dropped; a count larger
// than the bytes stops at their end.
TEST (ZoomPresets, OldZoomLocationsAreReadAndDropped)
{
	FMemoryStream stream;
	{
		FNewArchive out (&stream, true);
		// The count comes first, then per record the text, two times and two integers, in the
		// order in which load reads them.
		out.getStream ()->writeInt32 (2);
		for (int32 i = 0; i < 2; i++)
		{
			writeStringToArchive (ConstString (u"Loc"), out);
			TTime (secondsDomain, 1. + i).store (out);
			TTime (secondsDomain, 2. + i).store (out);
			out.getStream ()->writeInt32 (i);
			out.getStream ()->writeInt32 (7);
		}
		// A mark right behind the records: reading one field too few or too many would make the
		// value read back differ.
		out.getStream ()->writeInt32 (0x5A5A5A5A);
	}
	stream.rewind ();
	{
		FNewArchive in (&stream, false);
		auto locations = adoptPtr (new PZoomLocations);
		EXPECT_TRUE (locations->load (in));
		int32 after = 0;
		ASSERT_TRUE (in.getStream ()->readInt32 (after));
		EXPECT_EQ (after, 0x5A5A5A5A) << "exactly the records were read";
	}
	// Nine bytes in all cannot hold the records announced, so load has to stop at a failed read
	// and still report success.
	const uint8 huge[] = {0x7F, 0xFF, 0xFF, 0x7F, 0, 0, 0, 1, 'A'};
	FMemoryStream crafted;
	crafted.writeBytes (huge, sizeof (huge));
	crafted.rewind ();
	FNewArchive in (&crafted, false);
	auto locations = adoptPtr (new PZoomLocations);
	EXPECT_TRUE (locations->load (in));
}
