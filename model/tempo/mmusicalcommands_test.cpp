#include "model/tempo/mmusicalcommands.h"

#include "core/iptr.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mstructuralcommands.h"
#include "model/commands/mtrackactions.h"
#include "model/data/mstartblocks.h"
#include "model/modelarchive_testsupport.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/msignaturetrack.h"
#include "model/tempo/mtempotrack.h"
#include "objects/cmarray.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

using namespace modeltest;

namespace {

/** An activated project whose history merges on the headless clock. */
struct MusicalEdits : ::testing::Test
{
	uitest::HeadlessScope scope;
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	MTempoTrackEvent* tempo = nullptr;
	MSignatureTrackEvent* signature = nullptr;

	MusicalEdits ()
	{
		root->activate ();
		tempo = FCast<MTempoTrackEvent> (root->getTempoTrack ());
		signature = FCast<MSignatureTrackEvent> (root->getSignatureTrack ());
	}
	~MusicalEdits () override { root->deactivate (); }

	GActionProcessor& history () { return *root->getActionProcessor (); }
	void wait (int32 ms) { scope.platform ().sleep (ms); }
	MTempoTrackNode* node () { return tempo->getTempoNode (); }
	MTempoEvent* eventAt (int32 index) { return node ()->tempoEventAt (index); }
	/** Events at the positions with the tempos (type 0), without recording. */
	void fill (std::initializer_list<std::pair<double, float>> tempos)
	{
		IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (node ()->newAccessor (MAccessor::kWrite));
		for (auto [position, bpm] : tempos)
			writer->insert (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (bpm), 0., position, 0));
	}
	std::vector<uint8> storedTempo () { return storeBigEndian (tempo); }
	std::string lastTitle () { return history ().getUndoAction () ? history ().getUndoAction ()->getTitle ().text8 () : ""; }
};

} // namespace

TEST_F (MusicalEdits, TempoChangesMergeAndUndoGivesBackTheStoredBytes)
{
	fill ({{960., 90.f}});
	// An odd tempo whose seconds per quarter note do not survive a trip
	// through bpm: undo must give back the very bits.
	eventAt (1)->setSecondsPerQuarter (0.7123456f);
	root->applyPendingUpdates ();
	const std::vector<uint8> before = storedTempo ();

	auto first = IPtr<MSetTempoCommand>::adopt (new MSetTempoCommand (eventAt (1), node (), 100.f));
	ASSERT_TRUE (first->submit (u"Set Tempo", root.get ()));
	wait (300);
	auto second = IPtr<MSetTempoCommand>::adopt (new MSetTempoCommand (eventAt (1), node (), 110.f));
	ASSERT_TRUE (second->submit (u"Set Tempo", root.get ()));
	EXPECT_EQ (history ().countUndoSteps (), 1); // merged within the window
	EXPECT_EQ (tempo->getTempoAt (1000), 110.f);
	EXPECT_DOUBLE_EQ (tempo->ticksToSeconds (1440), 1.0 + 480 * (60.f / 110.f) / 480);

	ASSERT_TRUE (history ().undo ());
	EXPECT_EQ (storedTempo (), before);
	ASSERT_TRUE (history ().redo ());
	EXPECT_EQ (tempo->getTempoAt (1000), 110.f);
	ASSERT_TRUE (history ().undo ());
	EXPECT_EQ (storedTempo (), before);

	// A type change: the first event cannot take one; others swap.
	EXPECT_EQ (createTempoTypeCommand (eventAt (0), 1, node (), nullptr), nullptr);
	bool invalid = false;
	EXPECT_EQ (createTempoTypeCommand (eventAt (1), 5, node (), &invalid), nullptr);
	EXPECT_TRUE (invalid);
	EXPECT_EQ (createTempoTypeCommand (eventAt (1), 0, node (), nullptr), nullptr); // already
	auto type = IPtr<MTempoTypeCommand>::adopt (createTempoTypeCommand (eventAt (1), 1, node (), nullptr));
	ASSERT_TRUE (type);
	wait (1000);
	ASSERT_TRUE (type->submit (u"Change Tempo Type", root.get ()));
	EXPECT_EQ (eventAt (1)->getType (), 1);
	ASSERT_TRUE (history ().undo ());
	EXPECT_EQ (storedTempo (), before);
}

TEST_F (MusicalEdits, TheSetTempoFactoryKeepsTempiInRange)
{
	fill ({{960., 100.f}, {1920., 10.f}});
	bool outOfRange = false;
	EXPECT_EQ (createSetTempoCommand (eventAt (1), node (), nullptr, &outOfRange, 301.f), nullptr);
	EXPECT_TRUE (outOfRange);
	// Relative to a reference: 10 + (100 - 10) would be fine, 10 - 9.5 is not.
	outOfRange = false;
	EXPECT_EQ (createSetTempoCommand (eventAt (2), node (), eventAt (1), &outOfRange, 10.5f), nullptr);
	EXPECT_TRUE (outOfRange);
	EXPECT_EQ (createSetTempoCommand (eventAt (1), node (), nullptr, nullptr, eventAt (1)->getTempo ()), nullptr);
	auto moved = IPtr<MSetTempoCommand>::adopt (createSetTempoCommand (eventAt (2), node (), eventAt (1), nullptr, 110.f));
	ASSERT_TRUE (moved);
	EXPECT_FLOAT_EQ (moved->getTempo (), 20.f);
}

