#include "model/tempo/mtempotrack.h"

#include "core/iptr.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mtrackactions.h"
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
