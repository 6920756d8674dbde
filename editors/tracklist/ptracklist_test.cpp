#include "editors/tracklist/ptracklist.h"

#include "core/fmessenger.h"
#include "core/updatehandler.h"
#include "devices/mixer/pmixerchannel.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/drivenroot.h"
#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mstructuralcommands.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mlanenode.h"
#include "model/tracks/mtracklist.h"
#include "storage/fattributes.h"
#include "storage/fnewarchive.h"
#include "storage/fmemorystream.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/uscale.h"
#include "values/uvalue.h"
#include "ui/views/uscrollview.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <utility>
#include "engine/bus/kpxopbus.h"

using namespace commandtest;

namespace {

constexpr uint32 kHid = 0x64694854, kBan = 0x6E614254, kFix = 0x48786946, kMinR = 0x526E694D, kMaxR = 0x5278614D;

/** Tracks A and B, then folder F holding C and D. */
struct ListProject : Project
{
	MFolderTrack* folder = put (root.get (), new MFolderTrack (root.get (), u"F"));
	MTrackEvent* c = inFolder (u"C");
	MTrackEvent* d = inFolder (u"D");

	template <class E> E* put (MEvent* parent, E* event)
	{
		EXPECT_TRUE ((parent == root.get () ? root->getTrackList () : parent->getChildNode ())->insertChild (event));
		return event;
	}
	MTrackEvent* inFolder (const char16* name)
	{
		auto node = IPtr<MListNode>::adopt (new MListNode (name));
		auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
		return put (folder, new MTrackEvent (node.get (), record.get ()));
	}
	std::vector<MEvent*> rows (PTrackList& list) const
	{
		std::vector<MEvent*> out;
		for (int32 i = 0; i < list.countEntries (); i++)
			out.push_back (list.getEntry (i)->getTrack ());
		return out;
	}
};

/** The list of ListProject in a collection, its event display in a scroll
 * view as the project window has it, two and a half rows high. */
struct ScrolledList : ListProject
{
	IPtr<PTrackListCollection> lists = adoptPtr (new PTrackListCollection);
	PTrackList* list = nullptr;
	int32 row = 0;
	IPtr<UScrollView> scroller;
	int32 shown = 0;

	ScrolledList ()
	{
		lists->addList (new PTrackList (root.get (), -1));
		list = lists->getList (0);
		row = list->getEntry (0)->getHeight ();
		auto* eventView = new UView (URect (0, 0, 500, 4000));
		scroller = adoptPtr (new UScrollView (URect (0, 0, 500, 2 * row + row / 2), 0, eventView, 0));
		shown = scroller->getVisibleHeight ();
		list->setView (eventView);
	}
	~ScrolledList () { list->setView (nullptr); }
	int32 getValue () const { return scroller->getVerticalPosition (); }
	void setValue (int32 value)
	{
		scroller->setVerticalPosition (value);
		UpdateHandler::instance ()->flushDeferred (nullptr); // the display follows
	}
};

} // namespace

TEST (PTrackList, RebuildsFromTheTrackTree)
{
	ListProject p;
	auto list = adoptPtr (new PTrackList (p.root.get (), -1));
	using Rows = std::vector<MEvent*>;
	EXPECT_EQ (p.rows (*list), (Rows {p.trackA, p.trackB, p.folder, p.c, p.d}));

	// A collapsed folder shows its own row only; expanding brings its
	// tracks back right below it.
	p.folder->setTrackFlag (MFolderTrack::kExpanded, false);
	list->rebuild ();
	EXPECT_EQ (p.rows (*list), (Rows {p.trackA, p.trackB, p.folder}));
	p.folder->setTrackFlag (MFolderTrack::kExpanded, true);
	PTrackListEntry* kept = list->getEntry (0);
	list->rebuild ();
	EXPECT_EQ (p.rows (*list), (Rows {p.trackA, p.trackB, p.folder, p.c, p.d}));
	EXPECT_EQ (list->getEntry (0), kept) << "rows of tracks still shown stay";

	// Hidden and excluded tracks have no row.
	p.trackB->setInt (kHid, 1);
	p.c->setInt (kBan, 1);
	list->rebuild ();
	EXPECT_EQ (p.rows (*list), (Rows {p.trackA, p.folder, p.d}));
	EXPECT_EQ (list->findEntry (p.trackB), nullptr);
	p.trackB->removeAttribute (kHid), p.c->removeAttribute (kBan);

	// Lists with an ID show the top-level tracks tagged with it (none: 0);
	// tracks in folders follow their folder.
	p.trackA->setInt (MSetTrackListCommand::kTrackListKey, 3);
	p.folder->setInt (MSetTrackListCommand::kTrackListKey, 3);
	auto three = adoptPtr (new PTrackList (p.root.get (), 3));
	auto zero = adoptPtr (new PTrackList (p.root.get (), 0));
	EXPECT_EQ (p.rows (*three), (Rows {p.trackA, p.folder, p.c, p.d}));
	EXPECT_EQ (p.rows (*zero), (Rows {p.trackB}));
	list->rebuild ();
	EXPECT_EQ (list->countEntries (), 5);
	// Nothing of a row is put into its track: a copied track carries none.
	for (MEvent* track : p.rows (*list))
		EXPECT_FALSE (track->hasAttribute (0x4C454C54)) << "no 'TLEL'";
}

