/*
 * Checks marker tracks through their public calls: ID numbering and exchange, the seconds-based
 * transport face, stored forms, timebase changes, and which marker track a root treats as current.
 * Many cases build a small rig, a root whose track list holds one marker track, and read results
 * back as IDs in child order, so the markers' starts decide the expected sequence. References are
 * counted by hand: an insertion takes over the caller's reference and a removal gives it back.
 * Changes to the track list are queued at the root, so cases that depend on them apply pending
 * updates before looking. The component registry and the window opener are process-wide and are
 * put back by the cases that change them.
 */
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/mmarkertrackhelpers.h"

#include "components/fcomponentregistry.h"
#include "core/classfactory.h"
#include "ui/app/ucontroller.h"
#include "model/modelarchive_testsupport.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mstructuralcommands.h"
#include "objects/cmarray.h"
#include "model/nodes/mlistnode.h"
#include "ui/app/uitestsupport.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "framework/actions/gactionprocessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vdtest::Bytes;
using namespace modeltest;

// A root with a marker track in its track list, so commands have a history.
struct MarkerRig
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	// Declared after the root, so it is destroyed first; the destructor has already taken the
	// track out of the root's list by then.
	IPtr<MMarkerTrackEvent> track = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Markers"));

	// No addRef here: the list takes over the one reference the pointer adopted. Removal in the
	// destructor hands it back, and the pointer then releases it. Dropping that removal would
	// leave two owners for a single reference.
	MarkerRig () { root->getTrackList ()->insertChild (track.get ()); }
	// A root that was activated stays live: removing the track queues the
	// track list's change with it, and the contexts that change collects hold
	// the root. Delivered here, the root goes with the rig; left queued, it
	// would live on until a later test flushed the process's deferred changes.
	~MarkerRig ()
	{
		root->getTrackList ()->removeChild (track.get ());
		root->applyPendingUpdates ();
	}

	// The child list takes over the new marker's reference, so the pointer returned is borrowed
	// and good only while the marker stays on the track. A caller that keeps its own owning
	// pointer must add a reference.
	MMarkerEvent* add (MMarkerEvent* marker)
	{
		track->getChildNode ()->insertChild (marker);
		return marker;
	}
	MMarkerEvent* position (double at, int32 id) { return add (new MMarkerEvent (at, u"", id)); }
	MMarkerEvent* cycle (double at, double length, int32 id) { return add (new MRangeMarkerEvent (at, length, u"", id)); }
	// Both kinds appear, mixed, in order of their starts. After an exchange the positions in this
	// vector still stand for the same markers, and only the numbers move.
	std::vector<int32> ids () const
	{
		std::vector<int32> out;
		for (int32 i = 0; i < track->countMarkers (); i++)
			out.push_back (track->markerAt (i)->getId ());
		return out;
	}
};

} // namespace

TEST (MarkerIds, TheSmallestFreeIdOfEachKind)
{
	struct Case
	{
		std::vector<int32> positions;
		std::vector<int32> cycles;
		int32 nextPosition;
		int32 nextCycle;
	};
	// Traced for the first row: 1 and 2 are held, 3 is not, so 3 is next although 4 is taken; no
	// cycle marker exists, so that kind begins at 1. In the third row the cycle IDs 1 and 2 lead
	// to 3, while the positions, holding only 1 as a positive ID, lead to 2.
	const Case cases[] = {
	    {{1, 2, 4}, {}, 3, 1},
	    {{}, {}, 1, 1},
	    {{0, -5, 1}, {1, 2}, 2, 3}, // 0 and negative IDs never block one
	    {{2, 3}, {1}, 1, 2},
	    {{1, 2, 3}, {}, 4, 1},      // at most the child count plus one
	    {{99}, {}, 1, 1},
	};
	for (const Case& c : cases)
	{
		MarkerRig rig;
		// Rises by one second per marker and runs on through the cycle markers, so no two starts
		// are equal and the child order is the order of the table.
		double at = 0;
		for (int32 id : c.positions)
			rig.position (at += 1., id);
		for (int32 id : c.cycles)
			rig.cycle (at += 1., 0.5, id);
		EXPECT_EQ (nextFreePositionId (rig.track.get ()), c.nextPosition);
		EXPECT_EQ (nextFreeCycleId (rig.track.get ()), c.nextCycle);
	}

	// A position marker and a cycle marker may share an ID.
	MarkerRig rig;
	MMarkerEvent* position = rig.position (1., 5);
	MMarkerEvent* cycle = rig.cycle (2., 1., 5);
	EXPECT_TRUE (isIdUnique (rig.track.get (), position));
	EXPECT_TRUE (isIdUnique (rig.track.get (), cycle));
	MMarkerEvent* twin = rig.position (3., 5);
	EXPECT_FALSE (isIdUnique (rig.track.get (), twin));
	// Two position markers now hold 5; the lookup answers the one at 1 s, which stands before its
	// twin at 3 s in the child list.
	EXPECT_EQ (findPositionMarkerById (rig.track.get (), 5), position);
	EXPECT_EQ (findCycleMarkerById (rig.track.get (), 5), cycle);
	EXPECT_TRUE (isCycleIdFree (rig.track.get (), 6));
}

