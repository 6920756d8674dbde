#include "model/tempo/mtempotrack.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "model/data/mpublishbatch.h"
#include "model/data/mstoreoptions.h"
#include "model/modelarchive_testsupport.h"
#include "model/modeltestsupport.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "transport/time/trackinterfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

using namespace modeltest;

namespace {

struct Tempo
{
	float bpm;
	double position;
	int32 type;
};

/** A track holding the events in this order (the first replaces the 120 bpm one). */
IPtr<MTempoTrackEvent> trackOf (std::initializer_list<Tempo> tempos)
{
	auto track = IPtr<MTempoTrackEvent>::adopt (new MTempoTrackEvent);
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (track->getTempoNode ()->newAccessor (MAccessor::kUnlocked));
	for (const Tempo& tempo : tempos)
		EXPECT_TRUE (accessor->insert (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (tempo.bpm), 0., tempo.position, tempo.type)));
	return track;
}

MTempoEvent* tempoEventAt (MTempoTrackEvent& track, int32 index)
{
	return track.getTempoNode ()->tempoEventAt (index);
}

} // namespace

TEST (MTempoTrack, ConversionsFollowTheMapsSegments)
{
	const double ln2 = std::log (2.);
	struct Case
	{
		const char* name;
		IPtr<MTempoTrackEvent> track;
		double ticks;         // converted to seconds ...
		double seconds;       // ... giving this
		double backSeconds;   // converted to ticks ...
		double backTicks;     // ... giving this
		double tempoTicks;    // the map's tempo here ...
		float tempo;          // ... is this
	};
	const float spq100 = 60.f / 100.f; // 0.60000002384
	const float bpm100 = 60.f / spq100;  // what the event answers
	const Case cases[] = {
	    {"empty", trackOf ({}), 960, 1.0, 1.0, 960, 0, 120.f},
	    {"100 bpm", trackOf ({{100.f, 0, 0}}), 480, spq100, 0.6, 480.0, 5000, bpm100},
	    {"ramp", trackOf ({{120.f, 0, 0}, {60.f, 960, 1}}), 960, 2 * ln2, 2 * ln2, 960.0, 480, 90.f},
	    {"jump", trackOf ({{120.f, 0, 0}, {60.f, 960, 0}}), 960, 1.0, 1.5, 1200.0, 959, 120.f},
	    {"after jump", trackOf ({{120.f, 0, 0}, {60.f, 960, 0}}), 1440, 2.0, 1.0, 960.0, 960, 60.f},
	    // Before time zero: the first event's tempo, the time not rounded.
	    {"negative", trackOf ({{100.f, 0, 0}, {60.f, 960, 0}}), -480, -spq100, -0.3, -0.3 / spq100 * 480, 0, bpm100},
	    // A ramp's line extends backwards before the map.
	    {"before a ramp", trackOf ({{120.f, 0, 0}, {60.f, 960, 1}}), -480, -0.5, -0.25, -240.0, -480, 150.f},
	    // An unknown type counts its stretch at 120 bpm from time zero, and
	    // the cache gives it no duration.
	    {"unknown type", trackOf ({{60.f, 0, 0}, {90.f, 960, 7}}), 480, 0.5, 0.5, 1320.0, 100, 120.f},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		EXPECT_DOUBLE_EQ (c.track->ticksToSeconds (c.ticks), c.seconds);
		EXPECT_DOUBLE_EQ (c.track->secondsToTicks (c.backSeconds), c.backTicks);
		EXPECT_EQ (c.track->getTempoAt (c.tempoTicks), c.tempo);
		EXPECT_EQ (c.track->getTempo (c.tempoTicks), c.tempo);
	}

	// The one-event map: 0.6 s is 479.99998 ticks, rounded to 1/1000 tick; the
	// empty map is not rounded.
	EXPECT_EQ (cases[1].track->secondsToTicks (0.6), 480.0);
	EXPECT_EQ (cases[1].track->ticksToSeconds (480), (double)spq100);
	EXPECT_EQ (cases[0].track->secondsToTicks (1.0001), 1.0001 / 0.5 * 480);
	// The ramp's end event sits at 2 ln 2 seconds.
	EXPECT_NEAR (tempoEventAt (*cases[2].track, 1)->getSeconds (), 1.386294, 1e-6);
	// Negative times convert with the first tempo and are not rounded.
	EXPECT_EQ (cases[5].track->secondsToTicks (-0.0001), -0.0001 / spq100 * 480);
}

