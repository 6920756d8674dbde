#include "model/tempo/msignaturetrack.h"

#include "core/iptr.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mtrackactions.h"
#include "model/context/mcontext.h"
#include "model/data/mtransfermatrix.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/mtempotrack.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using Signatures = std::vector<std::tuple<int64, int16, int16>>; // bar, numerator, denominator

/** An activated project at 120 bpm: a 4/4 bar lasts 2 s, a 3/4 bar 1.5 s. */
struct SignatureEdits : ::testing::Test
{
	uitest::HeadlessScope scope;
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	MSignatureTrackEvent* track = nullptr;
	MTempoTrackEvent* tempo = nullptr;

	SignatureEdits ()
	{
		root->activate ();
		track = FCast<MSignatureTrackEvent> (root->getSignatureTrack ());
		tempo = FCast<MTempoTrackEvent> (root->getTempoTrack ());
	}
	~SignatureEdits () override { root->deactivate (); }

	/** The track holds 4/4 at bar 0 and these (written without a step). */
	void fill (const Signatures& later)
	{
		IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (track->getChildNode ()->newAccessor (MAccessor::kWrite));
		for (auto [bar, n, d] : later)
			writer->insert (new MTimeSignatureEvent (bar, n, d));
		writer = nullptr;
		root->applyPendingUpdates ();
	}
	Signatures signatures ()
	{
		Signatures out;
		MSignatureTrackNode* node = track->getSignatureNode ();
		for (int32 i = 0; i < node->countChildren (); i++)
			out.emplace_back (node->signatureAt (i)->getBar (), node->signatureAt (i)->getNumerator (),
			                  node->signatureAt (i)->getDenominator ());
		return out;
	}
	double secondsOfBar (int64 bar) { return tempo->ticksToSeconds (track->barToTicks (bar, 0, 0.)); }
	std::string lastTitle ()
	{
		GActionProcessor* history = root->getActionProcessor ();
		return history->getUndoAction () ? history->getUndoAction ()->getTitle ().text8 () : "";
	}
	/** Time inserted (length > 0) or deleted (< 0) over every track, one step. */
	bool timeEdit (double start, double length)
	{
		MCommandPreparer preparer (root.get ());
		bool refused = false;
		if (length > 0)
		{
			MInsertTimeAction action (preparer, start, length, false, true);
			root->traverse (action, true, true);
			refused = action.wasRefused ();
		}
		else
		{
			MDeleteTimeAction action (preparer, start, -length, false, true);
			root->traverse (action, true, true);
			refused = action.wasRefused ();
		}
		if (refused || preparer.isEmpty ())
			return false;
		const bool done = preparer.commit (u"Edit");
		root->applyPendingUpdates ();
		return done;
	}
};

} // namespace

TEST_F (SignatureEdits, InsertedAndDeletedTimeMovesSignaturesByWholeBars)
{
	const Signatures threeAtFour {{0, 4, 4}, {4, 3, 4}};
	const struct
	{
		const char* name;
		Signatures start;
		double editStartTicks, editEndTicks;
		bool insert;
		Signatures expected;
	} cases[] = {
	    // Ticks 1000 to 5000 lie in bars 0 and 2: two bar lines crossed.
	    {"insert across bars", {{4, 3, 4}}, 1000, 5000, true, {{0, 4, 4}, {6, 3, 4}}},
	    {"insert within a bar moves nothing", {{4, 3, 4}}, 1000, 1500, true, threeAtFour},
	    // Bars 2 to 4 of 4/4, 3/4 at 3, 5/4 at 6: the 3/4 goes, the 5/4 moves
	    // to 4, and the 3/4 that held at bar 4 holds from the cut.
	    {"delete two bars", {{3, 3, 4}, {6, 5, 4}}, 2 * 1920, 3 * 1920 + 1440, false, {{0, 4, 4}, {2, 3, 4}, {4, 5, 4}}},
	    {"delete up to a change", {{3, 3, 4}}, 2 * 1920, 3 * 1920, false, {{0, 4, 4}, {2, 3, 4}}},
	};
	for (const auto& c : cases)
	{
		SignatureEdits* self = this;
		{
			// A fresh track for every case: everything after bar 0 goes first.
			IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (track->getChildNode ()->newAccessor (MAccessor::kWrite));
			while (track->getSignatureNode ()->countChildren () > 1)
			{
				MEvent* last = track->getSignatureNode ()->signatureAt (track->getSignatureNode ()->countChildren () - 1);
				writer->remove (last);
				last->release ();
			}
		}
		self->fill (c.start);
		const double from = tempo->ticksToSeconds (c.editStartTicks);
		const double to = tempo->ticksToSeconds (c.editEndTicks);
		EXPECT_TRUE (timeEdit (from, c.insert ? to - from : from - to) || c.expected == signatures ()) << c.name;
		EXPECT_EQ (signatures (), c.expected) << c.name;
	}
}