// Tracks just added get their rows a step after the command (the root's
// deferred change): the list scrolls to them then, not before, and only for
// the add that made them. A later change (the add undone and redone) leaves
// the view where it is; new rows in view move nothing; more new rows than fit
// show from the first down. The view holds two rows, not three.
TEST (PTrackList, NewTracksScrollIntoViewOnceTheirRowsCome)
{
	ScrolledList p; // A B F C D
	PTrackListCollection* lists = p.lists.get ();
	PTrackList* list = p.list;
	const int32 row = p.row, shown = p.shown;
	ScrolledList* scroll = &p;
	// The step later: the root's change rebuilds the rows (here by hand).
	auto settle = [&] { list->update (); };
	auto add = [&] (std::initializer_list<const char16*> names) {
		auto macro = adoptPtr (new MMacroCommand);
		std::vector<MEvent*> made;
		for (const char16* name : names)
		{
			auto node = IPtr<MListNode>::adopt (new MListNode (name));
			auto record = IPtr<MTrack>::adopt (new MTrack (p.root.get (), MTrackConnection ()));
			made.push_back (new MTrackEvent (node.get (), record.get ()));
			macro->addCommand (new MInsertTrackCommand (made.back (), p.root->getTrackList (), -1));
		}
		EXPECT_TRUE (macro->submit (u"Add Audio Tracks", p.root.get ()));
		return made;
	};
	p.trackB->setSelected (true);

	const std::vector<MEvent*> two = add ({u"E", u"G"}); // rows 5 and 6
	lists->selectAndRevealNewTracks (two);
	EXPECT_EQ (scroll->getValue (), 0) << "no rows yet";
	EXPECT_TRUE (list->isRevealPending ());
	settle ();
	ASSERT_EQ (list->countEntries (), 7);
	EXPECT_EQ (scroll->getValue (), list->getPosition (7) - shown) << "both new rows, the last at the bottom";
	EXPECT_FALSE (list->isRevealPending ());
	EXPECT_FALSE (p.trackB->isSelected ());
	EXPECT_TRUE (list->findEntry (two[0])->isSelected () && list->findEntry (two[1])->isSelected ());

	scroll->setValue (0);
	ASSERT_TRUE (p.history ()->undo ());
	settle ();
	EXPECT_EQ (list->countEntries (), 5);
	ASSERT_TRUE (p.history ()->redo ());
	settle ();
	EXPECT_EQ (list->countEntries (), 7);
	EXPECT_EQ (scroll->getValue (), 0) << "an undo and a redo scroll nothing";

	list->revealTracks ({p.trackA, p.trackB}); // rows shown, in view
	EXPECT_EQ (scroll->getValue (), 0);
	EXPECT_FALSE (list->isRevealPending ());

	const std::vector<MEvent*> three = add ({u"H", u"I", u"J"}); // rows 7 to 9
	lists->selectAndRevealNewTracks (three);
	settle ();
	EXPECT_EQ (scroll->getValue (), list->getPosition (7)) << "more than fit: the first at the top";

	// Duplicated tracks come into view the same way, the copies selected.
	scroll->setValue (0);
	lists->deselectAll ();
	list->selectTrack (p.d, true);
	auto action = adoptPtr (new GAction ("Project", "Duplicate Tracks"));
	ASSERT_EQ (list->duplicateTracks (action.get (), false), 1);
	EXPECT_EQ (scroll->getValue (), 0);
	settle ();
	ASSERT_EQ (list->getEntry (5)->getTrack ()->isSelected (), true) << "the copy of D, right after it";
	EXPECT_EQ (scroll->getValue (), list->getPosition (6) - shown);

	// Without an event display the list's scroll value goes to the first.
	list->setView (nullptr);
	const std::vector<MEvent*> last = add ({u"K"});
	lists->selectAndRevealNewTracks (last);
	settle ();
	EXPECT_EQ (list->getScrollValue ()->getValue (), list->indexOf (last[0]) * row);
}

