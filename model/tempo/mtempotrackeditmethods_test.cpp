#include "model/tempo/mtempotrack.h"

#include "core/iptr.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mtrackactions.h"
#include "model/context/mcontext.h"
#include "model/data/mtransfermatrix.h"
#include "model/root/mroot.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace {

using Tempos = std::vector<std::tuple<double, float, int32>>; // ticks, bpm, type

struct TempoEdits : ::testing::Test
{
	uitest::HeadlessScope scope;
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	MTempoTrackEvent* tempo = nullptr;

	TempoEdits ()
	{
		root->activate ();
		tempo = FCast<MTempoTrackEvent> (root->getTempoTrack ());
	}
	~TempoEdits () override { root->deactivate (); }

	/** 120 bpm at 0 and these, written without a step. */
	void fill (const Tempos& later)
	{
		IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (tempo->getTempoNode ()->newAccessor (MAccessor::kWrite));
		for (auto [ticks, bpm, type] : later)
			writer->insert (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (bpm), 0., ticks, type));
		writer = nullptr;
		root->applyPendingUpdates ();
	}
	Tempos tempos ()
	{
		Tempos out;
		MTempoTrackNode* node = tempo->getTempoNode ();
		for (int32 i = 0; i < node->countChildren (); i++)
		{
			MTempoEvent* e = node->tempoEventAt (i);
			out.emplace_back (std::round (e->getPosition () * 1000.) / 1000., std::round (e->getTempo () * 100.f) / 100.f,
			                  e->getType ());
		}
		return out;
	}
	/** Inserted (length > 0) or deleted time over every track, one step. */
	bool timeEdit (double start, double length)
	{
		MCommandPreparer preparer (root.get ());
		if (length > 0)
		{
			MInsertTimeAction action (preparer, start, length, false, true);
			root->traverse (action, true, true);
		}
		else
		{
			MDeleteTimeAction action (preparer, start, -length, false, true);
			root->traverse (action, true, true);
		}
		if (preparer.isEmpty ())
			return false;
		const bool done = preparer.commit (u"Edit");
		root->applyPendingUpdates ();
		return done;
	}
};

} // namespace

TEST_F (TempoEdits, TheCurveOutsideTheRangeStaysAndTheSeamsAreMended)
{
	// 120 bpm: a quarter lasts 0.5 s (480 ticks).
	const struct
	{
		const char* name;
		Tempos later;
		double start, length; // seconds; a negative length deletes
		Tempos expected;
	} cases[] = {
	    {"insert before a jump moves it", {{1920, 60.f, 0}}, 0.5, 1., {{0, 120.f, 0}, {2880, 60.f, 0}}},
	    // A ramp from 120 at 0 to 60 at 3840 (tick 902.424 at 1 s, 1698.81 at 2 s):
	    // the ticks of 1 s to 2 s go in at 1 s and play at the tempo reached
	    // there (105.9); the ramp goes on after them.
	    {"insert inside a ramp", {{3840, 60.f, 1}}, 1., 1.,
	     {{0, 120.f, 0}, {902.424, 105.9f, 1}, {1698.81, 105.9f, 0}, {4636.39, 60.f, 1}}},
	    // From 0: the first event takes the tempo that held at the cut's end.
	    {"delete from the start", {{1920, 60.f, 0}}, 0., -3., {{0, 60.f, 0}}},
	    {"delete across a jump", {{1920, 60.f, 0}, {3840, 90.f, 0}}, 1., -2.,
	     {{0, 120.f, 0}, {960, 60.f, 0}, {2880 - 480, 90.f, 0}}},
	};
	for (const auto& c : cases)
	{
		{
			IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (tempo->getTempoNode ()->newAccessor (MAccessor::kWrite));
			MTempoTrackNode* node = tempo->getTempoNode ();
			while (node->countChildren () > 1)
			{
				MEvent* last = node->tempoEventAt (node->countChildren () - 1);
				writer->remove (last);
				last->release ();
			}
			node->tempoEventAt (0)->setSecondsPerQuarter (0.5f);
		}
		fill (c.later);
		const Tempos before = tempos ();
		ASSERT_TRUE (timeEdit (c.start, c.length)) << c.name;
		const Tempos after = tempos ();
		ASSERT_EQ (after.size (), c.expected.size ()) << c.name;
		for (size_t i = 0; i < after.size (); i++)
		{
			EXPECT_NEAR (std::get<0> (after[i]), std::get<0> (c.expected[i]), 0.01) << c.name << " " << i;
			EXPECT_NEAR (std::get<1> (after[i]), std::get<1> (c.expected[i]), 0.01) << c.name << " " << i;
			EXPECT_EQ (std::get<2> (after[i]), std::get<2> (c.expected[i])) << c.name << " " << i;
		}
		ASSERT_TRUE (root->getActionProcessor ()->undo ()) << c.name;
		root->applyPendingUpdates ();
		EXPECT_EQ (tempos (), before) << c.name << ": one undo step";
	}
	MCommandPreparer preparer (root.get ());
	auto context = IPtr<MContext>::adopt (new MContext (tempo));
	EXPECT_FALSE (MTempoTrackEditMethods::instance ().deleteTime (preparer, *context, false, true, nullptr, 1., 0.));
	EXPECT_TRUE (preparer.isEmpty ());
}