// Every position strictly inside the stretch a span tells gives the tempo
// the span answered; a ramp tells none; an edit moves the edit count.
TEST (MTempoTrack, SpansHoldTheirTempoAndEditsMoveTheCount)
{
	auto empty = trackOf ({});
	auto jumps = trackOf ({{120.f, 0, 0}, {60.f, 960, 0}, {90.f, 1920, 0}});
	auto ramp = trackOf ({{120.f, 0, 0}, {60.f, 960, 1}});
	auto rehearsal = trackOf ({{120.f, 0, 0}, {60.f, 960, 1}});
	rehearsal->setRehearsalMode (true);
	MTempoTrackEvent* tracks[] = {empty.get (), jumps.get (), ramp.get (), rehearsal.get ()};
	for (MTempoTrackEvent* track : tracks)
		for (double ticks : {-480., 0., 100., 959.9, 960., 960.5, 1919., 1920., 5000., (double)NAN})
		{
			SCOPED_TRACE (ticks);
			double from = 0, to = 0;
			const float tempo = track->getTempoSpan (ticks, from, to);
			if (std::isnan (ticks))
				continue;
			EXPECT_EQ (tempo, track->getTempo (ticks));
			if (!(from < to))
				continue;
			EXPECT_TRUE (from < ticks || ticks == from);
			const double low = std::isinf (from) ? ticks - 1e6 : from;
			const double high = std::isinf (to) ? ticks + 1e6 : to;
			for (double inside : {low + 1e-6, (low + high) / 2, high - 1e-6})
				EXPECT_EQ (track->getTempo (inside), tempo) << inside;
		}
	double from = 0, to = 0;
	EXPECT_EQ (jumps->getTempoSpan (1000., from, to), 60.f);
	EXPECT_EQ (from, 960.);
	EXPECT_EQ (to, 1920.);
	EXPECT_EQ (ramp->getTempoSpan (480., from, to), 90.f);
	EXPECT_EQ (from, to) << "a ramp changes at every position";

	const uint32 count = jumps->getEditCount ();
	EXPECT_EQ (jumps->getEditCount (), count) << "reading moves nothing";
	{
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (jumps->getTempoNode ()->newAccessor (MAccessor::kUnlocked));
		ASSERT_TRUE (accessor->insert (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (150.f), 0., 1200., 0)));
	}
	EXPECT_NE (jumps->getEditCount (), count);
	EXPECT_EQ (jumps->getTempoSpan (1300., from, to), jumps->getTempo (1300.));
	EXPECT_EQ (from, 1200.);
	const uint32 edited = jumps->getEditCount ();
	jumps->setRehearsalMode (true);
	EXPECT_NE (jumps->getEditCount (), edited);
	EXPECT_NE (empty->getEditCount (), ramp->getEditCount ()) << "each track counts on its own";
}