// A track that joins the tree again (an undo of its removal, a redo of its
// add, a paste) comes into view as new tracks do once the root's change
// arrives, inside a folder as at the top; the removal scrolls nothing, and
// lanes that come while a track shows them (a take recording) move nothing.
TEST (PTrackList, TracksBroughtBackScrollIntoView)
{
	ScrolledList p; // A B F C D
	PTrackList* list = p.list;
	ASSERT_TRUE (p.root->activate ());
	auto deliver = [] { UpdateHandler::instance ()->flushDeferred (nullptr); };
	auto remove = [&] (MEvent* track) {
		MCommandPreparer preparer (p.root.get ());
		preparer.removeTrack (track);
		EXPECT_TRUE (preparer.commit (u"Remove Selected Tracks"));
		deliver ();
	};
	const int32 end = list->getPosition (5) - p.shown; // the last row at the foot

	remove (p.d);
	ASSERT_EQ (list->countEntries (), 4);
	EXPECT_EQ (p.getValue (), 0) << "a removal scrolls nothing";
	ASSERT_TRUE (p.history ()->undo ());
	deliver ();
	ASSERT_EQ (list->countEntries (), 5);
	EXPECT_EQ (p.getValue (), end) << "D, back in its folder, at the foot";

	remove (p.trackA);
	p.setValue (end);
	ASSERT_TRUE (p.history ()->undo ());
	deliver ();
	EXPECT_EQ (p.getValue (), 0) << "A back at the top";
	p.setValue (end);
	ASSERT_TRUE (p.history ()->redo ());
	deliver ();
	ASSERT_EQ (list->countEntries (), 4);
	p.setValue (0);
	ASSERT_TRUE (p.history ()->undo ());
	deliver ();
	EXPECT_EQ (p.getValue (), 0) << "in view: nothing moves";

	// Lanes shown under B get a lane more: no jump.
	MLaneNode* lanes = p.trackB->ensureLaneNode ();
	lanes->setLanesShown (true);
	list->rebuild ();
	const int32 rows = list->countEntries ();
	p.setValue (0);
	lanes->setLaneCount (p.trackB, lanes->countChildren () + 1);
	deliver ();
	EXPECT_GT (list->countEntries (), rows) << "the new lane has its row, out of view";
	EXPECT_EQ (p.getValue (), 0);
}