TEST_F (MusicalEdits, ConstantTempoAndOneUndo)
{
	fill ({{480., 90.f}, {960., 100.f}, {1440., 70.f}, {1920., 150.f}});
	root->applyPendingUpdates ();
	const std::vector<uint8> before = storedTempo ();
	ASSERT_EQ (node ()->countChildren (), 5);
	ASSERT_TRUE (tempo->setConstantTempo (96.f));
	EXPECT_EQ (lastTitle (), "Set Constant Tempo");
	ASSERT_EQ (node ()->countChildren (), 1);
	EXPECT_EQ (eventAt (0)->getPosition (), 0.);
	EXPECT_EQ (tempo->getTempoAt (5000), 60.f / (60.f / 96.f));
	EXPECT_FALSE (tempo->hasTempoChanges ());
	ASSERT_TRUE (history ().undo ());
	EXPECT_EQ (node ()->countChildren (), 5);
	EXPECT_EQ (storedTempo (), before);
	ASSERT_TRUE (history ().redo ());
	EXPECT_EQ (node ()->countChildren (), 1);
}

TEST_F (MusicalEdits, SlowingDownAndBackGivesBackTheStoredBytes)
{
	fill ({{960., 1.f}});
	root->applyPendingUpdates ();
	const std::vector<uint8> before = storedTempo ();

	ASSERT_TRUE (tempo->submitSlowDown (true));
	EXPECT_EQ (lastTitle (), "Rehearsal Mode");
	EXPECT_TRUE (tempo->isSlowedDown ());
	EXPECT_EQ (tempo->getTempoAt (0), 90.f);
	EXPECT_EQ (eventAt (1)->getTempo (), 1.f); // 0.75 raised to the floor
	// Switching on again changes nothing.
	wait (1000);
	tempo->submitSlowDown (true);
	EXPECT_EQ (tempo->getTempoAt (0), 90.f);
	EXPECT_FALSE (tempo->setSlowedDown (true));

	// Undo gives back every tempo exactly (scaling back would make the 1 bpm 1.33).
	while (history ().undo ())
		;
	EXPECT_FALSE (tempo->isSlowedDown ());
	EXPECT_EQ (storedTempo (), before);
	ASSERT_TRUE (history ().redo ());
	EXPECT_EQ (tempo->getTempoAt (0), 90.f);

	// Switched directly on and off: back up to float rounding and the floor.
	ASSERT_TRUE (tempo->setSlowedDown (false));
	EXPECT_EQ (tempo->getTempoAt (0), 120.f);
	EXPECT_NEAR (eventAt (1)->getTempo (), 1.3333f, 1e-4);
}

TEST_F (MusicalEdits, RehearsalTempoIsAStep)
{
	ASSERT_TRUE (tempo->submitRehearsalTempo (87.5));
	EXPECT_EQ (lastTitle (), "Set Tempo");
	EXPECT_EQ (tempo->getRehearsalTempo (), 87.5f);
	ASSERT_TRUE (history ().undo ());
	EXPECT_EQ (tempo->getRehearsalTempo (), 120.f);
	ASSERT_TRUE (history ().redo ());
	EXPECT_EQ (tempo->getRehearsalTempo (), 87.5f);
}

TEST_F (MusicalEdits, ProcessingTheTempoOfARange)
{
	tempo->setTempoAt (0, 0., 100.f); // the first event, changed without inserting
	ASSERT_EQ (node ()->countChildren (), 1);
	while (history ().undo ()) // keep the 100 bpm but start the history empty
		;
	eventAt (0)->setSecondsPerQuarter (MTempoEvent::secondsPerQuarterOf (100.f));
	root->applyPendingUpdates ();
	const std::vector<uint8> before = storedTempo ();

	ASSERT_TRUE (tempo->processTempo (960., 1920., 2.));
	ASSERT_EQ (node ()->countChildren (), 3);
	EXPECT_EQ (eventAt (1)->getPosition (), 960.);
	EXPECT_FLOAT_EQ (eventAt (1)->getTempo (), 200.f);
	EXPECT_EQ (eventAt (2)->getPosition (), 1920.);
	EXPECT_EQ (eventAt (2)->getType (), 0);
	EXPECT_EQ (tempo->getTempoAt (3000), eventAt (0)->getTempo ()); // after 1920 it stays 100
	EXPECT_EQ (tempo->getTempoAt (500), eventAt (0)->getTempo ());
	EXPECT_EQ (lastTitle (), "Process Tempo");
	EXPECT_EQ (history ().countUndoSteps (), 2); // the inserts are a step of their own
	while (history ().undo ())
		;
	EXPECT_EQ (storedTempo (), before);
}

TEST_F (MusicalEdits, SettingTheTempoAtAPosition)
{
	fill ({{480., 90.f}});
	root->applyPendingUpdates ();
	// Within 0.0001 tick: that event changes, tempo and type in one step.
	ASSERT_TRUE (tempo->setTempoAt (1, 480.00005, 75.f));
	ASSERT_EQ (node ()->countChildren (), 2);
	EXPECT_EQ (eventAt (1)->getTempo (), 75.f);
	EXPECT_EQ (eventAt (1)->getType (), 1);
	EXPECT_EQ (lastTitle (), "Set Tempo");
	EXPECT_FALSE (tempo->setTempoAt (1, 480., 75.f)); // nothing to change
	// Elsewhere: a new event.
	ASSERT_TRUE (tempo->setTempoAt (0, 2000., 140.f));
	ASSERT_EQ (node ()->countChildren (), 3);
	EXPECT_EQ (tempo->getTempoAt (2500), 140.f);
	ASSERT_TRUE (history ().undo ());
	EXPECT_EQ (node ()->countChildren (), 2);

	// A track of no project writes at once.
	auto loose = IPtr<MTempoTrackEvent>::adopt (new MTempoTrackEvent (120.f));
	ASSERT_TRUE (loose->setTempoAt (0, 960., 60.f));
	ASSERT_TRUE (loose->setTempoAt (0, 960., 30.f));
	EXPECT_EQ (loose->getTempoNode ()->countChildren (), 2);
	EXPECT_EQ (loose->getTempoAt (1000), 30.f);
}

