/*
 * Checks a track event and its loop handler through results a caller can observe: return codes,
 * flags, attributes, user counts and the range that reaches the track record. The tests build
 * their track from one fixture, whose record stores the refresh calls it gets instead of acting on
 * them, so edits on the track or its loop handler can be followed to the record without a device.
 * Copies are made both ways, by clone, which shares the nodes, and by createCopy, which does not.
 * Steps within a test build on each other, so their order matters.
 */
#include "model/tracks/mtrackevent.h"

#include "core/iptr.h"
#include "model/modeltestsupport.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/trackloophandler.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

namespace {

/** A track record that counts its playback refreshes. */
class CountingTrack : public MTrack
{
public:
	// Does not call the base, so a refresh leaves only the count and the last range behind.
	void refreshPlayback (double from, double to) override
	{
		refreshes++;
		lastFrom = from;
		lastTo = to;
	}
	int32 refreshes = 0;
	// Starting at -1 keeps "never refreshed" apart from a refresh with the empty range 0..0.
	double lastFrom = -1, lastTo = -1;
};

// Member order matters: the track is built from the node and the record, so both must come before
// it, and it is destroyed first. Each adopt takes over the reference from new; the track holds its
// own besides, so a test can still read the node and the record through the fixture.
struct TrackFixture
{
	IPtr<MPartNode> node = IPtr<MPartNode>::adopt (new MPartNode (u"Audio 1"));
	IPtr<CountingTrack> record = IPtr<CountingTrack>::adopt (new CountingTrack);
	IPtr<MTrackEvent> track = IPtr<MTrackEvent>::adopt (new MTrackEvent (node.get (), record.get ()));
};

} // namespace

TEST (MTrackEvent, ChangedRangeStartsEmptyAndGrows)
{
	TrackFixture f;
	double from = 0, to = 0;
	// 1 means that no change is pending, 0 that from and to were filled.
	EXPECT_EQ (f.track->getChangedRange (from, to), 1);
	f.track->extendChangedRange (2, 5);
	EXPECT_EQ (f.track->getChangedRange (from, to), 0);
	EXPECT_EQ (from, 2);
	EXPECT_EQ (to, 5);
	// The ranges are united, not replaced: 2..5 with 1..3 gives 1..5, so the start moves and the
	// end stays.
	f.track->extendChangedRange (1, 3);
	f.track->getChangedRange (from, to);
	EXPECT_EQ (from, 1);
	EXPECT_EQ (to, 5);
	f.track->refreshPlayback ();
	EXPECT_EQ (f.record->lastFrom, 1);
	EXPECT_EQ (f.record->lastTo, 5);
	f.track->resetChangedRange ();
	f.track->refreshPlayback ();
	// The record is called even with nothing pending and then gets 0..0; the 5 of the refresh
	// before would show a skipped call.
	EXPECT_EQ (f.record->lastTo, 0);

	// The range was reset above, so the result 1 below shows that the flag made the track drop
	// 4..6.
	f.track->setTrackFlag (MTrackEvent::kNoChangedRange, true);
	f.track->extendChangedRange (4, 6);
	EXPECT_EQ (f.track->getChangedRange (from, to), 1);
}

TEST (MTrackEvent, LockStatesAndWhatCountsAsLocked)
{
	TrackFixture f;
	EXPECT_EQ (f.track->setLockState ("lock", true), 0);
	EXPECT_EQ (f.track->getFlags () & MEvent::kLockBits, (uint32)MEvent::kLockBits);
	// The result is a code, not a truth value: 0 is locked, 1 is not locked.
	EXPECT_EQ (f.track->getLockState ("lock"), 0);
	EXPECT_EQ (f.track->setLockState ("lock", false), 0);
	EXPECT_EQ (f.track->getLockState ("lock"), 1);
	EXPECT_EQ (f.track->getLockState ("other"), 2);
	EXPECT_EQ (f.track->setLockState ("other", true), 3);
	EXPECT_FALSE (f.track->isLocked ());

	EXPECT_EQ (f.track->setLockState ("permanentLock", true), 0);
	EXPECT_EQ (f.track->getLockState ("permanentLock"), 0);
	EXPECT_TRUE (f.track->isLocked ());
	// Cleared first, so that the frozen attribute alone accounts for the locked state below.
	f.track->setLockState ("permanentLock", false);
	f.track->setInt (MTrackEvent::kFrozenKey, 1);
	EXPECT_TRUE (f.track->isLocked ());
	EXPECT_FALSE (f.track->canRecord (0));
}