// The ways a chosen track comes into view move the event display's scroll
// view, which the header column follows: the list's own scroll value drives
// nothing in the project window, and setting it (as they all did) left the
// rows where they were. The view holds two and a half rows of five.
TEST (PTrackList, AChosenRowScrollsTheEventDisplay)
{
	ScrolledList p; // A B F C D
	PTrackListCollection* lists = p.lists.get ();
	PTrackList* list = p.list;
	const int32 row = p.row, shown = p.shown;
	auto position = [&] { return p.getValue (); };
	auto scrollTo = [&] (int32 value) { p.setValue (value); };
	const int32 centred = (shown - row) / 2; // above a centred row
	struct Case
	{
		const char* what;
		int32 before;     // the scroll view's position first
		MEvent* selected; // the track chosen alone (the mixer, the bridge, a name typed)
		int32 after;      // the position then, from the row's top (-1: as before)
	};
	const Case cases[] = {
	    {"a row below the view is centred", 0, p.d, centred},
	    {"a row above it the same (as far as the top allows)", 3 * row, p.trackB, centred},
	    {"a row in view moves nothing", 0, p.trackB, -1},
	    {"a row cut at the foot is centred", 0, p.folder, centred},
	};
	for (const Case& c : cases)
	{
		scrollTo (c.before);
		lists->deselectAll ();
		lists->selectTrack (c.selected, true);
		lists->revealSelection ();
		const int32 top = list->getPosition (list->indexOf (c.selected));
		EXPECT_EQ (position (), c.after < 0 ? c.before : std::max (0, top - c.after)) << c.what;
	}

	// Select Track's way: centred even in view.
	scrollTo (0);
	EXPECT_TRUE (list->scrollEntryIntoView (list->findEntry (p.trackB)));
	EXPECT_EQ (position (), list->getPosition (1) - centred);
	EXPECT_FALSE (list->scrollEntryIntoView (list->findEntry (p.trackB))) << "centred already";

	// Select Track: Next and Prev step the selection a row, centred.
	auto command = [&] (const char8* category, const char8* name, bool ask = false) {
		auto action = adoptPtr (new GAction (category, name));
		auto message = adoptPtr (new FMessage (ask ? "CanInterpret" : "Interpret"));
		message->setObject ("Action", action.get (), false);
		return list->handleMessage (message.get ());
	};
	using Rows = std::vector<bool>;
	auto selected = [&] {
		Rows out;
		for (int32 i = 0; i < list->countEntries (); i++)
			out.push_back (list->getEntry (i)->isSelected ());
		return out;
	};
	scrollTo (0);
	lists->deselectAll ();
	EXPECT_EQ (command ("Project", "Select Track: Next", true), 0) << "nothing selected";
	lists->selectTrack (p.trackB, true);
	EXPECT_EQ (command ("Project", "Select Track: Next"), 1);
	EXPECT_EQ (selected (), (Rows {false, false, true, false, false}));
	EXPECT_EQ (position (), list->getPosition (2) - centred);
	EXPECT_EQ (command ("Project", "Select Track: Add Next"), 1);
	EXPECT_EQ (selected (), (Rows {false, false, true, true, false}));
	EXPECT_EQ (command ("Project", "Select Track: Prev"), 1);
	EXPECT_EQ (selected (), (Rows {false, true, false, false, false}));
	lists->selectTrack (p.d, true);
	EXPECT_EQ (command ("Project", "Select Track: Add Next", true), 0) << "the last row";
	EXPECT_EQ (command ("Project", "Select Track: Next"), 0);
	EXPECT_EQ (selected (), (Rows {false, true, false, false, true}));

	// Zoom 4 Tracks scrolls to the first selected row once the rows fit.
	scrollTo (0);
	lists->deselectAll ();
	lists->selectTrack (p.d, true);
	EXPECT_EQ (command ("Zoom", "Zoom 4 Tracks"), 1);
	EXPECT_GT (list->getPosition (4), 0);
	EXPECT_EQ (position (), list->getPosition (4)) << "the selected row at the top";
}

// A rebuild that finds the rows as they stand (a change deep in a track's
// events, which every recording take raises on the list) lays nothing out
// and tells the row scale's views nothing: they rebuilt and repainted every
// header and every row's events. Rows that come or go are laid out and told.
TEST (PTrackList, ARebuildOfTheRowsAsTheyStandAnnouncesNothing)
{
	ListProject p;
	auto list = adoptPtr (new PTrackList (p.root.get (), -1));
	struct Heard : CmObject
	{
		int32 changes = 0;
		void updateFrom (CmObject*, int32) override { changes++; }
	};
	auto heard = adoptPtr (new Heard);
	list->getRowScale ()->addDependent (heard.get ());
	auto told = [&] {
		UpdateHandler::instance ()->flushDeferred (nullptr);
		return std::exchange (heard->changes, 0);
	};
	told ();
	EXPECT_FALSE (list->rebuild ());
	EXPECT_EQ (told (), 0) << "the same rows";
	p.folder->setTrackFlag (MFolderTrack::kExpanded, false);
	EXPECT_TRUE (list->rebuild ());
	EXPECT_GT (told (), 0) << "the folder's tracks went";
	EXPECT_FALSE (list->rebuild ());
	EXPECT_EQ (told (), 0);
	p.folder->setTrackFlag (MFolderTrack::kExpanded, true);
	EXPECT_TRUE (list->rebuild ());
	EXPECT_GT (told (), 0) << "they came back";
	EXPECT_EQ (list->countEntries (), 5);
	list->getRowScale ()->removeDependent (heard.get ());
}