TEST_F (SignatureEdits, BarOperationsChangeEveryTrackInOneStep)
{
	const Signatures start {{0, 4, 4}, {20, 6, 8}};
	const struct
	{
		const char* name;
		Signatures later; // beside 4/4 at bar 0
		int32 operation;
		int16 n, d;
		Signatures expected;
		const char* title;
	} cases[] = {
	    {"insert 3/4", {{20, 6, 8}}, BarOperation::kInsert, 3, 4, {{0, 4, 4}, {4, 3, 4}, {6, 4, 4}, {22, 6, 8}}, "Insert Bars"},
	    {"delete", {{20, 6, 8}}, BarOperation::kDelete, 4, 4, {{0, 4, 4}, {18, 6, 8}}, "Delete Bars"},
	    {"replace by 3/4", {{20, 6, 8}}, BarOperation::kReplace, 3, 4, {{0, 4, 4}, {4, 3, 4}, {6, 4, 4}, {20, 6, 8}},
	     "Replace Bars"},
	    // A track holding only its first signature changes as any other.
	    {"insert on a 4/4 track", {}, BarOperation::kInsert, 3, 4, {{0, 4, 4}, {4, 3, 4}, {6, 4, 4}}, "Insert Bars"},
	    {"reinterpret 4/4 as 3/4", {}, BarOperation::kReinterpret, 3, 4, {{0, 4, 4}, {4, 3, 4}, {6, 4, 4}},
	     "Reinterpret Bars"},
	    // The signature that held at the end (2/4), not the one of the start,
	    // resumes after the bars.
	    {"reinterpret across a change", {{5, 2, 4}}, BarOperation::kReinterpret, 3, 4, {{0, 4, 4}, {4, 3, 4}, {6, 2, 4}},
	     "Reinterpret Bars"},
	};
	for (const auto& c : cases)
	{
		{
			IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (track->getChildNode ()->newAccessor (MAccessor::kWrite));
			while (track->getSignatureNode ()->countChildren () > 1)
			{
				MEvent* last = track->getSignatureNode ()->signatureAt (track->getSignatureNode ()->countChildren () - 1);
				writer->remove (last);
				last->release ();
			}
		}
		fill (c.later);
		const Signatures before = signatures ();
		const double barSixSeconds = secondsOfBar (6);
		// A marker at 10 s (inside bar 5): the other tracks take the time.
		auto* markers = FCast<MMarkerTrackEvent> (root->getMarkerTrack ());
		ASSERT_TRUE (markers && markers->getChildNode ());
		auto* marker = new MMarkerEvent (10., u"", 1);
		ASSERT_TRUE (markers->getChildNode ()->insertChild (marker));
		ASSERT_TRUE (performBarOperation (*root, 4, 2, c.operation, c.n, c.d)) << c.name;
		root->applyPendingUpdates ();
		EXPECT_EQ (signatures (), c.expected) << c.name;
		EXPECT_EQ (lastTitle (), c.title) << c.name;
		const double expectedMarker = c.operation == BarOperation::kInsert   ? 13.
		                              : c.operation == BarOperation::kDelete ? 10.
		                                                                     : 10.;
		// Replace: the time changes at the end of the bars (11 s), after the
		// marker. Delete: the marker lay inside the deleted bars and went.
		EXPECT_EQ (markers->countMarkers (), c.operation == BarOperation::kDelete ? 0 : 1) << c.name;
		if (c.operation != BarOperation::kDelete && markers->countMarkers () == 1)
		{
			EXPECT_NEAR (markers->markerAt (0)->getStart (), expectedMarker, 1e-9) << c.name;
		}
		if (c.operation == BarOperation::kReinterpret)
		{
			EXPECT_NEAR (secondsOfBar (6), barSixSeconds, 1e-6) << "the bars keep their length in seconds";
		}
		ASSERT_TRUE (root->getActionProcessor ()->undo ()) << c.name;
		root->applyPendingUpdates ();
		EXPECT_EQ (signatures (), before) << c.name << ": one undo step";
		ASSERT_EQ (markers->countMarkers (), 1);
		EXPECT_NEAR (markers->markerAt (0)->getStart (), 10., 1e-9);
		markers->getChildNode ()->removeChild (marker);
		marker->release ();
	}
	EXPECT_FALSE (performBarOperation (*root, 4, 2, 7, 3, 4)) << "no such operation";
	EXPECT_FALSE (performBarOperation (*root, 4, 0, BarOperation::kInsert, 3, 4)) << "no bars";
	(void)start;
}