// A copy always opens with the tempo at its start and closes with the one
// at its end; a paste overwrites (or inserts) and lets the tempo that held
// at the end resume there, each paste one step that undo takes back.
TEST_F (TempoEdits, CopiesCarryTheRangesTemposAndPastesResumeTheCurve)
{
	fill ({{7680., 90.f, 0}}); // 90 bpm from 8 s
	MContext top (root.get ());
	MContext context (&top, tempo);
	MEditMethods& methods = MTempoTrackEditMethods::instance ();
	auto events = [] (MTransferTrack* transfer) {
		Tempos out;
		for (int32 i = 0; transfer && i < transfer->countEvents (); i++)
			if (auto* e = FCast<MTempoEvent> (transfer->getEvent (i)))
				out.emplace_back (std::round (e->getPosition () * 1000.) / 1000., std::round (e->getTempo () * 100.f) / 100.f,
				                  e->getType ());
		return out;
	};
	auto between = IPtr<MTransferTrack>::adopt (methods.copyRange (context, 0, 0, 1., 1.));
	EXPECT_EQ (events (between.get ()), (Tempos{{0., 120.f, 0}, {960., 120.f, 0}})) << "between two events";
	auto across = IPtr<MTransferTrack>::adopt (methods.copyRange (context, 0, 0, 7., 2.));
	EXPECT_EQ (events (across.get ()), (Tempos{{0., 120.f, 0}, {960., 90.f, 0}, {1680., 90.f, 0}}));
	EXPECT_EQ (methods.copyRange (context, 0, 0, 1., 0.), nullptr);

	// Two beats of 100 bpm at 2 s.
	MTransferTrack hundred (context, 0, false);
	hundred.addEvent (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (100.f), 0., 0., 0));
	hundred.addEvent (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (100.f), 0., 960., 0));
	const Tempos before = tempos ();
	struct Case
	{
		const char* what;
		int32 flags;
		Tempos after;
	} cases[] = {
	    {"overwrite", 0, {{0., 120.f, 0}, {1920., 100.f, 0}, {2880., 120.f, 0}, {7680., 90.f, 0}}},
	    {"insert", 1, {{0., 120.f, 0}, {1920., 100.f, 0}, {2880., 120.f, 0}, {8640., 90.f, 0}}},
	};
	for (const Case& c : cases)
	{
		MTransferSpans spans;
		spans.secondStart = 2.;
		spans.secondLength = 1.;
		spans.tickStart = 1920.;
		spans.tickLength = 960.;
		MCommandPreparer preparer (root.get ());
		ASSERT_TRUE (methods.pasteTransfer (preparer, context, hundred, spans, c.flags, 0)) << c.what;
		ASSERT_TRUE (preparer.commit (u"Paste")) << c.what;
		root->applyPendingUpdates ();
		EXPECT_EQ (tempos (), c.after) << c.what;
		ASSERT_TRUE (root->getActionProcessor ()->undo ()) << c.what;
		root->applyPendingUpdates ();
		EXPECT_EQ (tempos (), before) << c.what << ": undone";
	}

	// The tempo that holds there already: nothing to paste.
	MTransferTrack same (context, 0, false);
	same.addEvent (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (90.f), 0., 0., 0));
	same.addEvent (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (90.f), 0., 480., 0));
	MTransferSpans later;
	later.secondStart = 10.;
	later.tickLength = 480.;
	MCommandPreparer preparer (root.get ());
	EXPECT_TRUE (methods.pasteTransfer (preparer, context, same, later, 0, 0));
	EXPECT_TRUE (preparer.isEmpty ());
	tempo->setEditLock (4);
	EXPECT_FALSE (methods.pasteTransfer (preparer, context, hundred, later, 0, 0)) << "a locked track";
	tempo->setEditLock (0);
	EXPECT_FALSE (methods.pasteTransfer (preparer, context, hundred, later, 0x800, 0));
}