TEST (PTrackList, HeightsClampSnapAndFollowTheZoom)
{
	ListProject p;
	auto list = adoptPtr (new PTrackList (p.root.get (), -1));
	ASSERT_TRUE (list->isSnapped ());
	EXPECT_EQ (list->getDefaultHeight (), 36);
	EXPECT_EQ (list->getMaxHeight (), 376);
	PTrackListEntry* a = list->findEntry (p.trackA);
	const struct
	{
		int32 requested, snapped, free;
	} cases[] = {{20, 19, 20}, {30, 36, 30}, {14, 14, 14}, {3, 14, 14}, {-50, 14, 14}, {5000, 376, 376}};
	for (const auto& c : cases)
	{
		list->setSnapped (true);
		a->setHeight (c.requested);
		EXPECT_EQ (a->getHeight (), c.snapped) << c.requested;
		EXPECT_EQ (p.trackA->getHeight (), c.snapped) << "kept in the track";
		list->setSnapped (false);
		a->setHeight (c.requested);
		EXPECT_EQ (a->getHeight (), c.free) << c.requested;
	}
	list->setSnapped (true);

	// Heights from the project are clamped into the list's limits.
	p.trackB->setInt (kFix, 50);
	p.c->setInt (kMaxR, 3);
	p.d->setHeight (1 << 30);
	p.d->setInt (kMinR, -7);
	list->removeEntriesOf (nullptr);
	list->rebuild ();
	PTrackListEntry* b = list->findEntry (p.trackB);
	PTrackListEntry* c = list->findEntry (p.c);
	PTrackListEntry* d = list->findEntry (p.d);
	EXPECT_TRUE (b->isFixedHeight ());
	EXPECT_EQ (b->getHeight (), 50);
	c->setHeight (1000);
	EXPECT_EQ (c->getHeight (), 53) << "'MaxR' 3";
	EXPECT_EQ (d->getHeight (), 376);
	EXPECT_EQ (d->getMinHeight (), 14);
	p.trackB->setInt (kFix, 1 << 30);
	list->removeEntriesOf (p.trackB);
	list->rebuild ();
	EXPECT_EQ (list->findEntry (p.trackB)->getHeight (), 376);

	// The zoom moves every resizable row by whole rows; a fixed row stays.
	for (int32 i = 0; i < list->countEntries (); i++)
		list->getEntry (i)->setRows (2);
	p.trackB->setInt (kFix, 50);
	list->removeEntriesOf (p.trackB);
	list->rebuild ();
	EXPECT_EQ (list->getZoomValue ()->getValue (), 2);
	list->getZoomValue ()->setValueAndNotify (4); // the user's edit
	for (int32 i = 0; i < list->countEntries (); i++)
	{
		MEvent* track = list->getEntry (i)->getTrack ();
		const int32 expected = track == p.trackB ? 50 : track == p.c ? 53 : 4 * 17 + 2; // fixed; 'MaxR' 3
		EXPECT_EQ (list->getEntry (i)->getHeight (), expected) << i;
	}
}

TEST (PTrackList, RowScaleFindsRowsAndClonesShareIt)
{
	ListProject p;
	auto list = adoptPtr (new PTrackList (p.root.get (), -1));
	const int32 heights[] = {19, 36, 14, 53, 376};
	for (int32 i = 0; i < 5; i++)
		list->getEntry (i)->setHeight (heights[i]);
	list->relayout ();
	int32 top = 0;
	for (int32 i = 0; i < 5; i++)
	{
		EXPECT_EQ (list->getPosition (i), top);
		EXPECT_EQ (list->getIndexAt (top), i);
		EXPECT_EQ (list->getIndexAt (top + heights[i] - 1), i);
		top += heights[i];
	}
	EXPECT_EQ (list->getPosition (5), top);
	EXPECT_EQ (list->getIndexAt (top), -1) << "past the last row";
	EXPECT_EQ (list->getIndexAt (-1), -1);

	// A clone shares the scale; each lets its own reference go.
	{
		auto copy = adoptPtr (list->clone ());
		EXPECT_EQ (copy->getRowScale (), list->getRowScale ());
		EXPECT_EQ (copy->countEntries (), 5);
		EXPECT_EQ (copy->findEntry (p.c)->getTrackList (), copy.get ());
	}
	EXPECT_EQ (list->getIndexAt (0), 0);
}

TEST (PTrackList, StoredStateRoundTripsAndRestoresEachTrackOnce)
{
	ListProject p;
	FAttributes state;
	{
		auto lists = adoptPtr (new PTrackListCollection);
		lists->addList (new PTrackList (p.root.get (), -1));
		PTrackList* list = lists->getList (0);
		list->findEntry (p.trackA)->setHeight (70);
		list->findEntry (p.c)->setEditState (1);
		list->getScrollValue ()->setValue (12);
		ASSERT_TRUE (lists->storeAttributes (state));
	}
	// Heights change in the meantime; the stored state brings them back.
	p.trackA->setHeight (19), p.c->setHeight (19);
	auto lists = adoptPtr (new PTrackListCollection);
	lists->addList (new PTrackList (p.root.get (), -1));
	ASSERT_TRUE (lists->loadAttributes (state));
	PTrackList* list = lists->getList (0);
	EXPECT_EQ (list->findEntry (p.trackA)->getHeight (), 70);
	EXPECT_EQ (list->findEntry (p.c)->getEditState (), 1);
	EXPECT_EQ (list->getScrollValue ()->getValue (), 12);

	// A repeated ID restores the first set only; heights out of range clamp.
	FAttributes crafted;
	const int32 uid = p.root->assignEventId (p.trackB);
	const int64 heights[] = {1LL << 40, 50};
	for (int64 height : heights)
	{
		crafted.addInt ("UID", uid);
		auto* set = new FAttributes;
		set->setInt ("Height", height);
		crafted.addSubAttributes ("TrackListEntry", set);
	}
	crafted.addInt ("UID", 999999); // no such track, no set
	ASSERT_TRUE (list->loadAttributes (crafted));
	EXPECT_EQ (list->findEntry (p.trackB)->getHeight (), 376);
}