// A copy of bars opens with the signature that holds at its first bar; a
// paste overwrites whole bars (a filler bar takes up a shorter leftover so
// that the bars after it keep their place) or inserts the bars, the old
// signature resuming after them; each paste is one step undone whole.
TEST_F (SignatureEdits, CopiedBarsPasteOverOrBetweenTheBarsAndTheOldSignatureResumes)
{
	fill ({{3, 6, 8}});
	MContext top (root.get ());
	MContext context (&top, track);
	MEditMethods& methods = MSignatureTrackEditMethods::instance ();
	auto copied = IPtr<MTransferTrack>::adopt (
	    methods.copyRange (context, 0, 0, secondsOfBar (2), secondsOfBar (5) - secondsOfBar (2)));
	ASSERT_TRUE (copied);
	Signatures inCopy;
	for (int32 i = 0; i < copied->countEvents (); i++)
	{
		auto* s = FCast<MTimeSignatureEvent> (copied->getEvent (i));
		inCopy.emplace_back (s->getBar (), s->getNumerator (), s->getDenominator ());
	}
	EXPECT_EQ (inCopy, (Signatures{{0, 4, 4}, {1, 6, 8}}));
	EXPECT_TRUE (FCast<MTimeSignatureEvent> (copied->getEvent (0))->getFlags () & MEvent::kPositionLocked);

	// Two bars of 3/4.
	MTransferTrack threes (context, 0, false);
	threes.addEvent (new MTimeSignatureEvent (0, 3, 4));
	struct Case
	{
		const char* what;
		Signatures track;
		int32 flags;
		Signatures after;
	} cases[] = {
	    {"overwrite with a filler", {}, 0, {{0, 4, 4}, {4, 3, 4}, {6, 2, 4}, {7, 4, 4}}},
	    {"insert", {{6, 5, 4}}, 1, {{0, 4, 4}, {4, 3, 4}, {6, 4, 4}, {8, 5, 4}}},
	};
	for (const Case& c : cases)
	{
		MSignatureTrackNode* node = track->getSignatureNode ();
		{
			// Back to 4/4 alone; the list's reference goes with each removed one.
			IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kWrite));
			while (node->countChildren () > 1)
			{
				MTimeSignatureEvent* gone = node->signatureAt (node->countChildren () - 1);
				if (writer->remove (gone))
					gone->release ();
			}
		}
		fill (c.track);
		const Signatures before = signatures ();
		MTransferSpans spans;
		spans.secondStart = secondsOfBar (4);
		spans.barLength = 2.;
		MCommandPreparer preparer (root.get ());
		ASSERT_TRUE (methods.pasteTransfer (preparer, context, threes, spans, c.flags, 0)) << c.what;
		ASSERT_TRUE (preparer.commit (u"Paste")) << c.what;
		root->applyPendingUpdates ();
		EXPECT_EQ (signatures (), c.after) << c.what;
		ASSERT_TRUE (root->getActionProcessor ()->undo ()) << c.what;
		root->applyPendingUpdates ();
		EXPECT_EQ (signatures (), before) << c.what << ": undone";
	}
	// The same bars over themselves: nothing to do.
	MTransferTrack fours (context, 0, false);
	fours.addEvent (new MTimeSignatureEvent (0, 4, 4));
	MTransferSpans spans;
	spans.secondStart = secondsOfBar (1);
	spans.barLength = 1.;
	MCommandPreparer preparer (root.get ());
	EXPECT_TRUE (methods.pasteTransfer (preparer, context, fours, spans, 0, 0));
	EXPECT_TRUE (preparer.isEmpty ());
	EXPECT_FALSE (methods.pasteTransfer (preparer, context, fours, spans, 0x800, 0));
}