TEST (MarkerIds, SettingAnIdSwapsWithItsHolderAndUndoes)
{
	MarkerRig rig;
	MMarkerEvent* a = rig.position (1., 1);
	MMarkerEvent* b = rig.position (2., 2);
	auto command = IPtr<MMarkerIdCommand>::adopt (new MMarkerIdCommand (a, rig.track.get (), 2, nullptr));
	ASSERT_TRUE (command->doIt ());
	// The first marker asked for 2, which the second one held, so the second received 1 in return.
	// Both keep their starts, hence the list reads 2, 1.
	EXPECT_EQ (rig.ids (), (std::vector<int32>{2, 1}));
	ASSERT_TRUE (command->undoIt ()); // the same exchange back
	EXPECT_EQ (rig.ids (), (std::vector<int32>{1, 2}));
	ASSERT_TRUE (command->redoIt ());
	EXPECT_EQ (rig.ids (), (std::vector<int32>{2, 1}));

	// After the redo this marker holds 1. Nobody holds 9, so it is simply taken and the other
	// marker's 2 is untouched.
	auto free = IPtr<MMarkerIdCommand>::adopt (new MMarkerIdCommand (b, rig.track.get (), 9, nullptr));
	ASSERT_TRUE (free->doIt ());
	EXPECT_EQ (rig.ids (), (std::vector<int32>{2, 9}));

	// A holder that cannot move keeps both IDs.
	b->setMovable (false);
	// The marker being renumbered is free to move; it is the holder of 9 that is fixed. The
	// exchange would have to change the holder too, so the command fails without altering either.
	auto locked = IPtr<MMarkerIdCommand>::adopt (new MMarkerIdCommand (a, rig.track.get (), 9, nullptr));
	EXPECT_FALSE (locked->doIt ());
	EXPECT_EQ (rig.ids (), (std::vector<int32>{2, 9}));
}

TEST (MarkerIds, ReassigningNumbersAKindInOrderAsOneStep)
{
	MarkerRig rig;
	rig.position (1., 7);
	rig.cycle (1.5, 1., 4);
	rig.position (2., 3);
	rig.position (3., 5);
	// Position markers in child order hold 7, 3, 5 and become 1, 2, 3. The cycle marker standing
	// second in the list does not use up a number.
	ASSERT_TRUE (reassignPositionMarkerIds (rig.track.get ()));
	EXPECT_EQ (rig.ids (), (std::vector<int32>{1, 4, 2, 3})); // the cycle marker keeps its ID
	// A single undo must restore all three IDs; separate steps would leave some of the new numbers
	// in place.
	ASSERT_TRUE (rig.root->getActionProcessor ()->undo ());
	EXPECT_EQ (rig.ids (), (std::vector<int32>{7, 4, 3, 5}));
	ASSERT_TRUE (reassignCycleMarkerIds (rig.track.get ()));
	EXPECT_EQ (rig.ids (), (std::vector<int32>{7, 1, 3, 5}));
}