TEST_F (MusicalEdits, BarsKeepTheirLengthInSecondsWhenTheirSignatureChanges)
{
	// 120 bpm, a jump to 60 at bar 3; bars 0 and 1 become 3/4.
	fill ({{3 * 1920., 60.f}});
	root->applyPendingUpdates ();
	const double barTwoSeconds = tempo->ticksToSeconds (2 * 1920.);
	const double barThreeSeconds = tempo->ticksToSeconds (3 * 1920.);
	{
		MCommandPreparer preparer (root.get ());
		EXPECT_EQ (tempo->rescaleForBarChange (preparer, 0, 2, 3, 4, 2 * (1440. - 1920.)), 0);
		ASSERT_TRUE (preparer.commit (u"Insert Bars"));
	}
	// Every tempo of the changed bars scaled by 1440 / 1920; a tempo event
	// at their new end resumes the old tempo there; later events moved on.
	EXPECT_EQ (tempo->getTempoAt (0), 90.f);
	EXPECT_EQ (tempo->getTempoAt (2880), 120.f);
	EXPECT_EQ (tempo->getTempoAt (2880 + 1920), 60.f);
	// (Up to the single precision of the stored tempos.)
	EXPECT_NEAR (tempo->ticksToSeconds (2880.), barTwoSeconds, 1e-6);
	EXPECT_NEAR (tempo->ticksToSeconds (2880. + 1920.), barThreeSeconds, 1e-6);
	ASSERT_TRUE (history ().undo ());
	EXPECT_EQ (tempo->getTempoAt (0), 120.f);
	EXPECT_EQ (tempo->getTempoAt (3 * 1920.), 60.f);
	EXPECT_EQ (node ()->countChildren (), 2);
}

TEST_F (MusicalEdits, SignaturesAreAddedModifiedMergedAndUndone)
{
	const std::vector<uint8> before = storeBigEndian (signature);
	signature->setSignatureAt (4000, 6, 8);
	EXPECT_EQ (lastTitle (), "Add Signature");
	ASSERT_EQ (signature->getSignatureNode ()->countChildren (), 2);
	EXPECT_EQ (signature->getSignatureNode ()->signatureAt (1)->getBar (), 2);
	wait (1000);
	signature->setSignatureAt (4000, 5, 8);
	EXPECT_EQ (lastTitle (), "Modify Signature");
	wait (200);
	signature->setSignatureAt (4100, 7, 8); // the same bar, within the window
	EXPECT_EQ (history ().countUndoSteps (), 2);
	EXPECT_EQ (signature->barToTicks (3, 0, 0), 3840. + 1680);
	ASSERT_TRUE (history ().undo ()); // both changes of the signature
	EXPECT_EQ (signature->getSignatureNode ()->signatureAt (1)->getNumerator (), 6);
	ASSERT_TRUE (history ().undo ());
	EXPECT_EQ (signature->getSignatureNode ()->countChildren (), 1);
	EXPECT_EQ (storeBigEndian (signature), before);
	ASSERT_TRUE (history ().redo ());
	EXPECT_EQ (signature->getBarAt (3840 + 1440), 3);

	// Extra fields go along only when they differ.
	MTimeSignatureEvent* event = signature->getSignatureNode ()->signatureAt (1);
	MTimeSignatureEvent::Extra extra {{1, 0, 0}, 2};
	auto command = IPtr<MTimeSignatureCommand>::adopt (
	    new MTimeSignatureCommand (event, signature->getSignatureNode (), 6, 8, &extra));
	ASSERT_TRUE (command->execute ());
	EXPECT_EQ (event->getExtraFields (), extra);
	ASSERT_TRUE (command->unexecute ());
	EXPECT_EQ (event->getExtraFields (), MTimeSignatureEvent::Extra {});
}