TEST (MTrackEvent, CopiesCountWhatTheyShare)
{
	TrackFixture f;
	auto automation = IPtr<MPartNode>::adopt (new MPartNode (u"Automation"));
	f.track->setAutomationNode (automation.get ());
	{
		// The inner scope releases the clone before the user counts are read again.
		IPtr<MTrackEvent> copy = IPtr<MTrackEvent>::adopt (f.track->clone ());
		EXPECT_EQ (copy->getChildNode (), f.node.get ());
		EXPECT_NE (copy->getTrackRecord (), f.track->getTrackRecord ());
		EXPECT_NE (copy->getLoopHandler (), f.track->getLoopHandler ());
		// One user is the original track, the other its clone, as both stand on the same node.
		EXPECT_EQ (f.node->getUsers ().size (), 2);
	}
	// The copy gave back exactly what it took.
	EXPECT_EQ (f.node->getUsers ().size (), 1);
	EXPECT_EQ (automation->getUsers ().size (), 1);
}

TEST (MTrackEvent, DuplicateIsMarkedCopiedWithoutUncopiedAttributes)
{
	TrackFixture f;
	f.track->setInt (0x6E696147, 4);                               // 'Gain'
	f.track->setInt (0x6C727443, 9, 2); // not to be copied: stays behind
	f.track->setHeight (80);
	f.track->setDelay (0.25);
	IPtr<MEvent> copy = IPtr<MEvent>::adopt (f.track->createCopy (MEvent::kFullCopy));
	auto* track = FCast<MTrackEvent> (copy.get ());
	ASSERT_NE (track, nullptr);
	EXPECT_TRUE (track->hasAttribute (MTrackEvent::kCopiedKey));
	EXPECT_FALSE (track->hasAttribute (0x6C727443));
	EXPECT_EQ (track->findAttribute (0x6E696147)->getInt (), 4);
	EXPECT_EQ (track->getHeight (), 80);
	EXPECT_EQ (track->getDelay (), 0.25);
	ASSERT_NE (track->getTrackRecord (), nullptr);
	// Unlike a clone, a duplicate goes through the binary form and so comes back with a content
	// node of its own.
	EXPECT_NE (track->getChildNode (), f.node.get ());

	// The copied mark lasts only until the first activation, so it has to be checked before this
	// call.
	track->activate ();
	EXPECT_FALSE (track->hasAttribute (MTrackEvent::kCopiedKey));
	EXPECT_TRUE (track->getTrackRecord ()->isConnected ());
	track->deactivate ();
	EXPECT_FALSE (track->getTrackRecord ()->isConnected ());
}

TEST (MTrackEvent, AttributeFormHeightAndDelayDefaults)
{
	struct Case
	{
		int32 height;
		double delay;
		bool heightWritten, delayWritten;
		int32 loadedHeight;
	};
	// Height 0 and the default 35 are both left out of the attributes, and a missing height loads
	// as 35; a stored 0 therefore comes back as 35, while a missing delay comes back as 0.
	for (Case c : {Case {0, 0., false, false, 35}, Case {35, 0., false, false, 35}, Case {60, 0.5, true, true, 60}})
	{
		TrackFixture f;
		f.track->setHeight (c.height);
		f.track->setDelay (c.delay);
		FAttributes attributes;
		f.track->storeAttributes (attributes);
		EXPECT_EQ (attributes.hasAttribute ("Height"), c.heightWritten);
		EXPECT_EQ (attributes.hasAttribute ("Delay"), c.delayWritten);
		auto loaded = IPtr<MTrackEvent>::adopt (new MTrackEvent);
		ASSERT_TRUE (loaded->loadAttributes (attributes));
		EXPECT_EQ (loaded->getHeight (), c.loadedHeight);
		EXPECT_EQ (loaded->getDelay (), c.delay);
		ASSERT_NE (loaded->getTrackRecord (), nullptr);
	}
	// Without a track record the attribute form does not load.
	FAttributes none;
	auto loaded = IPtr<MTrackEvent>::adopt (new MTrackEvent);
	EXPECT_FALSE (loaded->loadAttributes (none));
}