TEST (MarkerTrack, LocatingCountingAndSettingPositionMarkers)
{
	MarkerRig rig;
	rig.position (2., 1);
	rig.cycle (4., 2., 1);
	rig.position (10., 2);
	IMarkerTrack* face = rig.track.get ();
	EXPECT_EQ (face->countPositionMarkers (), 2);
	EXPECT_EQ (face->countCycleMarkers (), 1);

	struct Step
	{
		bool backwards;
		double from;
		bool found;
		double to;
	};
	// The stops are 2 (position), 4 and 6 (the cycle's start and end) and 10 (position). Rows that
	// find nothing repeat the starting time as the result, because the time passed in must come
	// back unchanged.
	const Step steps[] = {
	    {false, 0., true, 2.},     {false, 2., true, 4.},   // a marker at the time itself is skipped
	    {false, 4.00005, true, 6.}, {false, 6., true, 10.}, // the cycle's end counts
	    {false, 10., false, 10.},  {true, 10., true, 6.},  {true, 2., false, 2.},
	};
	for (const Step& s : steps)
	{
		// A copy, since the call reads the starting time from this variable and writes the result
		// into it.
		double t = s.from;
		EXPECT_EQ (face->findAdjacentMarkerTime (s.backwards, t), s.found) << s.from;
		EXPECT_EQ (t, s.to) << s.from;
	}
	double start = 0, end = 0;
	ASSERT_TRUE (face->getCycleMarkerRange (1, start, end));
	EXPECT_EQ (start, 4.);
	EXPECT_EQ (end, 6.);
	EXPECT_FALSE (face->getCycleMarkerRange (2, start, end));
	// The first start differs by 0.000001, inside the 1e-5 tolerance; the end in the next check is
	// off by 0.1 and does not match.
	EXPECT_NE (face->findCycleMarker (4.000001, 6.), nullptr);
	EXPECT_EQ (face->findCycleMarker (4., 6.1), nullptr);

	// A negative ID inserts with the next free ID; a used one moves its marker.
	EXPECT_EQ (face->setPositionMarker (-1, 7.), 1);
	double at = 0;
	// IDs 1 and 2 were held by position markers, so the inserted one got 3. The cycle marker's own
	// 1 plays no part.
	ASSERT_TRUE (face->getPositionMarkerTime (3, at));
	EXPECT_EQ (at, 7.);
	// The answer 0 means no marker was inserted. It is the same for a marker that moved and for a
	// locked one that stayed, so the time and the count have to be read as well.
	EXPECT_EQ (face->setPositionMarker (1, 12.), 0);
	ASSERT_TRUE (face->getPositionMarkerTime (1, at));
	EXPECT_EQ (at, 12.);
	EXPECT_EQ (face->countPositionMarkers (), 3);
	// A locked marker keeps its place ("Set Marker 1" neither moves it nor
	// inserts another with its ID): the position lock and the move lock.
	for (int32 lock : {1, 4})
	{
		findPositionMarkerById (rig.track.get (), 1)->setEditLock (lock);
		EXPECT_EQ (face->setPositionMarker (1, 20.), 0) << lock;
		ASSERT_TRUE (face->getPositionMarkerTime (1, at));
		EXPECT_EQ (at, 12.) << lock;
		EXPECT_EQ (face->countPositionMarkers (), 3) << lock;
	}
}