// One shift is kept as the shift alone, with the starts it would not give
// back exactly; other moves keep a start per event. Either way do, undo and
// redo give the targets and the stored starts exactly.
TEST_F (MusicalEdits, AShiftKeepsOneShiftOrEveryStartAndUndoesExactly)
{
	struct Case
	{
		const char* name;
		std::vector<double> starts, targets;
		bool oneShift;
	};
	const Case cases[] = {
	    {"one shift", {0.5, 1.5, 2.5}, {2.5, 3.5, 4.5}, true},
	    // (0.1 + 3) - 3 is not 0.1: that start is kept.
	    {"one shift, a start kept", {0.1, 1.5, 2.5}, {0.1 + 3., 4.5, 5.5}, true},
	    {"moves apart after the first", {0.5, 1.5, 2.5}, {2.5, 3.5, 9.25}, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		auto list = IPtr<MListNode>::adopt (new MListNode);
		std::vector<MEvent*> events;
		for (double at : c.starts)
		{
			events.push_back (new MMarkerEvent (at, u"", int32 (events.size ()) + 1));
			list->insertChild (events.back ());
		}
		auto shift = IPtr<MShiftInPlaceCommand>::adopt (new MShiftInPlaceCommand (list.get ()));
		for (size_t i = 0; i < events.size (); i++)
			shift->add (events[i], c.targets[i]);
		EXPECT_EQ (c.oneShift, shift->isOneShift ());
		for (int32 round = 0; round < 2; round++)
		{
			ASSERT_TRUE (shift->doIt ());
			for (size_t i = 0; i < events.size (); i++)
				EXPECT_EQ (c.targets[i], events[i]->getStart ()) << round << " " << i;
			ASSERT_TRUE (shift->undoIt ());
			for (size_t i = 0; i < events.size (); i++)
				EXPECT_EQ (c.starts[i], events[i]->getStart ()) << round << " " << i;
		}
	}
}

// A shift moves its run of children where they stand and back to the very
// bits; a run the node no longer holds whole (changed outside the history:
// its first event or a later one gone) fails and moves nothing.
TEST_F (MusicalEdits, AShiftMovesItsWholeRunOrNothing)
{
	const double starts[] = {0.1, 1.3, 2.7, 4.1};
	const double by = 0.7;
	for (int32 gone : {-1, 1, 3})
	{
		auto list = IPtr<MListNode>::adopt (new MListNode);
		std::vector<MEvent*> events;
		for (double at : starts)
		{
			events.push_back (new MMarkerEvent (at, u"", int32 (events.size ()) + 1));
			list->insertChild (events.back ());
		}
		auto shift = IPtr<MShiftInPlaceCommand>::adopt (new MShiftInPlaceCommand (list.get ()));
		for (size_t i = 1; i < events.size (); i++)
			shift->add (events[i], starts[i] + by);
		IPtr<MEvent> removed;
		if (gone >= 0)
		{
			removed = IPtr<MEvent>::adopt (events[size_t (gone)]);
			list->removeChild (removed.get ());
		}
		CmArray affected (0, 10);
		shift->collectAffected (nullptr, &affected);
		if (gone >= 0)
		{
			EXPECT_FALSE (shift->doIt ()) << gone;
			EXPECT_EQ (0, affected.size ()) << gone;
			for (size_t i = 0; i < events.size (); i++)
				EXPECT_EQ (starts[i], events[i]->getStart ()) << gone << " " << i;
			continue;
		}
		EXPECT_EQ (3, affected.size ());
		ASSERT_TRUE (shift->doIt ());
		EXPECT_EQ (starts[0], events[0]->getStart ());
		for (size_t i = 1; i < events.size (); i++)
			EXPECT_EQ (starts[i] + by, events[i]->getStart ()) << i;
		ASSERT_TRUE (shift->undoIt ());
		for (size_t i = 0; i < events.size (); i++)
			EXPECT_EQ (starts[i], events[i]->getStart ()) << i;
	}
}

namespace {

/** The published map and list equal, bit for bit, what a fresh track
 * built from the same events publishes. */
void expectTablesAsRebuilt (MTempoTrackEvent* tempo, MSignatureTrackEvent* signature, const std::string& step)
{
	auto freshTempo = IPtr<MTempoTrackEvent>::adopt (tempo->clone ());
	const MTempoMap& map = *tempo->peekMap ();
	const MTempoMap& rebuilt = *freshTempo->peekMap ();
	ASSERT_EQ (map.points.size (), rebuilt.points.size ()) << step;
	for (size_t i = 0; i < map.points.size (); i++)
	{
		const MTempoPoint &a = map.points[i], &b = rebuilt.points[i];
		EXPECT_TRUE (a.position == b.position && a.seconds == b.seconds && a.secondsPerQuarter == b.secondsPerQuarter &&
		             a.type == b.type)
		    << step << ": tempo point " << i;
	}
	auto freshSignature = IPtr<MSignatureTrackEvent>::adopt (signature->clone ());
	const MSignatureList& list = *signature->peekList ();
	const MSignatureList& relisted = *freshSignature->peekList ();
	EXPECT_EQ (list.ordered, relisted.ordered) << step;
	ASSERT_EQ (list.points.size (), relisted.points.size ()) << step;
	for (size_t i = 0; i < list.points.size (); i++)
	{
		const MSignaturePoint &a = list.points[i], &b = relisted.points[i];
		EXPECT_TRUE (a.bar == b.bar && a.start == b.start && a.end == b.end && a.beatLength == b.beatLength &&
		             a.barLength == b.barLength && a.numerator == b.numerator && a.denominator == b.denominator)
		    << step << ": signature " << i << " " << a.bar << "/" << b.bar << " " << a.start << "/" << b.start << " "
		    << a.numerator << "/" << b.numerator;
	}
}

} // namespace

// A delivery after an edit that published already skips its comparison while
// nothing the tables read was written since; a write that tells no node
// (the fields' own setters) still reaches them at that delivery.
TEST_F (MusicalEdits, WritesNoNodeHearsOfReachTheTablesAtTheNextDelivery)
{
	fill ({{960., 90.f}, {1920., 60.f}});
	MSignatureTrackNode* signatures = signature->getSignatureNode ();
	{
		IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (signatures->newAccessor (MAccessor::kWrite));
		writer->insert (new MTimeSignatureEvent (2, 3, 4));
	}
	root->applyPendingUpdates ();
	auto point = [this] (size_t i) { return tempo->peekMap ()->points.at (i); };
	auto bar = [this] (size_t i) { return signature->peekList ()->points.at (i); };
	const struct
	{
		const char* name;
		std::function<void ()> write;
		std::function<bool ()> seen;
	} cases[] = {
	    {"seconds per quarter", [this] { eventAt (1)->setSecondsPerQuarter (MTempoEvent::secondsPerQuarterOf (150.f)); },
	     [&] { return point (1).bpm () == 150.f && tempo->getTempoAt (1000) == 150.f; }},
	    {"tempo in hundredths", [this] { eventAt (1)->setTempoHundredths (7000); },
	     [&] { return point (1).bpm () == 70.f && tempo->getTempoAt (1000) == 70.f; }},
	    {"type", [this] { eventAt (2)->setTypeValue (1); },
	     [&] { return point (2).type == 1 && tempo->getTempoAt (1440) > 60.f && tempo->getTempoAt (1440) < 70.f; }},
	    {"position", [this] { eventAt (2)->setPosition (2400.); },
	     [&] { return point (2).position == 2400. && tempo->getTempoAt (2400) == 60.f; }},
	    {"start", [this] { eventAt (2)->setStart (2880.); },
	     [&] { return point (2).position == 2880. && tempo->getTempoAt (2880) == 60.f; }},
	    {"bar", [signatures] { signatures->signatureAt (1)->setBar (3); },
	     [&] { return bar (1).bar == 3 && bar (1).start == 3 * 1920; }},
	    {"bar by start", [signatures] { signatures->signatureAt (1)->setStart (1.); },
	     [&] { return bar (1).bar == 1 && bar (1).start == 1920; }},
	    {"numerator and denominator", [signatures] { signatures->signatureAt (1)->setNumeratorAndDenominator (7, 8); },
	     [&] { return bar (1).numerator == 7 && bar (1).barLength == 1680; }},
	};
	double far = 100000.;
	for (const auto& c : cases)
	{
		// Edits the nodes hear of and publish at once, their delivery pending.
		{
			IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (node ()->newAccessor (MAccessor::kWrite));
			writer->insert (new MTempoEvent (0.5f, 0., far, 0));
		}
		{
			IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (signatures->newAccessor (MAccessor::kWrite));
			writer->insert (new MTimeSignatureEvent ((int64)far, 4, 4));
		}
		far += 1000.;
		c.write ();
		EXPECT_FALSE (c.seen ()) << c.name << ": seen before the delivery";
		root->applyPendingUpdates ();
		EXPECT_TRUE (c.seen ()) << c.name;
		expectTablesAsRebuilt (tempo, signature, c.name);
	}
}

// Random inserts and deletions of time over ramps, jumps and signatures,
// undone and redone, some followed by a write that tells no node: after
// every delivery the published tables are those a fresh track would build.
TEST_F (MusicalEdits, TablesAfterRandomTimeEditsAreThoseRebuiltAfresh)
{
	{
		IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (node ()->newAccessor (MAccessor::kWrite));
		for (int32 i = 1; i <= 40; i++)
			writer->insert (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (80.f + (i * 37) % 90), 0., i * 1920. + (i % 3) * 0.37,
			                                 i % 4 == 0 ? 1 : 0));
	}
	{
		IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (signature->getSignatureNode ()->newAccessor (MAccessor::kWrite));
		const int16 numerators[] = {3, 4, 7, 5};
		for (int32 i = 1; i <= 30; i++)
			writer->insert (new MTimeSignatureEvent (2 * i, numerators[i % 4], i % 3 == 0 ? int16 (8) : int16 (4)));
	}
	root->applyPendingUpdates ();
	expectTablesAsRebuilt (tempo, signature, "filled");

	std::mt19937 random (153);
	auto uniform = [&random] (double from, double to) { return std::uniform_real_distribution<double> (from, to) (random); };
	for (int32 step = 0; step < 60; step++)
	{
		const int32 kind = (int32)(random () % 4);
		std::string name = std::to_string (step) + (kind == 0 ? " insert" : kind == 1 ? " delete" : kind == 2 ? " undo" : " redo");
		if (kind < 2)
		{
			MCommandPreparer preparer (root.get ());
			const double at = uniform (0., 80.), length = uniform (0.05, 6.);
			if (kind == 0)
			{
				MInsertTimeAction action (preparer, at, length, false, true);
				root->traverse (action, true, true);
			}
			else
			{
				MDeleteTimeAction action (preparer, at, length, false, true);
				root->traverse (action, true, true);
			}
			if (!preparer.isEmpty ())
				preparer.commit (u"Edit");
		}
		else if (kind == 2)
			history ().undo ();
		else
			history ().redo ();
		// A write that tells no node is seen at the next delivery of its
		// node: written where the edit left one pending.
		MSignatureTrackNode* signatures = signature->getSignatureNode ();
		if (random () % 2 && node ()->getChanges () != 0)
		{
			name += ", a tempo written";
			if (MTempoEvent* event = eventAt ((int32)(random () % (uint32)node ()->countChildren ())))
				event->setSecondsPerQuarter (MTempoEvent::secondsPerQuarterOf (60.f + float (random () % 120)));
		}
		if (random () % 2 && signatures->getChanges () != 0)
		{
			name += ", a signature written";
			if (MTimeSignatureEvent* event = signatures->signatureAt ((int32)(random () % (uint32)signatures->countChildren ())))
				event->setNumeratorAndDenominator (int16 (2 + random () % 6), 4);
		}
		root->applyPendingUpdates ();
		expectTablesAsRebuilt (tempo, signature, name);
	}
}