TEST (MTempoTrack, EventsAtOneTickAndInvariantsOfTheCache)
{
	// Two jumps at one tick: both get the same seconds; at the tick the one
	// inserted first answers, after it the later one.
	auto track = trackOf ({{120.f, 0, 0}, {60.f, 960, 0}, {90.f, 960, 0}});
	EXPECT_EQ (tempoEventAt (*track, 1)->getSeconds (), 1.0);
	EXPECT_EQ (tempoEventAt (*track, 2)->getSeconds (), 1.0);
	EXPECT_EQ (track->getTempoAt (960), 60.f);
	EXPECT_EQ (track->getTempoAt (961), 90.f);
	const float quarter90 = 60.f / 90.f;
	EXPECT_EQ (track->ticksToSeconds (1440), 480 * quarter90 / 480 + 1.0);
	EXPECT_EQ (track->secondsToTicks (1.0 + quarter90), 1440);

	// A ramp between events at one tick has no coefficients: no division by
	// zero; ticks to seconds answers the start's seconds, the others go on.
	auto coincident = trackOf ({{120.f, 0, 0}, {60.f, 960, 0}, {90.f, 960, 1}, {90.f, 1920, 0}});
	EXPECT_EQ (tempoEventAt (*coincident, 2)->getSeconds (), 1.0);
	EXPECT_EQ (coincident->getTempoAt (960), 90.f);
	EXPECT_EQ (coincident->secondsToTicks (1.0 + quarter90), 1440);

	// The first event is moved to tick 0 and locked; the others are movable.
	auto moved = trackOf ({{100.f, 240, 0}, {50.f, 960, 0}});
	EXPECT_EQ (tempoEventAt (*moved, 0)->getPosition (), 0.);
	EXPECT_FALSE (tempoEventAt (*moved, 0)->canMove ());
	EXPECT_TRUE ((tempoEventAt (*moved, 0)->getFlags () & MEvent::kPositionLocked) != 0);
	EXPECT_TRUE (tempoEventAt (*moved, 1)->canMove ());
	EXPECT_FALSE (moved->hasTempoChanges () == false);
	EXPECT_FALSE (trackOf ({{100.f, 0, 0}})->hasTempoChanges ());
}

TEST (MTempoTrack, RehearsalModeAndItsTempo)
{
	UpdateHandler::instance (); // dependents need the handler
	auto track = trackOf ({{120.f, 0, 0}, {60.f, 960, 1}});
	int32 heard = 0;
	struct Listener : CmObject
	{
		int32* count;
		explicit Listener (int32* count) : count (count) {}
		void updateFrom (CmObject*, int32) override { ++*count; }
	};
	track->setRehearsalTempo (90.f);
	track->setRehearsalMode (true);
	EXPECT_TRUE (track->isRehearsalMode ());
	EXPECT_EQ (track->getRehearsalTempo (), 90.f);
	const float quarter = 60.f / 90.f;
	EXPECT_EQ (track->ticksToSeconds (960), quarter * 960. / 480);
	EXPECT_EQ (track->secondsToTicks (1.0), 1.0 / quarter * 480);
	EXPECT_EQ (track->getTempo (480), 90.f);
	EXPECT_EQ (track->getTempoAtSeconds (0.5), 90.f);
	EXPECT_EQ (track->getTempoAt (480), 90.f); // the map's own ramp midpoint, not the rehearsal tempo
	EXPECT_EQ (track->getTempoAt (240), 105.f);

	// The same values again change nothing and tell nobody.
	Listener listener (&heard);
	track->addDependent (&listener);
	track->setRehearsalTempo (90.f);
	track->setRehearsalMode (true);
	EXPECT_EQ (heard, 0);
	track->setRehearsalTempo (100.f); // without a root the dependents hear at once
	EXPECT_EQ (heard, 1);

	// A rehearsal tempo of 0 or below would make every conversion infinite: ignored.
	for (float refused : {0.f, -30.f, NAN})
		track->setRehearsalTempo (refused);
	EXPECT_EQ (track->getRehearsalTempo (), 100.f);
	EXPECT_TRUE (std::isfinite (track->ticksToSeconds (960)));
	track->removeDependent (&listener);

	// With one event, the event can follow the rehearsal tempo (at least 1 bpm).
	auto single = trackOf ({{120.f, 0, 0}});
	single->setRehearsalTempo (0.5f);
	single->syncSingleEventToRehearsalTempo ();
	EXPECT_EQ (tempoEventAt (*single, 0)->getTempo (), 1.f);
	EXPECT_EQ (single->getTempoAt (0), 1.f);
}