TEST (MarkerEvents, CopiesCarryTheMarkAndKindsAnswer)
{
	MarkerRig rig;
	MMarkerEvent* marker = rig.position (1., 1);
	marker->setNodeName (u"Verse");
	EXPECT_TRUE (marker->isKind ("MARKER"));
	EXPECT_FALSE (marker->isKind ("range"));
	EXPECT_TRUE (marker->isZeroLength ());
	// A position marker ignores a length, so code that sets one on any event can run over it
	// without changing its stored form.
	marker->setLength (5.);
	EXPECT_EQ (marker->getLength (), 0.);
	// 0x2380 is 0x2000, 0x200 and 0x100, which a new marker has, plus 0x80 for not editable. A
	// cycle marker clears that last one, as checked below.
	EXPECT_EQ (marker->getFlags () & 0x2380u, 0x2380u);
	auto range = IPtr<MRangeMarkerEvent>::adopt (new MRangeMarkerEvent (0., 2., u"", 1));
	EXPECT_TRUE (range->isKind ("range") && range->isKind ("marker"));
	EXPECT_EQ (range->getFlags () & MEvent::kNotEditable, 0u);

	// The clone arrives with a reference for the caller, which the pointer adopts. The copy also
	// takes the ID, so it holds 1 just like its source.
	auto copy = IPtr<MMarkerEvent>::adopt (marker->clone ());
	EXPECT_TRUE (copy->hasAttribute (MMarkerEvent::kCopyMarkKey));
	EXPECT_EQ (String (copy->getNodeName ()), String ("Verse"));
	EXPECT_NE (copy->getUserAttributes (), nullptr);
	rig.add (copy.get ());
	// The list took over the reference the pointer had adopted; this adds a second one, so that
	// the list and the pointer can each release their own.
	copy->addRef (); // the node took one
	// False does not mean that nothing happened: the mark is removed even when the ID clashes. The
	// next call answers false for the other reason, that no mark is left.
	EXPECT_FALSE (copy->takeCopyMark (rig.track->getChildNode ())); // ID 1 is held already
	EXPECT_FALSE (copy->hasAttribute (MMarkerEvent::kCopyMarkKey));
	EXPECT_FALSE (copy->takeCopyMark (rig.track->getChildNode ())); // no mark any more
	EXPECT_EQ (rig.track->createCopy (MEvent::kFullCopy), nullptr);
	EXPECT_EQ (marker->setId (nullptr, 3, nullptr), 2); // no edit context of a marker track
	EXPECT_EQ (marker->getId (), 1);
	EXPECT_TRUE (rig.track->isKind ("Marker"));
}

TEST (MarkerEvents, StoredFormsAreExactAndOlderTracksLoad)
{
	auto marker = IPtr<MMarkerEvent>::adopt (new MMarkerEvent (2.5, u"Verse", 3));
	const std::vector<uint8> stored = storeBigEndian (marker.get ());
	// The body: name, ID, then the event's flags, start, length 0 and offset.
	const Bytes head = vdtest::join ({name16 ("Verse"), vdtest::be32 (3), vdtest::be16 (0x2380), beDouble (2.5),
	                                  beDouble (0.), beDouble (0.)});
	// Only the marker's own body is searched for within the stored bytes, so whatever the archive
	// writes around it is not fixed by this check.
	const std::string all (stored.begin (), stored.end ());
	EXPECT_NE (all.find (std::string (head.begin (), head.end ())), std::string::npos);
	auto loaded = loadBigEndian<MMarkerEvent> (stored);
	ASSERT_TRUE (loaded);
	EXPECT_EQ (loaded->getId (), 3);
	EXPECT_EQ (loaded->getStart (), 2.5);
	EXPECT_EQ (String (loaded->getNodeName ()), String ("Verse"));
	// The user attribute set is no part of the body listed above; loading has to leave the marker
	// with one all the same.
	EXPECT_NE (loaded->getUserAttributes (), nullptr);

	auto range = IPtr<MRangeMarkerEvent>::adopt (new MRangeMarkerEvent (1., 4., u"Chorus", 2));
	auto loadedRange = loadBigEndian<MRangeMarkerEvent> (storeBigEndian (range.get ()));
	ASSERT_TRUE (loadedRange);
	EXPECT_EQ (loadedRange->getLength (), 4.);
	EXPECT_EQ (loadedRange->getFlags () & MEvent::kNotEditable, 0u);

	// Attribute form: the event's attributes, then "Name" and "ID".
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	ASSERT_TRUE (range->storeAttributes (*set));
	auto fromSet = IPtr<MRangeMarkerEvent>::adopt (new MRangeMarkerEvent);
	// The attributes go out to XML and are read back before loading, so the values must survive
	// the text form and not just the set in memory.
	ASSERT_TRUE (fromSet->loadAttributes (*xmlBack (xmlOf (*set))));
	EXPECT_EQ (fromSet->getId (), 2);
	EXPECT_EQ (fromSet->getLength (), 4.);
	EXPECT_EQ (String (fromSet->getNodeName ()), String ("Chorus"));

	// A track of three older cycle events keeps the third.
	auto track = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Marker"));
	for (int32 i = 0; i < 3; i++)
	{
		auto older = IPtr<MCycleEvent>::adopt (new MCycleEvent);
		// Set before the insertion, while the marker stands in no list and its start has no block
		// offset. The three older events start at 0, 1 and 2.
		older->setStart (i);
		track->getChildNode ()->insertChild (older.get ());
		older->addRef ();
	}
	// The bare pointer's only reference goes to the list, so nothing is left here to release.
	track->getChildNode ()->insertChild (new MMarkerEvent (5., u"", 1));
	auto loadedTrack = loadBigEndian<MMarkerTrackEvent> (storeBigEndian (track.get ()));
	ASSERT_TRUE (loadedTrack);
	// Four children were stored. Loading drops the older events at 0 and 1, leaving the one at 2
	// and the position marker at 5.
	ASSERT_EQ (loadedTrack->countMarkers (), 2);
	EXPECT_TRUE (loadedTrack->markerAt (0)->isA ("MCycleEvent"));
	EXPECT_EQ (loadedTrack->markerAt (0)->getStart (), 2.);
	EXPECT_FALSE (loadedTrack->markerAt (1)->isA ("MCycleEvent"));
}