// A shift of a run to a tempo or signature node's end makes the tracks'
// next tables from their last ones; each case leaves a reason for the
// tables to be built from the events instead, and either way the tables
// after do and undo are those a fresh track builds, bit for bit.
TEST_F (MusicalEdits, TablesAfterAShiftAreThoseRebuiltAfresh)
{
	enum Before
	{
		kNothing,        // the tables made from the last ones
		kStoredSeconds,  // a loaded map's seconds are not counted on from
		kUntoldWrite,    // an event written since the last tables
		kInsertedBefore, // an event inserted since (its accessor republished)
	};
	const struct
	{
		const char* name;
		Before before;
		double spacing; // of the tempo changes, ticks
		double by;      // ticks (a thousand of them a bar for the signatures)
	} cases[] = {
	    {"on the grid", kNothing, 1000., 1920.},
	    {"off the grid", kNothing, 1000.1, 0.37},
	    // (0.1 * i + 1920) - 1920 is not 0.1 * i for most: starts kept.
	    {"starts kept on undo", kNothing, 0.1, 1920.},
	    {"after a load", kStoredSeconds, 1000.1, 960.},
	    {"after a write that told no node", kUntoldWrite, 1000.1, 960.},
	    {"after an insertion", kInsertedBefore, 1000.1, 960.},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		IPtr<MTempoTrackEvent> track = IPtr<MTempoTrackEvent>::adopt (new MTempoTrackEvent (120.f));
		{
			IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (track->getTempoNode ()->newAccessor (MAccessor::kWrite));
			for (int32 i = 1; i <= 12; i++)
				writer->insert (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (70.f + 9 * i), 0., i * c.spacing,
				                                 i % 3 == 0 ? 1 : 0));
		}
		IPtr<MSignatureTrackEvent> signatures = IPtr<MSignatureTrackEvent>::adopt (new MSignatureTrackEvent (4, 4));
		{
			IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (signatures->getChildNode ()->newAccessor (MAccessor::kWrite));
			for (int32 i = 1; i <= 12; i++)
				writer->insert (new MTimeSignatureEvent (3 * i, int16 (2 + i % 5), i % 2 ? int16 (4) : int16 (8)));
		}
		if (c.before == kStoredSeconds)
		{
			// Seconds no count gives, stored and loaded back as they are.
			track->updateSecondsCache ();
			track->getTempoNode ()->tempoEventAt (5)->setSeconds (1234.5);
			track = loadBigEndian<MTempoTrackEvent> (storeBigEndian (track.get ()));
			ASSERT_TRUE (track);
			ASSERT_EQ (track->peekMap ()->points.at (5).seconds, 1234.5);
		}
		if (c.before == kUntoldWrite)
		{
			track->getTempoNode ()->tempoEventAt (7)->setSecondsPerQuarter (0.25f);
			signatures->getSignatureNode ()->signatureAt (7)->setNumeratorAndDenominator (9, 16);
		}
		if (c.before == kInsertedBefore)
		{
			IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (track->getTempoNode ()->newAccessor (MAccessor::kWrite));
			writer->insert (new MTempoEvent (0.4f, 0., 20000., 0));
			IPtr<MAccessor> other = IPtr<MAccessor>::adopt (signatures->getChildNode ()->newAccessor (MAccessor::kWrite));
			other->insert (new MTimeSignatureEvent (60, 5, 4));
		}
		// The run from the fourth event to the end, one shift.
		auto tempoShift = IPtr<MShiftInPlaceCommand>::adopt (new MShiftInPlaceCommand (track->getTempoNode (), c.by));
		for (int32 i = 3; i < track->getTempoNode ()->countChildren (); i++)
		{
			MEvent* event = track->getTempoNode ()->tempoEventAt (i);
			tempoShift->add (event, event->getStart () + c.by);
		}
		MSignatureTrackNode* node = signatures->getSignatureNode ();
		auto signatureShift = IPtr<MShiftInPlaceCommand>::adopt (new MShiftInPlaceCommand (node));
		const double bars = std::ceil (c.by / 1000.);
		for (int32 i = 3; i < node->countChildren (); i++)
			signatureShift->add (node->signatureAt (i), node->signatureAt (i)->getStart () + bars);
		ASSERT_TRUE (tempoShift->isOneShift ());
		ASSERT_TRUE (signatureShift->isOneShift ());
		for (int32 round = 0; round < 2; round++)
		{
			const std::string at = std::to_string (round);
			ASSERT_TRUE (tempoShift->doIt ());
			ASSERT_TRUE (signatureShift->doIt ());
			expectTablesAsRebuilt (track.get (), signatures.get (), at + " done");
			ASSERT_TRUE (tempoShift->undoIt ());
			ASSERT_TRUE (signatureShift->undoIt ());
			expectTablesAsRebuilt (track.get (), signatures.get (), at + " undone");
		}
		if (c.before == kStoredSeconds)
		{
			EXPECT_NE (track->peekMap ()->points.at (5).seconds, 1234.5); // counted since the shift
		}
	}
}