TEST (MTempoTrack, EventValuesAndDirectWrites)
{
	auto track = trackOf ({{120.f, 0, 0}, {60.f, 960, 0}});
	MTempoEvent* second = tempoEventAt (*track, 1);
	EXPECT_EQ (second->getTempoHundredths (), 6000);
	second->setTempoHundredths (12345);
	EXPECT_EQ (second->getTempo (), 60.f / (60.f / 123.45f));
	second->setTempoHundredths (50);
	EXPECT_EQ (second->getTempo (), 1.f);
	EXPECT_TRUE (second->isKind ("TEMPO"));
	EXPECT_TRUE (second->isZeroLength ());
	second->setLength (5);
	EXPECT_EQ (second->getLength (), 0.);

	// Through its face: written at once, and the conversions see it.
	ITempoObject* face = nullptr;
	ASSERT_EQ (second->queryInterface (ITempoObject::iid, reinterpret_cast<void**> (&face)), kResultOk);
	EXPECT_EQ (face->setTempo (nullptr, nullptr, 240.f), 0);
	EXPECT_EQ (track->getTempoAt (1000), 240.f);
	EXPECT_EQ (track->ticksToSeconds (1440), 1.25);
	EXPECT_EQ (face->setType (nullptr, nullptr, 1), 0);
	EXPECT_EQ (track->getTempoAt (480), 180.f);
	EXPECT_EQ (face->setTempo (nullptr, nullptr, 0.25f), 0);
	EXPECT_EQ (face->getTempo (), 1.f);
	face->release ();

	second->setSelected (true);
	EXPECT_EQ (findFirstSelectedTempoEvent (track.get ()), second);
	EXPECT_EQ (findFirstSelectedTempoEvent (nullptr), nullptr);
}

TEST (MTempoTrack, IdentityNodeAndDomain)
{
	auto track = IPtr<MTempoTrackEvent>::adopt (new MTempoTrackEvent (0.5f));
	EXPECT_EQ (tempoEventAt (*track, 0)->getTempo (), 1.f); // raised to 1 bpm
	EXPECT_TRUE (track->isKind ("Tempo"));
	EXPECT_STREQ (String (track->getNodeName ()).text8 (), "Tempo");
	EXPECT_TRUE ((track->getTrackFlags () & MTrackEvent::kUnnumbered) != 0);
	EXPECT_FALSE (track->canSize ());
	// Only a tempo node is taken as its content.
	auto other = IPtr<MArrayNode>::adopt (new MArrayNode);
	EXPECT_FALSE (track->setChildNode (other.get ()));
	EXPECT_EQ (track->getChildNode (), track->getTempoNode ());
	// Nothing but tempo events goes into the node.
	auto foreign = IPtr<MTempoTrackNode>::adopt (new MTempoTrackNode);
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (foreign->newAccessor (MAccessor::kUnlocked));
	auto plain = IPtr<MTempoTrackEvent>::adopt (new MTempoTrackEvent);
	EXPECT_FALSE (accessor->insert (plain.get ()));

	// Created by its interface ID, as the transport's default track.
	ITempoTrack* made = createRegisteredTrack<ITempoTrack> ();
	ASSERT_NE (made, nullptr);
	EXPECT_EQ (made->getTempo (0), 120.f);
	EXPECT_DOUBLE_EQ (made->ticksToSeconds (960), 1.0);
	made->release ();

	// A clone shares the events and keeps the rehearsal state.
	track->setRehearsalTempo (75.f);
	auto copy = IPtr<MTempoTrackEvent>::adopt (track->clone ());
	EXPECT_EQ (copy->getChildNode (), track->getChildNode ());
	EXPECT_EQ (copy->getRehearsalTempo (), 75.f);
	EXPECT_EQ (copy->getTempoAt (0), 1.f);
}