TEST (MarkerIds, UniquenessAndFreedomGoByKind)
{
	MarkerRig rig;
	// A new marker starts with ID 0 and the list gives it none on insertion, so the number is
	// stored by hand on the next line.
	MMarkerEvent* older = rig.add (new MCycleEvent);
	older->storeId (4);
	MMarkerEvent* position = rig.position (2., 4);
	EXPECT_FALSE (isIdUnique (rig.track.get (), position)); // an older cycle event is a position marker
	EXPECT_FALSE (isPositionIdFree (rig.track.get (), 4));
	MMarkerEvent* cycle = rig.cycle (3., 1., 4);
	// Three markers hold 4 by now, but this is the only cycle marker among them.
	EXPECT_TRUE (isIdUnique (rig.track.get (), cycle));
}

TEST (MarkerEvents, MarkersMadeByClassIdAnswerTheirMarkerFace)
{
	for (const char* id : {"\x04\x99\xAB\x46\x4C\x5F\x46\x3D\x9B\xAF\x00\xE7\x04\xB5\x2D\x35",
	                       "\xB5\x2F\xC6\x42\xAA\x6F\x4D\x32\xAF\xA2\x7C\xE2\x72\xC1\xF8\x1B"})
	{
		auto made = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstance (id));
		ASSERT_TRUE (made);
		IMarkerObject* marker = nullptr;
		// The marker face is a second base of the class, so it lies at another address than the
		// object's first one and must be asked for; a plain cast would give a wrong pointer. A
		// successful query adds a reference, released at the end of the loop.
		ASSERT_EQ (made->queryInterface (IMarkerObject::iid.toTUID (), (void**)&marker), kResultOk);
		EXPECT_EQ (marker->getId (), 0);
		marker->release ();
	}
}

TEST (MarkerIds, AMarkerMovedToAnotherTrackTakesAFreeIdThere)
{
	uitest::HeadlessScope scope;
	MarkerRig rig;
	rig.root->activate ();
	auto other = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Other"));
	other->addRef (); // the track list takes one
	rig.root->getTrackList ()->insertChild (other.get ());
	rig.position (1., 1);
	rig.position (2., 2);
	MMarkerEvent* moved = new MMarkerEvent (3., u"", 1);
	other->getChildNode ()->insertChild (moved);
	// Delivers the changes made by setting up the tracks, so they are not still queued when the
	// recorded move begins.
	rig.root->applyPendingUpdates ();

	auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	macro->addCommand (new MMoveCommand (moved, static_cast<MListNode*> (other->getChildNode ()),
	                                     static_cast<MListNode*> (rig.track->getChildNode ()), 0, 3.));
	ASSERT_TRUE (macro->submit (u"Move Events", rig.root.get ()));
	rig.root->applyPendingUpdates ();
	EXPECT_EQ (moved->getParentNode (), rig.track->getChildNode ());
	// The marker arrives at 3 s with ID 1, which the marker at 1 s already holds. With 1 and 2 in
	// use it gets 3 and stands last.
	EXPECT_EQ (rig.ids (), (std::vector<int32>{1, 2, 3}));
	ASSERT_TRUE (rig.root->getActionProcessor ()->undo ()); // one step: the old ID comes back
	EXPECT_EQ (moved->getParentNode (), other->getChildNode ());
	EXPECT_EQ (moved->getId (), 1);
	rig.root->getTrackList ()->removeChild (other.get ());
	other->release (); // the list's reference, handed back on removal
	rig.root->deactivate ();
}