namespace {

/** The blocks of a table as it holds them: each block and its offset. */
template <class Points> std::vector<std::pair<const void*, typename Points::Offset>> blocksOf (const Points& points)
{
	std::vector<std::pair<const void*, typename Points::Offset>> blocks;
	for (size_t b = 0; b < points.countBlocks (); b++)
		blocks.emplace_back (points.blockAt (b).block.get (), points.blockAt (b).offset);
	return blocks;
}

bool sameOffset (const MTempoPointTraits::Offset& a, const MTempoPointTraits::Offset& b)
{
	return a.ticks == b.ticks && a.seconds == b.seconds;
}

bool sameOffset (const MSignaturePointTraits::Offset& a, const MSignaturePointTraits::Offset& b)
{
	return a.bars == b.bars && a.ticks == b.ticks;
}

/** Whether two versions hold the same blocks under the same offsets. */
template <class Blocks> bool sameBlocks (const Blocks& a, const Blocks& b)
{
	if (a.size () != b.size ())
		return false;
	for (size_t i = 0; i < a.size (); i++)
		if (a[i].first != b[i].first || !sameOffset (a[i].second, b[i].second))
			return false;
	return true;
}

/** How many of the later version's blocks from the index on are the
 * earlier one's block at the same place, and how many of those are read
 * under another offset. */
template <class Blocks> std::pair<int32, int32> countShared (const Blocks& before, const Blocks& after, size_t from)
{
	std::pair<int32, int32> shared {0, 0};
	for (size_t i = from; i < before.size () && i < after.size (); i++)
		if (before[i].first == after[i].first)
		{
			shared.first++;
			if (!sameOffset (before[i].second, after[i].second))
				shared.second++;
		}
	return shared;
}

} // namespace