TEST (MTempoTrack, EditsArePublishedAndReportedUntilDelivered)
{
	MTestRoot root;
	auto track = IPtr<MTempoTrackEvent>::adopt (new MTempoTrackEvent (120.f));
	track->attachToRoot (&root);
	EXPECT_EQ (track->getTempoNode ()->getDomain ().getTempoTrack (), static_cast<ITempoTrack*> (track.get ()));
	EXPECT_EQ (track->getTempoNode ()->getDomain ().getType (), TTimeDomain::kTicks);
	EXPECT_FALSE (track->isTempoChanged ());

	// An edit is seen by the conversions as soon as its accessor ends.
	{
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (track->getTempoNode ()->newAccessor (MAccessor::kWrite));
		ASSERT_TRUE (accessor->insert (new MTempoEvent (1.f, 0., 960., 0)));
		EXPECT_EQ (track->getTempoAt (1000), 120.f); // not yet
	}
	EXPECT_EQ (track->getTempoAt (1000), 60.f);
	EXPECT_DOUBLE_EQ (track->ticksToSeconds (1440), 2.0);
	EXPECT_TRUE (track->hasTempoChanges ());
	EXPECT_TRUE (track->isTempoChanged ());
	EXPECT_EQ (root.deliver (*UpdateHandler::instance ()), 1);
	EXPECT_FALSE (track->isTempoChanged ());

	// A rehearsal change is reported until delivered as well.
	track->setRehearsalMode (true);
	EXPECT_TRUE (track->isTempoChanged ());
	root.deliver (*UpdateHandler::instance ());
	EXPECT_FALSE (track->isTempoChanged ());

	// Removal through the node publishes too.
	MEvent* second = tempoEventAt (*track, 1);
	ASSERT_TRUE (track->getTempoNode ()->removeChild (second));
	second->release ();
	track->setRehearsalMode (false);
	EXPECT_EQ (track->getTempoAt (1000), 120.f);
	root.deliver (*UpdateHandler::instance ());

	track->attachToRoot (nullptr);
	EXPECT_EQ (track->getTempoNode ()->getDomain ().getType (), TTimeDomain::kSeconds);
}

namespace {

// The binary form of a track as a writer of that version made it.
Bytes storedTempoTrack (int16 version, std::initializer_list<MTempoPoint> points, float rehearsal, bool mode)
{
	Records e;
	e.versions[&MTempoTrackEvent::metaClass] = version;
	const int32 at = e.open (&MTempoTrackEvent::metaClass);
	e.add (vdtest::be32 ((int64)points.size ()));
	for (const MTempoPoint& p : points)
		e.add (vdtest::join ({vdtest::be32 (std::bit_cast<uint32> (p.secondsPerQuarter)), beDouble (p.seconds),
		                      beDouble (p.position), vdtest::be16 (p.type)}));
	if (version >= 1)
		e.add (vdtest::join ({vdtest::be32 (std::bit_cast<uint32> (rehearsal)), vdtest::be16 (mode ? 1 : 0)}));
	if (version >= 2)
		e.add (vdtest::be32 (0)); // no attributes
	e.close (at);
	return e.bytes;
}

} // namespace