TEST (MarkerTrack, TheTrackClassComponentMakesMarkerTracksForARootOnly)
{
	ASSERT_TRUE (registerMarkerTrackComponent ());
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	ITrack3* made = root->createTrack ("Marker");
	ASSERT_NE (made, nullptr);
	// The cast first goes down from the track interface to the concrete track, then up to the
	// event base, from which the checked cast can test the class.
	auto* track = FCast<MMarkerTrackEvent> (static_cast<MEvent*> (static_cast<MTrackEvent*> (made)));
	ASSERT_NE (track, nullptr);
	EXPECT_EQ (String (track->getNodeName ()), String ("Marker"));
	EXPECT_EQ (track->getChildNode ()->getDomain ().getType (), TTimeDomain::kSeconds);
	EXPECT_EQ (track->getNodeOwner (), static_cast<MRootLink*> (root.get ()));
	// Gives back the single reference that came with the new track.
	made->release ();

	// An object that exists but is no root, which is a different refusal from the null context
	// below it.
	MMarkerEvent notARoot;
	EXPECT_EQ (createMarkerTrack (static_cast<FObject*> (static_cast<MEvent*> (&notARoot))), nullptr);
	EXPECT_EQ (createMarkerTrack (nullptr), nullptr);
	// Takes the process-wide registration back, and the failing request afterwards shows that the
	// root finds the marker class only through the registry.
	FComponentRegistry::instance ()->removeById (reinterpret_cast<const char*> (kMarkerTrackComponentId.toTUID ()));
	EXPECT_EQ (root->createTrack ("Marker"), nullptr);
}

TEST (MarkerTrack, ShowingTheWindowMakesTheTrackActiveWhereADesktopExists)
{
	// Static because the opener is a plain function pointer: the lambda can capture nothing, yet
	// it may still reach static locals.
	static int32 opened;
	static MMarkerTrackEvent* shown;
	opened = 0; // again on a repeated run
	shown = nullptr;
	MarkerWindowOpener before = setMarkerWindowOpener ([] (MMarkerTrackEvent* track, FUnknown*) {
		opened++;
		shown = track;
	});
	MarkerRig rig;
	// The root already has a marker track of its own, distinct from the rig's; that difference is
	// what the order of events is read from below.
	MEvent* first = rig.root->getMarkerTrack ();
	rig.track->showMarkerWindow (); // no user interface: nothing
	EXPECT_EQ (opened, 0);
	EXPECT_EQ (rig.root->getMarkerTrack (), first);
	{
		// The user interface's controller is the host, with its desktop.
		uitest::HeadlessScope headless;
		UController controller (1);
		rig.track->showMarkerWindow ();
		EXPECT_EQ (opened, 1);
		// Opening comes before the switch. The first call therefore hands over the root's old
		// track and then makes the rig's track active; the second call hands over the rig's track.
		EXPECT_EQ (shown, first); // the window shows the active track, which then follows
		EXPECT_EQ (rig.root->getMarkerTrack (), rig.track.get ());
		rig.track->showMarkerWindow ();
		EXPECT_EQ (shown, rig.track.get ());
	}
	setMarkerWindowOpener (before);
}