// Time inserted into long tempo and signature tracks, undone and redone
// through the history. After every step the tables are those a fresh track
// builds, bit for bit. The blocks before the insert's are the last tables'
// own; each later block is the last table's under new offsets where those
// give every point exactly (positions, seconds and bars on a grid the sums
// keep, no ramp), else counted anew, and never the last signature block
// (its last signature ends nowhere). Undo and redo publish the tables of
// before and after the insert again, every block shared.
TEST_F (MusicalEdits, TablesShareTheirBlocksAcrossAShiftItsUndoAndRedo)
{
	const struct
	{
		const char* name;
		double spacing; // of the tempo changes, ticks
		bool ramps;     // every fifth change a ramp
		bool offsets;   // later tempo blocks taken under offsets
	} cases[] = {
	    {"on the grid", 960., false, true},
	    {"off the grid", 960.37, false, false},
	    {"over ramps", 960., true, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		IPtr<MRoot> project = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
		project->activate ();
		auto* tempoTrack = FCast<MTempoTrackEvent> (project->getTempoTrack ());
		auto* signatureTrack = FCast<MSignatureTrackEvent> (project->getSignatureTrack ());
		{
			IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (tempoTrack->getTempoNode ()->newAccessor (MAccessor::kWrite));
			for (int32 i = 1; i < 400; i++)
				writer->insert (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (i % 2 ? 120.f : 60.f), 0.,
				                                 i * c.spacing, c.ramps && i % 5 == 0 ? 1 : 0));
		}
		{
			IPtr<MAccessor> writer =
			    IPtr<MAccessor>::adopt (signatureTrack->getSignatureNode ()->newAccessor (MAccessor::kWrite));
			const int16 numerators[] = {3, 4, 5};
			for (int32 i = 1; i < 300; i++)
				writer->insert (new MTimeSignatureEvent (i, numerators[i % 3], 4));
		}
		project->applyPendingUpdates ();
		expectTablesAsRebuilt (tempoTrack, signatureTrack, "filled");
		const MTempoPoints tempoPoints = tempoTrack->peekMap ()->points;
		const MSignaturePoints signaturePoints = signatureTrack->peekList ()->points;
		const auto tempoBefore = blocksOf (tempoPoints);
		const auto signaturesBefore = blocksOf (signaturePoints);
		ASSERT_EQ (tempoBefore.size (), 7u);
		ASSERT_EQ (signaturesBefore.size (), 5u);

		// Ten seconds (some bars) inserted at 200: into the third tempo block
		// and the second signature block.
		{
			MCommandPreparer preparer (project.get ());
			MInsertTimeAction action (preparer, 200., 10., false, true);
			project->traverse (action, true, true);
			ASSERT_TRUE (preparer.commit (u"Insert Silence"));
		}
		project->applyPendingUpdates ();
		expectTablesAsRebuilt (tempoTrack, signatureTrack, "done");
		const auto tempoAfter = blocksOf (tempoTrack->peekMap ()->points);
		const auto signaturesAfter = blocksOf (signatureTrack->peekList ()->points);
		// The block of the first point moved (for the signatures, of the one
		// before it, whose end moved).
		size_t tempoMoved = 0, signatureMoved = 0;
		while (tempoMoved < tempoPoints.size () &&
		       tempoPoints[tempoMoved].position == tempoTrack->peekMap ()->points[tempoMoved].position)
			tempoMoved++;
		while (signatureMoved < signaturePoints.size () &&
		       signaturePoints[signatureMoved].bar == signatureTrack->peekList ()->points[signatureMoved].bar)
			signatureMoved++;
		ASSERT_EQ (tempoMoved >> MTempoPoints::kShift, 2u);
		ASSERT_EQ ((signatureMoved - 1) >> MSignaturePoints::kShift, 1u);
		EXPECT_EQ (countShared (tempoBefore, tempoAfter, 0), std::make_pair (2 + (c.offsets ? 4 : 0), c.offsets ? 4 : 0))
		    << "the blocks before the insert's as they were; those after it under offsets where exact";
		EXPECT_EQ (countShared (signaturesBefore, signaturesAfter, 0), std::make_pair (1 + 2, 2))
		    << "the block before the insert's as it was; those after it but the last under offsets";

		for (int32 round = 0; round < 2; round++)
		{
			SCOPED_TRACE (round);
			project->getActionProcessor ()->undo ();
			project->applyPendingUpdates ();
			expectTablesAsRebuilt (tempoTrack, signatureTrack, "undone");
			EXPECT_TRUE (sameBlocks (blocksOf (tempoTrack->peekMap ()->points), tempoBefore));
			EXPECT_TRUE (sameBlocks (blocksOf (signatureTrack->peekList ()->points), signaturesBefore));
			project->getActionProcessor ()->redo ();
			project->applyPendingUpdates ();
			expectTablesAsRebuilt (tempoTrack, signatureTrack, "redone");
			EXPECT_TRUE (sameBlocks (blocksOf (tempoTrack->peekMap ()->points), tempoAfter));
			EXPECT_TRUE (sameBlocks (blocksOf (signatureTrack->peekList ()->points), signaturesAfter));
		}
		project->deactivate ();
	}
}