TEST (MTempoTrack, BinaryFormByteForByteAndOlderVersions)
{
	auto track = trackOf ({{120.f, 0, 0}, {60.f, 960, 1}, {90.f, 1920, 0}});
	track->setRehearsalTempo (70.f);
	const double second = tempoEventAt (*track, 1)->getSeconds ();
	const double third = tempoEventAt (*track, 2)->getSeconds ();
	const std::vector<uint8> stored = storeBigEndian (track.get ());
	const Bytes expected = storedTempoTrack (2, {{0, 0, 0.5f, 0}, {960, second, 1.f, 1}, {1920, third, 60.f / 90.f, 0}}, 70.f, false);
	EXPECT_EQ (Bytes (stored.begin (), stored.end ()), expected);

	IPtr<MTempoTrackEvent> loaded = loadBigEndian<MTempoTrackEvent> (stored);
	ASSERT_TRUE (loaded);
	EXPECT_EQ (storeBigEndian (loaded.get ()), stored);
	EXPECT_EQ (loaded->getRehearsalTempo (), 70.f);
	EXPECT_EQ (loaded->ticksToSeconds (1200), track->ticksToSeconds (1200));

	// The stored seconds are trusted; older versions lack the rehearsal state.
	const Bytes older = storedTempoTrack (0, {{0, 0, 0.5f, 0}, {960, 7.0, 0.5f, 0}}, 0, false);
	IPtr<MTempoTrackEvent> old = loadBigEndian<MTempoTrackEvent> (std::vector<uint8> (older.begin (), older.end ()));
	ASSERT_TRUE (old);
	EXPECT_EQ (old->ticksToSeconds (1440), 7.5);
	EXPECT_EQ (old->getRehearsalTempo (), 120.f);
	const Bytes version1 = storedTempoTrack (1, {{0, 0, 0.5f, 0}}, 0.f, true);
	old = loadBigEndian<MTempoTrackEvent> (std::vector<uint8> (version1.begin (), version1.end ()));
	ASSERT_TRUE (old);
	EXPECT_TRUE (old->isRehearsalMode ());
	EXPECT_EQ (old->getRehearsalTempo (), 120.f); // a stored tempo of 0 is ignored

	// No events, or more than the stream holds: refused.
	for (int32 count : {0, -1, 1000})
	{
		Bytes bad = storedTempoTrack (2, {{0, 0, 0.5f, 0}}, 120.f, false);
		Bytes be = vdtest::be32 (count);
		const size_t countAt = bad.size () - (4 + 22 + 6 + 4);
		std::copy (be.begin (), be.end (), bad.begin () + (ptrdiff_t)countAt);
		EXPECT_FALSE (loadBigEndian<MTempoTrackEvent> (std::vector<uint8> (bad.begin (), bad.end ()))) << count;
	}
}

TEST (MTempoTrack, AttributeFormPinnedAndLoadedBack)
{
	auto track = trackOf ({{120.f, 0, 0}, {60.f, 960, 1}});
	track->setRehearsalMode (true);
	track->setInt (MTempoTrackEvent::kSlowDownKey, 1);
	FAttributes set;
	ASSERT_TRUE (track->storeAttributes (set));
	const std::string xml = xmlOf (set);
	EXPECT_EQ (withoutIds (xml), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r"
	                             "<T>\r"
	                             "   <list name=\"TempoEvent\" type=\"obj\">\r"
	                             "      <obj class=\"MTempoEvent\" ID=\"#\">\r"
	                             "         <float name=\"BPM\" value=\"120\"/>\r"
	                             "         <float name=\"PPQ\" value=\"0\"/>\r"
	                             "      </obj>\r"
	                             "      <obj class=\"MTempoEvent\" ID=\"#\">\r"
	                             "         <float name=\"BPM\" value=\"60\"/>\r"
	                             "         <float name=\"PPQ\" value=\"960\"/>\r"
	                             "         <int name=\"Func\" value=\"1\"/>\r"
	                             "      </obj>\r"
	                             "   </list>\r"
	                             "   <float name=\"RehearsalTempo\" value=\"120\"/>\r"
	                             "   <int name=\"RehearsalMode\" value=\"1\"/>\r"
	                             "   <member name=\"Additional Attributes\">\r"
	                             "      <int name=\"TtSd\" value=\"1\"/>\r"
	                             "   </member>\r"
	                             "</T>\r");

	auto back = xmlBack (xml);
	ASSERT_TRUE (back);
	auto loaded = IPtr<MTempoTrackEvent>::adopt (new MTempoTrackEvent (90.f));
	ASSERT_TRUE (loaded->loadAttributes (*back));
	EXPECT_TRUE (loaded->isRehearsalMode ());
	EXPECT_TRUE (loaded->isSlowedDown ());
	ASSERT_EQ (loaded->getTempoNode ()->countChildren (), 2);
	loaded->setRehearsalMode (false);
	EXPECT_DOUBLE_EQ (loaded->ticksToSeconds (960), 2 * std::log (2.));

	// The preset writer's option: only the first event.
	{
		MStoreOptionsScope firstOnly (MStoreOptions::kFirstGlobalEventOnly);
		FAttributes preset;
		ASSERT_TRUE (track->storeAttributes (preset));
		EXPECT_EQ (preset.countList ("TempoEvent"), 1);
	}

	// Older names of the tempo, a first event off tick 0 (moved there), and
	// a list that ends at the first object that is no tempo event.
	auto older = IPtr<FAttributes>::adopt (new FAttributes);
	auto first = IPtr<FAttributes>::adopt (new FAttributes);
	auto e1 = IPtr<MTempoEvent>::adopt (new MTempoEvent);
	auto e2 = IPtr<MTempoEvent>::adopt (new MTempoEvent);
	auto stranger = IPtr<MTempoTrackNode>::adopt (new MTempoTrackNode);
	auto e3 = IPtr<MTempoEvent>::adopt (new MTempoEvent);
	FAttributes a1, a2;
	a1.setFloat ("TempoSPB", 1.0);
	a1.setFloat ("PPQ", 240.);
	a2.setFloat ("PPQ", 960.);
	a2.setInt ("Func", 1);
	e1->loadAttributes (a1);
	e2->loadAttributes (a2);
	older->appendObject ("TempoEvent", e1.get (), false);
	older->appendObject ("TempoEvent", e2.get (), false);
	older->appendObject ("TempoEvent", stranger.get (), false);
	older->appendObject ("TempoEvent", e3.get (), false);
	auto fromOlder = IPtr<MTempoTrackEvent>::adopt (new MTempoTrackEvent);
	ASSERT_TRUE (fromOlder->loadAttributes (*older));
	ASSERT_EQ (fromOlder->getTempoNode ()->countChildren (), 2);
	EXPECT_EQ (tempoEventAt (*fromOlder, 0)->getPosition (), 0.);
	EXPECT_EQ (tempoEventAt (*fromOlder, 0)->getTempo (), 60.f);
	EXPECT_EQ (tempoEventAt (*fromOlder, 1)->getTempo (), 120.f); // neither "BPM" nor "TempoSPB": 0.5 s
	EXPECT_FALSE (fromOlder->isRehearsalMode ());
}