TEST (MarkerTrack, EventStartsCompareAndRangesSpanTwoTimes)
{
	struct Case
	{
		double a, b;
		int32 order;
		double start, length;
	};
	// Traced for 2 and 1: the first starts later, so the order is 1, and the range runs from the
	// earlier time, 1, for the difference, 1.
	for (const Case& c : {Case {1., 1., 0, 1., 0.}, Case {2., 1., 1, 1., 1.}, Case {1., 3., -1, 1., 2.}})
	{
		MRangeMarkerEvent x (c.a, 0., u"", 1);
		MRangeMarkerEvent y (c.b, 0., u"", 2);
		EXPECT_EQ (compareEventStarts (&x, &y), c.order) << c.a << " " << c.b;
		// A cycle marker, because a position marker would ignore the length.
		MRangeMarkerEvent range;
		setEventRange (&range, c.a, c.b);
		EXPECT_EQ (range.getStart (), c.start);
		EXPECT_EQ (range.getLength (), c.length);
	}
}

TEST (MarkerTrack, ToggledTimebaseKeepsMarkersAtTheirRealTimesAndUndoes)
{
	MarkerRig rig;
	MMarkerEvent* position = rig.position (1., 1);
	MMarkerEvent* cycle = rig.cycle (2., 1., 1);
	MDataNode* list = rig.track->getChildNode ();
	// The root's musical domain: its tempo (120 bpm) and signature tracks.
	const TTimeDomain target (rig.root->getTempoTrackInterface (), rig.root->getSignatureTrackInterface (),
	                          TTimeDomain::kTicks);
	auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	CmArray affected;
	// This only adds steps to the macro; the markers and the list's domain stay as they are until
	// the macro is executed.
	ASSERT_TRUE (rig.track->changeTimeDomain (nullptr, macro.get (), target, &affected));
	ASSERT_EQ (affected.size (), 1);
	EXPECT_EQ (affected.at (0), list);
	ASSERT_TRUE (macro->execute ());
	EXPECT_EQ (list->getDomain ().getType (), TTimeDomain::kTicks);
	EXPECT_NEAR (position->getStart (), 960., 1e-6); // 1 s at 120 bpm, 480 ticks a beat
	// 2 s at 120 bpm are 4 beats of 480 ticks, 1920 in all. The length of 1 s is 2 beats, 960
	// ticks.
	EXPECT_NEAR (cycle->getStart (), 1920., 1e-6);
	EXPECT_NEAR (cycle->getLength (), 960., 1e-6);
	EXPECT_EQ (position->getLength (), 0.);
	double seconds = 0;
	// The face still answers in seconds, converting through the list's new domain, so 960 ticks
	// come back as 1 s.
	EXPECT_TRUE (rig.track->getPositionMarkerTime (1, seconds));
	EXPECT_NEAR (seconds, 1., 1e-9);

	// The same domain again: nothing to do.
	auto again = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	EXPECT_TRUE (rig.track->changeTimeDomain (nullptr, again.get (), target, nullptr));
	EXPECT_EQ (again->countCommands (), 0);

	ASSERT_TRUE (macro->undoIt ());
	EXPECT_EQ (list->getDomain ().getType (), TTimeDomain::kSeconds);
	EXPECT_NEAR (position->getStart (), 1., 1e-9);
	EXPECT_NEAR (cycle->getLength (), 1., 1e-9);
}