TEST (PTrackList, OldBinaryRecordsStopAtTheEndOfTheirBytes)
{
	// A count of two billion records over eight bytes.
	const uint8 bytes[] = {0x00, 0x00, 0x00, 0x78, 1, 2, 3, 4};
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	stream.writeBytes (bytes, sizeof (bytes));
	stream.rewind ();
	FNewArchive archive (&stream, false);
	auto list = adoptPtr (new PTrackList);
	EXPECT_TRUE (list->load (archive));
	EXPECT_EQ (list->countEntries (), 0);
}

TEST (PTrackList, StepsFitsEnlargesAndTakesSnapshots)
{
	ListProject p;
	auto list = adoptPtr (new PTrackList (p.root.get (), -1));
	auto heights = [&] {
		std::vector<int32> out;
		for (int32 i = 0; i < list->countEntries (); i++)
			out.push_back (list->getEntry (i)->getHeight ());
		return out;
	};
	using H = std::vector<int32>;
	const int32 one = 19, two = 36, eighteen = 18 * 17 + 2;
	p.trackB->setSelected (true);
	const struct
	{
		int32 mode;
		bool selectedOnly;
		H expected;
	} steps[] = {
	    {PTrackList::kOneRowMore, true, {two, 53, two, two, two}},
	    {PTrackList::kOneRowLess, false, {one, two, one, one, one}},
	    {PTrackList::kExclusive, true, {one, eighteen, one, one, one}},
	    {PTrackList::kExclusive, true, {one, one, one, one, one}},
	};
	for (const auto& step : steps)
	{
		list->stepRows (step.mode, step.selectedOnly);
		EXPECT_EQ (heights (), step.expected) << step.mode;
	}
	EXPECT_EQ (list->getPosition (list->countEntries ()), 5 * one) << "the scale follows";

	// Fitting shares the total out in proportion, the carry keeping the sum.
	list->setSnapped (false);
	list->getEntry (1)->setHeight (40);
	list->fitToTotalHeight (416);
	const H fitted = heights ();
	EXPECT_EQ (std::accumulate (fitted.begin (), fitted.end (), 0), 416) << fitted[0] << " " << fitted[1] << " " << fitted[2] << " " << fitted[3] << " " << fitted[4];
	EXPECT_GT (fitted[1], fitted[0]);

	// A snapshot brings the heights, the scroll and the enlarged height back.
	const int32 enlargedBefore = smartEnlargeHeight ();
	list->getScrollValue ()->setValue (33);
	auto snapshot = IPtr<UScale>::adopt (list->createScale ());
	for (int32 i = 0; i < list->countEntries (); i++)
		list->getEntry (i)->setHeight (200);
	smartEnlargeHeight () = 120;
	list->getScrollValue ()->setValue (0);
	EXPECT_TRUE (list->attachScale (snapshot.get ()));
	EXPECT_EQ (heights (), fitted);
	EXPECT_EQ (list->getScrollValue ()->getValue (), 33);
	EXPECT_EQ (smartEnlargeHeight (), enlargedBefore);
	EXPECT_FALSE (list->attachScale (list.get ()));

	// Enlarging the selected row keeps its normal height for the track.
	const bool enlargeBefore = enlargeSelectedTrack ();
	enlargeSelectedTrack () = true;
	list->updateEnlargement ();
	PTrackListEntry* b = list->findEntry (p.trackB);
	EXPECT_TRUE (b->isEnlarged ());
	EXPECT_EQ (b->getHeight (), enlargedBefore);
	EXPECT_EQ (b->getHeight (true), fitted[1]);
	EXPECT_EQ (p.trackB->getHeight (), fitted[1]);
	enlargeSelectedTrack () = false;
	list->updateEnlargement (true);
	EXPECT_FALSE (b->isEnlarged ());
	EXPECT_EQ (b->getHeight (), fitted[1]);
	enlargeSelectedTrack () = enlargeBefore;
	smartEnlargeHeight () = enlargedBefore;
}