TEST (MTrackEvent, RevealAndFolderSearchStopAtTheList)
{
	TrackFixture f;
	auto list = IPtr<MPartNode>::adopt (new MPartNode (u"Tracks"));
	MTestRoot root;
	root.setChildNode (list.get ());
	// Paired with the release after removeChild, once the list no longer holds the track.
	f.track->addRef ();
	ASSERT_TRUE (list->insertChild (f.track.get ()));
	// The parent here is a plain list with no folder track above it, so there is nothing to open
	// and no folder to find.
	EXPECT_FALSE (f.track->revealTrack ());
	EXPECT_EQ (f.track->findFolderTrack (true), nullptr);
	list->removeChild (f.track.get ());
	f.track->release ();
}

// ---- the loop handler ----

TEST (TrackLoopHandler, MapsTimesIntoTheLoop)
{
	TrackFixture f;
	TrackLoopHandler& loop = *f.track->getLoopHandler ();
	loop.setLoop (true, 4., 8.);
	struct Case
	{
		double in, out;
	};
	// Times outside 4..8 move by whole loop lengths of 4 until they fall inside: 1 + 4 = 5, 9 - 4
	// = 5, -3 + 8 = 5. The end counts as inside, so 20 - 12 stays at 8 and does not wrap to 4.
	for (Case c : {Case {1., 5.}, Case {7., 7.}, Case {9., 5.}, Case {20., 8.}, Case {-3., 5.}})
		EXPECT_DOUBLE_EQ (loop.mapTime (TTime (secondsDomain, c.in)), c.out) << c.in;

	// A loop whose end does not lie after its start maps every time to itself.
	loop.setLoop (true, 8., 8.);
	EXPECT_EQ (loop.mapTime (TTime (secondsDomain, 3.)), 3.);
	loop.setLoop (true, 9., 2.);
	EXPECT_EQ (loop.mapTime (TTime (secondsDomain, 5.)), 5.);
}

TEST (TrackLoopHandler, SetLoopRefreshesOnceAndSuspendRemembers)
{
	TrackFixture f;
	TrackLoopHandler& loop = *f.track->getLoopHandler ();
	loop.setLoop (true, -1., -1.);
	EXPECT_TRUE (f.track->getTrackFlags () & MTrackEvent::kLoopActive);
	EXPECT_EQ (f.record->refreshes, 1);
	// The same values again change nothing, so the count of refreshes stays at 1.
	loop.setLoop (true, -1., -1.);
	EXPECT_EQ (f.record->refreshes, 1);

	loop.suspend ();
	EXPECT_FALSE (loop.isLoopActive ());
	EXPECT_TRUE (f.track->getTrackFlags () & MTrackEvent::kLoopRemembered);
	loop.resume ();
	EXPECT_TRUE (loop.isLoopActive ());
	EXPECT_FALSE (f.track->getTrackFlags () & MTrackEvent::kLoopRemembered);
	// A resume without a suspend before it must not switch the loop off.
	loop.resume ();
	EXPECT_EQ (loop.getSuspendCount (), 2);
	EXPECT_TRUE (loop.isLoopActive ());

	TTime start (TTimeDomain::kSamples, 1000., 0.);
	loop.setLoop (true, 2., 6.);
	// The bounds are kept in seconds and converted to the domain of the time passed in: 2 s at
	// 1000 samples per second is 2000. With null they come back in seconds.
	EXPECT_EQ (loop.getLoopStart (&start), 2000.);
	EXPECT_EQ (loop.getLoopEnd (nullptr), 6.);
	loop.setReferencePosition (5.);
	// The loop is 4 long, so the base for 13 is the loop start moved by two lengths: 2 + 8 = 10.
	EXPECT_EQ (loop.cycleBase (13.), 10.);
}