// Reinterpreting bars keeps events that count in ticks at their seconds:
// inside the bars they keep their place within them, after them they move
// by the ticks the bars lost; before them nothing moves; undo puts back
// every tick.
TEST_F (SignatureEdits, ReinterpretedBarsKeepMusicalEventsAtTheirSeconds)
{
	auto* markers = FCast<MMarkerTrackEvent> (root->getMarkerTrack ());
	ASSERT_TRUE (markers && markers->getChildNode ());
	markers->getChildNode ()->setDomain (
	    TTimeDomain (root->getTempoTrackInterface (), root->getSignatureTrackInterface ()));
	std::vector<MMarkerEvent*> placed;
	for (double ticks : {1920. * 1, 1920. * 4 + 480., 1920. * 7, 1920. * 9 + 960.})
	{
		placed.push_back (new MMarkerEvent (ticks, u"", int32 (placed.size ()) + 1));
		markers->getChildNode ()->insertChild (placed.back ());
	}
	root->applyPendingUpdates ();
	MContext top (root.get ());
	MContext context (&top, markers);
	std::vector<double> seconds, ticks;
	for (MMarkerEvent* marker : placed)
	{
		seconds.push_back (context.getGlobalStart (marker));
		ticks.push_back (marker->getStart ());
	}
	ASSERT_TRUE (performBarOperation (*root, 4, 2, BarOperation::kReinterpret, 3, 4));
	root->applyPendingUpdates ();
	for (size_t i = 0; i < placed.size (); i++)
		EXPECT_NEAR (context.getGlobalStart (placed[i]), seconds[i], 1e-6) << "marker " << i;
	EXPECT_DOUBLE_EQ (placed[0]->getStart (), ticks[0]) << "before the bars";
	EXPECT_DOUBLE_EQ (placed[1]->getStart (), 7680. + 480. * 0.75) << "as far into the bars, scaled";
	EXPECT_DOUBLE_EQ (placed[2]->getStart (), ticks[2] - 960.) << "after: two bars a quarter shorter";
	ASSERT_TRUE (root->getActionProcessor ()->undo ());
	root->applyPendingUpdates ();
	for (size_t i = 0; i < placed.size (); i++)
		EXPECT_DOUBLE_EQ (placed[i]->getStart (), ticks[i]) << "marker " << i << " undone";
}

// A cycle marker that counts in ticks keeps both ends at their seconds:
// one reaching into, out of or over reinterpreted bars grows or shrinks
// with them, whole; undo gives back its start and length.
TEST_F (SignatureEdits, ReinterpretedBarsResizeCycleMarkersReachingIntoThem)
{
	auto* markers = FCast<MMarkerTrackEvent> (root->getMarkerTrack ());
	ASSERT_TRUE (markers && markers->getChildNode ());
	markers->getChildNode ()->setDomain (
	    TTimeDomain (root->getTempoTrackInterface (), root->getSignatureTrackInterface ()));
	// Bars 4 and 5 (ticks 7680 to 11520) become 3/4: 960 ticks shorter, a
	// quarter of every tick inside them.
	const struct
	{
		const char* name;
		double start, end;
		double expectedStart, expectedEnd;
	} cases[] = {
	    {"before the bars", 0., 1920., 0., 1920.},
	    {"into the bars", 1920., 9600., 1920., 7680. + 1920. * 0.75},
	    {"out of the bars", 8640., 13440., 7680. + 960. * 0.75, 12480.},
	    {"over the bars", 1920., 15360., 1920., 14400.},
	};
	std::vector<MMarkerEvent*> placed;
	for (const auto& c : cases)
	{
		placed.push_back (new MRangeMarkerEvent (c.start, c.end - c.start, u"", int32 (placed.size ()) + 1));
		markers->getChildNode ()->insertChild (placed.back ());
	}
	root->applyPendingUpdates ();
	MContext top (root.get ());
	MContext context (&top, markers);
	std::vector<std::pair<double, double>> seconds;
	for (MMarkerEvent* marker : placed)
		seconds.emplace_back (context.getGlobalStart (marker), context.getGlobalEnd (marker));
	ASSERT_TRUE (performBarOperation (*root, 4, 2, BarOperation::kReinterpret, 3, 4));
	root->applyPendingUpdates ();
	for (size_t i = 0; i < placed.size (); i++)
	{
		EXPECT_DOUBLE_EQ (placed[i]->getStart (), cases[i].expectedStart) << cases[i].name;
		EXPECT_DOUBLE_EQ (placed[i]->getStart () + placed[i]->getLength (), cases[i].expectedEnd) << cases[i].name;
		EXPECT_NEAR (context.getGlobalStart (placed[i]), seconds[i].first, 1e-6) << cases[i].name;
		EXPECT_NEAR (context.getGlobalEnd (placed[i]), seconds[i].second, 1e-6) << cases[i].name;
	}
	EXPECT_EQ (lastTitle (), "Reinterpret Bars");
	ASSERT_TRUE (root->getActionProcessor ()->undo ());
	root->applyPendingUpdates ();
	for (size_t i = 0; i < placed.size (); i++)
	{
		EXPECT_DOUBLE_EQ (placed[i]->getStart (), cases[i].start) << cases[i].name << " undone";
		EXPECT_DOUBLE_EQ (placed[i]->getLength (), cases[i].end - cases[i].start) << cases[i].name << " undone";
	}
}