namespace {

/** A project of many tempo changes (off the grid, a ramp every seventh) and
 * signatures, so that their nodes keep several blocks of starts. */
struct BlockProject
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	MTempoTrackEvent* tempo = nullptr;
	MSignatureTrackEvent* signature = nullptr;

	explicit BlockProject (bool blocks)
	{
		root->activate ();
		tempo = FCast<MTempoTrackEvent> (root->getTempoTrack ());
		signature = FCast<MSignatureTrackEvent> (root->getSignatureTrack ());
		{
			IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (tempo->getTempoNode ()->newAccessor (MAccessor::kWrite));
			for (int32 i = 1; i < 300; i++)
				writer->insert (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (90.f + float (i % 40)), 0.,
				                                 i * 1000.1, i % 7 == 0 ? 1 : 0));
		}
		{
			IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (signature->getChildNode ()->newAccessor (MAccessor::kWrite));
			for (int32 i = 1; i < 300; i++)
				writer->insert (new MTimeSignatureEvent (2 * i, i % 2 ? int16 (3) : int16 (4), 4));
		}
		root->applyPendingUpdates ();
		// Without blocks the nodes move every event by itself, as they did
		// before they kept blocks.
		if (!blocks)
		{
			tempo->getTempoNode ()->getStartBlocks ()->dissolve ();
			signature->getChildNode ()->getStartBlocks ()->dissolve ();
		}
	}
	~BlockProject () { root->deactivate (); }

	void insert (double at, double length)
	{
		MCommandPreparer preparer (root.get ());
		MInsertTimeAction action (preparer, at, length, false, true);
		root->traverse (action, true, true);
		preparer.commit (u"Insert Silence");
		root->applyPendingUpdates ();
	}
	/** Whether a block of either node stands under an offset. */
	bool shiftedByBlocks () const
	{
		for (MDataNode* node : {static_cast<MDataNode*> (tempo->getTempoNode ()), signature->getChildNode ()})
			if (MStartBlocks* blocks = node->getStartBlocks ())
				for (const MStartBlock* block : blocks->getBlocks ())
					if (block->offset != 0.)
						return true;
		return false;
	}
};

void expectSameEvents (BlockProject& a, BlockProject& b, const std::string& step)
{
	MTempoTrackNode* x = a.tempo->getTempoNode ();
	MTempoTrackNode* y = b.tempo->getTempoNode ();
	ASSERT_EQ (x->countChildren (), y->countChildren ()) << step;
	for (int32 i = 0; i < x->countChildren (); i++)
	{
		const MTempoPoint p = x->tempoEventAt (i)->point (), q = y->tempoEventAt (i)->point ();
		ASSERT_TRUE (p.position == q.position && p.secondsPerQuarter == q.secondsPerQuarter && p.type == q.type)
		    << step << ": tempo " << i << " " << p.position << "/" << q.position;
	}
	MSignatureTrackNode* s = a.signature->getSignatureNode ();
	MSignatureTrackNode* t = b.signature->getSignatureNode ();
	ASSERT_EQ (s->countChildren (), t->countChildren ()) << step;
	for (int32 i = 0; i < s->countChildren (); i++)
		ASSERT_EQ (s->signatureAt (i)->getBar (), t->signatureAt (i)->getBar ()) << step << ": signature " << i;
	EXPECT_EQ (storeBigEndian (a.tempo), storeBigEndian (b.tempo)) << step;
	EXPECT_EQ (storeBigEndian (a.signature), storeBigEndian (b.signature)) << step;
	expectTablesAsRebuilt (a.tempo, a.signature, step);
}

} // namespace

// Inserted time moves the tempo and signature nodes' later blocks by their
// offsets, and every start, stored byte and table equals, to the bit, what
// moving each event gives (the same nodes without blocks): inserts one
// after another at places and lengths off the grid (over ramps, which add
// events), each undone in turn and redone.
TEST_F (MusicalEdits, InsertedTimeMovesBlocksToTheBitsOfMovingEachEvent)
{
	BlockProject blocks (true), plain (false);
	ASSERT_TRUE (blocks.tempo->getTempoNode ()->getStartBlocks ());
	ASSERT_GT (blocks.tempo->getTempoNode ()->getStartBlocks ()->getBlocks ().size (), size_t (3));
	ASSERT_GT (blocks.signature->getChildNode ()->getStartBlocks ()->getBlocks ().size (), size_t (3));
	std::mt19937 random (153);
	std::uniform_real_distribution<double> at (0., 100.), length (0.01, 7.);
	const int32 steps = 12;
	bool byBlocks = false;
	for (int32 step = 0; step < steps; step++)
	{
		const double where = at (random), howLong = length (random);
		blocks.insert (where, howLong);
		plain.insert (where, howLong);
		byBlocks = byBlocks || blocks.shiftedByBlocks ();
		expectSameEvents (blocks, plain, "insert " + std::to_string (step));
	}
	EXPECT_TRUE (byBlocks);
	EXPECT_FALSE (plain.shiftedByBlocks ());
	for (int32 step = steps; step-- > 0;)
	{
		blocks.root->getActionProcessor ()->undo ();
		blocks.root->applyPendingUpdates ();
		plain.root->getActionProcessor ()->undo ();
		plain.root->applyPendingUpdates ();
		expectSameEvents (blocks, plain, "undo " + std::to_string (step));
	}
	for (int32 step = 0; step < steps / 2; step++)
	{
		blocks.root->getActionProcessor ()->redo ();
		blocks.root->applyPendingUpdates ();
		plain.root->getActionProcessor ()->redo ();
		plain.root->applyPendingUpdates ();
		expectSameEvents (blocks, plain, "redo " + std::to_string (step));
	}
}