TEST (MarkerTrack, InsertingAMarkerTrackActivatesItOverAHiddenOneInTheSameStep)
{
	struct Case
	{
		bool hiddenHoldsMarkers;
		bool currentInList;
		int32 tracksAdded; // the new one, and the hidden one when it holds markers
		bool activated;
	};
	// An unlisted current track gives way to the new one, and joins the list only if it holds
	// markers. When the current track is already listed, it stays current and the hidden one stays
	// out even with a marker in it.
	for (const Case& c : {Case {false, false, 1, true}, Case {true, false, 2, true}, Case {true, true, 1, false}})
	{
		IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
		root->activate ();
		auto* hidden = FCast<MMarkerTrackEvent> (root->getMarkerTrack ());
		ASSERT_NE (hidden, nullptr);
		ASSERT_EQ (hidden->getParentNode (), nullptr) << "a new root's marker track is not in the track list";
		if (c.hiddenHoldsMarkers)
			hidden->getChildNode ()->insertChild (new MMarkerEvent (1., u"", 1));
		IPtr<MMarkerTrackEvent> listed;
		if (c.currentInList)
		{
			listed = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Listed"));
			root->getTrackList ()->insertChild (listed.get ());
			root->setMarkerTrack (listed.get ());
		}
		MEvent* before = root->getMarkerTrack ();
		// Taken after the listed track is in, so the differences below count only what the command
		// adds.
		const int32 count = root->getTrackList ()->countChildren ();
		auto track = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"New"));
		auto insert = IPtr<MInsertTrackCommand>::adopt (new MInsertTrackCommand (track.get (), root->getTrackList (), -1));
		track->addRef (); // the command took the reference over
		ASSERT_TRUE (insert->submit (u"Add Track", root.get ()));
		EXPECT_EQ (root->getTrackList ()->countChildren (), count + c.tracksAdded) << c.hiddenHoldsMarkers;
		EXPECT_EQ (root->getMarkerTrack (), c.activated ? static_cast<MEvent*> (track.get ()) : before);
		if (c.tracksAdded == 2)
		{
			// With two tracks added the last index is count + 1, so the formerly hidden track
			// stands behind everything else.
			EXPECT_EQ (root->getTrackList ()->childAt (count + 1), static_cast<MEvent*> (hidden)) << "at the end";
		}
		// One undo takes both back.
		ASSERT_TRUE (root->getActionProcessor ()->undo ());
		EXPECT_EQ (root->getTrackList ()->countChildren (), count);
		EXPECT_EQ (root->getMarkerTrack (), before);
		ASSERT_TRUE (root->getActionProcessor ()->redo ());
		EXPECT_EQ (root->getMarkerTrack (), c.activated ? static_cast<MEvent*> (track.get ()) : before);
		// Brings the list back to its state before the command, so that only the listed track is
		// left to take out by hand.
		root->getActionProcessor ()->undo ();
		if (listed)
			root->getTrackList ()->removeChild (listed.get ());
		root->applyPendingUpdates ();
	}
}

TEST (MarkerTrack, RemovingTheCurrentMarkerTrackMakesTheFirstRemainingOneCurrent)
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	root->activate ();
	auto folderless = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Dialogue"));
	auto second = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u""));
	auto third = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Effects"));
	for (MMarkerTrackEvent* track : {folderless.get (), second.get (), third.get ()})
		root->getTrackList ()->insertChild (track);
	// The last one in the list is made current, so the takeover by the first is a visible change
	// and cannot be mistaken for a neighbour moving up.
	root->setMarkerTrack (third.get ());
	root->applyPendingUpdates ();
	std::vector<MMarkerTrackEvent*> tracks;
	collectMarkerTracks (root.get (), tracks);
	EXPECT_EQ (tracks, (std::vector<MMarkerTrackEvent*>{folderless.get (), second.get (), third.get ()}));
	EXPECT_EQ (getMarkerTrackByIndex (root.get (), 1), second.get ());
	// The index counts from 0, so with three tracks 3 is one past the end. The name made for the
	// unnamed track counts from 1: index 1 reads as 2.
	EXPECT_EQ (getMarkerTrackByIndex (root.get (), 3), nullptr);
	String name;
	getMarkerTrackName (second.get (), name);
	EXPECT_EQ (name, String ("No. 2")) << "by its place among all marker tracks";
	// The current one leaves the project: the first remaining one takes over.
	root->getTrackList ()->removeChild (third.get ());
	root->applyPendingUpdates ();
	EXPECT_EQ (root->getMarkerTrack (), folderless.get ());
	root->getTrackList ()->removeChild (second.get ());
	root->getTrackList ()->removeChild (folderless.get ());
	// No listed marker track remains to take over, so the root keeps the one it has although that
	// one has left the list.
	root->applyPendingUpdates ();
	EXPECT_EQ (root->getMarkerTrack (), folderless.get ()) << "the last one stays current";
}