TEST (MTempoTrack, ABatchPublishesOnceAndItsThreadReadsItsEdits)
{
	auto track = IPtr<MTempoTrackEvent>::adopt (new MTempoTrackEvent (120.f));
	auto otherThreadTempo = [&track] {
		float tempo = 0;
		std::thread reader ([&] { tempo = track->getTempoAt (2000); });
		reader.join ();
		return tempo;
	};
	const MTempoMap* before = track->peekMap ();
	{
		MPublishBatch outer;
		{
			MPublishBatch inner; // nested: only the outermost one publishes
			IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (track->getTempoNode ()->newAccessor (MAccessor::kWrite));
			ASSERT_TRUE (accessor->insert (new MTempoEvent (1.f, 0., 960., 0)));
		}
		EXPECT_EQ (track->peekMap (), before); // deferred
		EXPECT_EQ (otherThreadTempo (), 120.f); // other threads read the last published map
		EXPECT_DOUBLE_EQ (track->ticksToSeconds (1440), 2.0); // the batch's thread reads its edit
		const MTempoMap* read = track->peekMap ();
		EXPECT_NE (read, before);
		{
			IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (track->getTempoNode ()->newAccessor (MAccessor::kWrite));
			ASSERT_TRUE (accessor->insert (new MTempoEvent (0.25f, 0., 1920., 0)));
		}
		EXPECT_EQ (track->peekMap (), read);
	}
	ASSERT_EQ (track->peekMap ()->points.size (), 3u);
	EXPECT_EQ (track->peekMap ()->points[2].position, 1920.);
	EXPECT_DOUBLE_EQ (track->peekMap ()->points[2].seconds, 3.0);
	EXPECT_EQ (otherThreadTempo (), 240.f);
	EXPECT_FALSE (MPublishBatch::isOpenOnThisThread ());
}