TEST (PTrackList, SelectionChangesAreToldOncePerPassAndRowsCanBeExcluded)
{
	ListProject p;
	auto list = adoptPtr (new PTrackList (p.root.get (), -1));
	FMessenger::instance ()->dispatchPending ();
	const bool enlargeBefore = enlargeSelectedTrack ();
	enlargeSelectedTrack () = true;
	list->selectTrack (p.trackA, true);
	list->selectTrack (p.c, true);
	EXPECT_TRUE (list->getFlags () & PTrackList::kSelectionChanged);
	EXPECT_FALSE (list->findEntry (p.trackA)->isEnlarged ()) << "not before the pass";
	FMessenger::instance ()->dispatchPending ();
	EXPECT_FALSE (list->getFlags () & PTrackList::kSelectionChanged);
	EXPECT_TRUE (list->findEntry (p.trackA)->isEnlarged ());
	EXPECT_TRUE (list->findEntry (p.c)->isEnlarged ());
	EXPECT_EQ (list->countSelected (), 2);
	enlargeSelectedTrack () = enlargeBefore;

	// An excluded row stays away on the next rebuild.
	EXPECT_TRUE (list->excludeEntry (list->findEntry (p.c)));
	EXPECT_FALSE (list->excludeEntry (nullptr));
	list->rebuild ();
	EXPECT_EQ (list->findEntry (p.c), nullptr);
	EXPECT_EQ (list->countEntries (), 4);
	FMessenger::instance ()->dispatchPending ();
}

namespace {

/** The list project with a mixer: channels of A, B and C (D has none) and
 * an output channel no track plays through. */
struct MixerListProject : ListProject, EngineTest::DrivenRoot
{
	KPXMixerDevice* mixer = new KPXMixerDevice (EngineTest::DrivenRoot::root);
	std::map<MEvent*, KPXChannel*> channelOf;
	KPXChannel* bus = nullptr;
	IPtr<PTrackListCollection> lists = adoptPtr (new PTrackListCollection);
	PTrackList* list = nullptr;
	std::function<PMixerChannel* (MEvent*)> lookUpBefore;

	MixerListProject ()
	{
		for (MEvent* track : std::initializer_list<MEvent*> {trackA, trackB, c})
		{
			channelOf[track] = KPXChannel::create (KPXChannel::kAudioChannel, "Audio", KPXChannelConfig ());
			mixer->addChannel (channelOf[track]);
		}
		bus = KPXChannel::create (KPXChannel::kOutputChannel, "Out", KPXChannelConfig ());
		mixer->addChannel (bus);
		EngineTest::DrivenRoot::root->resumeAllPending ();
		lookUpBefore = std::exchange (PTrackListCollection::channelOfTrack (), [this] (MEvent* track) -> PMixerChannel* {
			auto found = channelOf.find (track);
			return found != channelOf.end () ? found->second : nullptr;
		});
		list = new PTrackList (ListProject::root.get (), -1);
		lists->addList (list);
		setRootTrackLists (ListProject::root.get (), lists.get ());
		settle ();
	}
	~MixerListProject ()
	{
		setRootTrackLists (ListProject::root.get (), nullptr);
		lists = nullptr;
		PTrackListCollection::channelOfTrack () = std::move (lookUpBefore);
		mixer->release ();
		stop ();
	}
	/** Main-loop passes until nothing is left to tell; the passes taken. */
	int32 settle ()
	{
		int32 passes = 0;
		for (; passes < 20; passes++)
		{
			UpdateHandler::instance ()->flushDeferred (nullptr);
			if (!FMessenger::instance ()->hasPending ())
				break;
			FMessenger::instance ()->dispatchPending ();
		}
		return passes;
	}
	/** "+" selected, "-" not: the tracks A B F C D, then the channels of A
	 * B C and the bus. */
	std::string state ()
	{
		std::string out;
		for (MEvent* track : std::initializer_list<MEvent*> {trackA, trackB, folder, c, d})
			out += track->isSelected () ? "+" : "-";
		out += " ";
		for (KPXChannel* channel : {channelOf[trackA], channelOf[trackB], channelOf[c], bus})
			out += channel->getSelectedValue ()->getValue () > 0 ? "+" : "-";
		return out;
	}
};

} // namespace

TEST (PTrackListCollection, TracksAndMixerFollowEachOtherOnceAPass)
{
	uitest::HeadlessScope scope;
	MixerListProject p;
	ASSERT_EQ (KPXMixerDevice::getInstance (), p.mixer);
	ASSERT_EQ (p.state (), "----- ----");

	// A header click: the mixer follows on the next pass, and a channel
	// no shown track plays through is deselected.
	setMixerChannelSelected (p.bus, true, false);
	p.settle ();
	EXPECT_EQ (p.state (), "----- ---+") << "no track has the bus";
	p.lists->selectTrack (p.trackA, true);
	p.settle ();
	EXPECT_EQ (p.state (), "+---- +---");

	// A strip clicked in the mixer: its track alone, the track without a
	// channel deselected with the others; the mixer keeps what was
	// clicked, and nothing goes back and forth.
	p.lists->selectTrack (p.d, true);
	p.settle ();
	EXPECT_EQ (p.state (), "+---+ +---");
	struct Case
	{
		const char* what;
		KPXChannel* channel;
		int32 mode;
		const char* after;
	} cases[] = {
	    {"B alone", p.channelOf[p.trackB], 1, "-+--- -+--"},
	    {"C toggled on", p.channelOf[p.c], 3, "-+-+- -++-"},
	    {"the bus toggled on: no track changes", p.bus, 3, "-+-+- -+++"},
	    {"A alone", p.channelOf[p.trackA], 1, "+---- +---"},
	};
	std::vector<PMixerChannel*> order {p.channelOf[p.trackA], p.channelOf[p.trackB], p.channelOf[p.c], p.bus};
	struct Order : IMixerSelectionList
	{
		std::vector<PMixerChannel*>& channels;
		explicit Order (std::vector<PMixerChannel*>& channels) : channels (channels) {}
		PMixerChannel* getChannelAt (int32 i) override { return i < int32 (channels.size ()) ? channels[size_t (i)] : nullptr; }
	} strips (order);
	for (const Case& c : cases)
	{
		selectMixerChannel (c.channel, c.mode != 3 || c.channel->getSelectedValue ()->getValue () <= 0, c.mode, &strips);
		EXPECT_LT (p.settle (), 8) << c.what << ": it settles";
		EXPECT_EQ (p.state (), c.after) << c.what;
	}

	// Both in one pass: the side that changed first wins.
	p.lists->selectTrack (p.trackB, true);
	setMixerChannelSelected (p.channelOf[p.c], true, false);
	p.settle ();
	EXPECT_EQ (p.state (), "++--- ++--");

	// A strip clicked for a track out of sight brings its row into view,
	// in the event display the list's rows show in (two and a half rows).
	const int32 row = p.list->getEntry (0)->getHeight ();
	auto* eventView = new UView (URect (0, 0, 500, 4000));
	auto scroller = adoptPtr (new UScrollView (URect (0, 0, 500, 2 * row + row / 2), 0, eventView, 0));
	p.list->setView (eventView);
	selectMixerChannel (p.channelOf[p.c], true, 1, &strips);
	p.settle ();
	EXPECT_EQ (p.state (), "---+- --+-");
	URect visible;
	ASSERT_TRUE (eventView->getVisibleRect (visible));
	EXPECT_GT (visible.top, 0);
	EXPECT_TRUE (visible.top <= p.list->getPosition (3) && p.list->getPosition (4) <= visible.bottom) << "C's row in view";

	// Only "Track" and "Channel and Track" of "Scroll to selected ..." move
	// the rows; "Disabled" and "Channel" leave them where they are.
	const int32 modeBefore = scrollToSelectedMode ().load ();
	for (int32 mode = 0; mode < 4; mode++)
	{
		scrollToSelectedMode () = mode;
		scroller->setVerticalPosition (0);
		UpdateHandler::instance ()->flushDeferred (nullptr);
		selectMixerChannel (p.channelOf[p.trackA], true, 1, &strips);
		p.settle ();
		selectMixerChannel (p.channelOf[p.c], true, 1, &strips);
		p.settle ();
		EXPECT_EQ (p.state (), "---+- --+-") << "mode " << mode;
		ASSERT_TRUE (eventView->getVisibleRect (visible));
		EXPECT_EQ (visible.top > 0, mode >= 2) << "mode " << mode;
	}
	scrollToSelectedMode () = modeBefore;
	p.list->setView (nullptr);
}
