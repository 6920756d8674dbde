/*
 * Checks bar and beat conversion, editing, storage and bar offsets of the signature track against
 * values worked out by hand. Most tests build a track from a short table of signatures through an
 * editing accessor; when that accessor ends, the track publishes the list its conversions read, so
 * accessors are scoped or cleared before results are checked. The arithmetic rests on 1920 ticks
 * per whole note: a 4/4 bar is 1920 ticks, a 3/4 bar 1440. The storage tests build the expected
 * bytes or XML separately, so a mistake shared by storing and loading still shows.
 */
#include "model/tempo/msignaturetrack.h"

#include "core/cmrational.h"
#include "core/iptr.h"
#include "model/commands/mcommand.h"
#include "model/data/mstartblocks.h"
#include "model/data/mstoreoptions.h"
#include "model/modelarchive_testsupport.h"
#include "model/modeltestsupport.h"
#include "objects/cmarray.h"
#include "objects/cmiterator.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "transport/time/trackinterfaces.h"
#include "transport/time/tsimplesignaturetrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace modeltest;

namespace {

// A row of a test's signature table. Rows give bars, not ticks, so a signature's tick start
// follows from the lengths of the rows before it.
struct Signature
{
	int64 bar;
	int16 numerator;
	int16 denominator;
};

// Starts from the empty track, so the table has to supply the signature at bar 0 itself. The
// accessor is a local and ends as the function returns, which publishes the list before the caller
// converts anything.
IPtr<MSignatureTrackEvent> signatureTrackOf (std::initializer_list<Signature> signatures)
{
	auto track = IPtr<MSignatureTrackEvent>::adopt (new MSignatureTrackEvent);
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (track->getSignatureNode ()->newAccessor (MAccessor::kUnlocked));
	for (const Signature& s : signatures)
		EXPECT_TRUE (accessor->insert (new MTimeSignatureEvent (s.bar, s.numerator, s.denominator)));
	return track;
}

// The pointer is borrowed from the track's node, and is null when the child at the index is no
// signature event. A removal can leave it dangling, so the tests fetch it again by index.
MTimeSignatureEvent* eventAt (MSignatureTrackEvent& track, int32 index)
{
	return track.getSignatureNode ()->signatureAt (index);
}

} // namespace

TEST (MSignatureTrack, TicksToBarsAcrossChangesAndBeforeZero)
{
	auto fourFour = signatureTrackOf ({{0, 4, 4}});
	auto changing = signatureTrackOf ({{0, 4, 4}, {2, 3, 4}});
	// One position and the full bar record expected for it. The tick is a double because the
	// fraction of a position stays in it, while bar and signature limits are whole ticks.
	struct Case
	{
		MSignatureTrackEvent* track;
		double ticks;
		int64 bar;
		int32 beat;
		double tick;
		int64 barStart, barEnd, signatureStart, signatureEnd;
		int16 numerator;
	};
	// The last signature has no successor, so its end is the largest 64-bit value.
	const int64 none = INT64_MAX;
	// With 4/4 up to bar 2 and 3/4 after it, bar 2 starts at 2 * 1920 = 3840 and bar 3 at 3840 +
	// 1440 = 5280. Below zero the bar is rounded down, not toward zero: -1921 lies in bar -2,
	// which starts at -3840, and the 1919 ticks left make beat 3 (1440) and tick 479.
	const Case cases[] = {
	    {fourFour.get (), 0, 0, 0, 0, 0, 1920, 0, none, 4},
	    {fourFour.get (), 1919, 0, 3, 479, 0, 1920, 0, none, 4},
	    {fourFour.get (), 1920, 1, 0, 0, 1920, 3840, 0, none, 4},
	    {fourFour.get (), 2.5, 0, 0, 2.5, 0, 1920, 0, none, 4},
	    // A position on a change belongs to the new signature; bars end at changes.
	    {changing.get (), 3839, 1, 3, 479, 1920, 3840, 0, 3840, 4},
	    {changing.get (), 3840, 2, 0, 0, 3840, 5280, 3840, none, 3},
	    {changing.get (), 5280, 3, 0, 0, 5280, 6720, 3840, none, 3},
	    // Before tick 0 the first signature runs backwards.
	    {fourFour.get (), -1, -1, 3, 479, -1920, 0, 0, 0, 4},
	    {fourFour.get (), -1920, -1, 0, 0, -1920, 0, 0, 0, 4},
	    {fourFour.get (), -1921, -2, 3, 479, -3840, -1920, 0, 0, 4},
	    // A negative position with a fraction counts on from its floor.
	    {fourFour.get (), -0.5, -1, 3, 479.5, -1920, 0, 0, 0, 4},
	    {fourFour.get (), -1920.25, -2, 3, 479.75, -3840, -1920, 0, 0, 4},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.ticks);
		SignatureBarInfo info;
		ASSERT_TRUE (c.track->ticksToBar (info, c.ticks));
		EXPECT_EQ (info.bar, c.bar);
		EXPECT_EQ (info.beat, c.beat);
		EXPECT_EQ (info.tick, c.tick);
		EXPECT_EQ (info.barStart, c.barStart);
		EXPECT_EQ (info.barEnd, c.barEnd);
		EXPECT_EQ (info.signatureStart, c.signatureStart);
		EXPECT_EQ (info.signatureEnd, c.signatureEnd);
		EXPECT_EQ (info.numerator, c.numerator);
		EXPECT_EQ (info.denominator, 4);
	}

	// A hair below a whole tick counts as it, with a fraction a hair below 0.
	SignatureBarInfo info;
	// The position is taken as tick 480, which opens beat 1, and the missing 1e-8 comes back as a
	// negative tick. Callers therefore cannot assume the tick is at least 0.
	ASSERT_TRUE (fourFour->ticksToBar (info, 479.99999999));
	EXPECT_EQ (info.beat, 1);
	EXPECT_NEAR (info.tick, -1e-8, 1e-12);
	// Whole parts beyond 64 bits, infinities and NaN fail.
	for (double bad : {1e19, -1e19, (double)INFINITY, (double)NAN})
		EXPECT_FALSE (fourFour->ticksToBar (info, bad)) << bad;
	// Without signatures each conversion has its own fallback: ticksToBar fails, getBarAt gives 0,
	// roundToBar returns the position unchanged, and barToTicks gives 2^63. That last value is one
	// above the largest int64, so it must not be cast to one.
	auto empty = IPtr<MSignatureTrackEvent>::adopt (new MSignatureTrackEvent);
	EXPECT_FALSE (empty->ticksToBar (info, 0));
	EXPECT_EQ (empty->getBarAt (5000), 0);
	EXPECT_EQ (empty->barToTicks (1, 0, 0), 9223372036854775808.0);
	EXPECT_EQ (empty->roundToBar (100, 0, 0), 100);
	EXPECT_EQ (changing->getBarAt (5280), 3);

	// The 32-bit form narrows; positions whose bars do not fit fail.
	SignatureBarInfo32 narrow;
	// Bar 3 starts at 5280, so 1.5 ticks remain; narrowing affects the integer fields, and the
	// tick keeps its fraction.
	ASSERT_TRUE (changing->ticksToBar32 (narrow, 5281.5));
	EXPECT_EQ (narrow.bar, 3);
	EXPECT_EQ (narrow.barStart, 5280);
	EXPECT_EQ (narrow.tick, 1.5);
	EXPECT_FALSE (fourFour->ticksToBar32 (narrow, 2147483648. * 1920.)); // bar 2^31
	EXPECT_FALSE (fourFour->ticksToBar32 (narrow, -1921)); // bar end -1920
}

// The signature alone, as the transport reads it at every tick, is the one
// the bar record gives, and fails where that does.
TEST (MSignatureTrack, SignatureAtAndItsSpanAgreeWithTheBarRecord)
{
	// The changes fall at ticks 0, 3840 and 3840 + 3 * 1440 = 8160. The positions below lie on,
	// just before and between them, and outside the range that converts.
	auto changing = signatureTrackOf ({{0, 4, 4}, {2, 3, 4}, {5, 7, 8}});
	auto empty = IPtr<MSignatureTrackEvent>::adopt (new MSignatureTrackEvent);
	// 1920 / 4000 is 0 in integers, so this signature has no usable beat length. The loop asks for
	// agreement between the three reads, not for a particular answer.
	TSimpleSignatureTrack simple (6, 8), broken (3, 4000);
	ISignatureTrack* tracks[] = {changing.get (), empty.get (), &simple, &broken};
	for (ISignatureTrack* track : tracks)
		for (double ticks : {0., 1919.99999999, 3839., 3839.9999999, 3840., 5279.5, 9000., 1e12, 2147483647., -0.5,
		                     -5000., 1e19, -1e19, (double)INFINITY, (double)NAN})
		{
			SCOPED_TRACE (ticks);
			SignatureBarInfo info;
			const bool barred = track->ticksToBar (info, ticks);
			int16 numerator = 0, denominator = 0;
			// Compared with the answer of ticksToBar instead of a constant, so a position that
			// fails there has to fail here too.
			EXPECT_EQ (track->signatureAt (ticks, numerator, denominator), barred);
			if (barred)
			{
				EXPECT_EQ (numerator, info.numerator);
				EXPECT_EQ (denominator, info.denominator);
			}
			// The span answers the same, and so does signatureAt everywhere
			// strictly inside the stretch it tells.
			int16 spanNumerator = 0, spanDenominator = 0;
			double from = 0, to = 0;
			EXPECT_EQ (track->signatureSpan (ticks, spanNumerator, spanDenominator, from, to), barred);
			if (!barred)
				continue;
			EXPECT_EQ (spanNumerator, numerator);
			EXPECT_EQ (spanDenominator, denominator);
			// An empty stretch has no inside to probe; the signature itself has been compared
			// already.
			if (!(from < to))
				continue;
			// The stretch is open before the first signature and after the last. An infinite or
			// huge limit would swallow the 1e-6 steps and spoil the midpoint, so a limit a million
			// ticks from the position stands in for it.
			const double low = from < -1e15 ? ticks - 1e6 : from;
			const double high = std::isinf (to) ? ticks + 1e6 : to;
			// Probes just inside both limits and in the middle. The limits themselves are left
			// out, since a position on a change belongs to the next signature.
			for (double inside : {low + 1e-6, (low + high) / 2, high - 1e-6})
			{
				int16 n = 0, d = 0;
				EXPECT_TRUE (track->signatureAt (inside, n, d)) << inside;
				EXPECT_EQ (n, numerator) << inside;
				EXPECT_EQ (d, denominator) << inside;
			}
		}
	int16 numerator = 0, denominator = 0;
	// Agreement alone would also hold if the reads were wrong in the same way, so one value is
	// pinned: 9000 lies after 8160, where 7/8 starts.
	ASSERT_TRUE (changing->signatureAt (9000., numerator, denominator));
	EXPECT_EQ (numerator, 7);
	EXPECT_EQ (denominator, 8);
}

// An edit moves a track's edit count, and its spans follow the edit.
TEST (MSignatureTrack, EditsMoveTheCountAndTheSpans)
{
	auto changing = signatureTrackOf ({{0, 4, 4}, {2, 3, 4}, {5, 7, 8}});
	auto empty = IPtr<MSignatureTrackEvent>::adopt (new MSignatureTrackEvent);
	int16 n = 0, d = 0;
	double from = 0, to = 0;
	// Tick 5000 lies in the 3/4 stretch from 3840 to 8160. The end is compared with a tolerance
	// because a position a hair below a whole tick already counts as that tick, so the stretch
	// need not reach 8160 to the last digit.
	ASSERT_TRUE (changing->signatureSpan (5000., n, d, from, to));
	EXPECT_EQ (n, 3);
	EXPECT_EQ (from, 3840.) << "bar 2 starts after two bars of 4/4";
	EXPECT_NEAR (to, 3840. + 3 * 1440., 1e-5);

	// Reading the count twice shows that neither the count nor the span read before it publishes
	// anything, so a reader may compare counts to decide whether a kept span still holds.
	const uint32 count = changing->getEditCount ();
	EXPECT_EQ (changing->getEditCount (), count) << "reading moves nothing";
	{
		// The inner block ends the accessor, and its end publishes the new list. The count is
		// compared after that.
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (changing->getSignatureNode ()->newAccessor (MAccessor::kUnlocked));
		ASSERT_TRUE (accessor->insert (new MTimeSignatureEvent (7, 6, 8)));
	}
	// Tested for being different, not greater: the count is a mark of change, not a number of
	// edits.
	EXPECT_NE (changing->getEditCount (), count);
	// Bar 7: two bars of 4/4 (1920 ticks), three of 3/4 (1440) and two of
	// 7/8 (1680) on.
	ASSERT_TRUE (changing->signatureSpan (11520. + 10, n, d, from, to));
	EXPECT_EQ (n, 6);
	EXPECT_EQ (from, 11520.);
	EXPECT_NE (empty->getEditCount (), changing->getEditCount ()) << "each track counts on its own";
}

TEST (MSignatureTrack, BarLengthsBarsToTicksAndRounding)
{
	struct Lengths
	{
		int16 numerator, denominator;
		int32 beat, bar;
	};
	// 32-bit integers with the division first; lengths of 0 or below (only
	// damaged data) count 1920 and 480.
	for (Lengths l : {Lengths {7, 16, 120, 840}, Lengths {3, 64, 30, 90}, Lengths {6, 8, 240, 1440}, Lengths {5, 0, 480, 1920},
	                  Lengths {0, 4, 480, 1920}, Lengths {-3, 4, 480, 1920}, Lengths {4, 4096, 480, 1920}})
	{
		// 7/16 gives 1920 / 16 = 120 ticks a beat and 7 * 120 = 840 a bar. 4/4096 gives 1920 /
		// 4096 = 0, so both lengths fall back to 480 and 1920. For 5/0 the denominator has to be
		// caught before the division.
		int32 beat = 0, bar = 0;
		MSignatureList::lengthsOf (l.numerator, l.denominator, beat, bar);
		EXPECT_EQ (beat, l.beat) << l.numerator << "/" << l.denominator;
		EXPECT_EQ (bar, l.bar) << l.numerator << "/" << l.denominator;
	}
	// A damaged signature converts without dividing by zero.
	auto damaged = signatureTrackOf ({{0, 0, 4}, {1, 4, 8000}});
	SignatureBarInfo info;
	// 0/4 counts as a bar of 1920, so the second signature starts at 1920. 2500 - 1920 = 580 ticks
	// remain, which is one fallback beat of 480 and 100 ticks more.
	ASSERT_TRUE (damaged->ticksToBar (info, 2500));
	EXPECT_EQ (info.bar, 1);
	EXPECT_EQ (info.beat, 1);

	auto changing = signatureTrackOf ({{0, 4, 4}, {2, 3, 4}});
	// Bar 3 starts at 5280, and one beat of 480 makes 5760. In the next line beat 5 of bar 1 gives
	// 1920 + 5 * 480 = 4320, a place inside bar 2.
	EXPECT_EQ (changing->barToTicks (3, 1, 0), 5760.);
	EXPECT_EQ (changing->barToTicks (1, 5, 0), 4320.); // beats are not limited to the numerator
	EXPECT_EQ (changing->barToTicks (-1, 0, 0.5), -1919.5);
	EXPECT_EQ (changing->barToTicks32 (2, 0, 0), 3840.);

	auto fourFour = signatureTrackOf ({{0, 4, 4}});
	struct Round
	{
		int64 ticks;
		int32 mode, threshold;
		int64 expected;
	};
	// 960 is exactly half a bar and goes down, 961 goes up. In mode 2 the 100 ticks into the bar
	// must exceed the threshold: 50 sends them up to 1920, while 100 leaves them at 0.
	for (Round r : {Round {960, 0, 0, 0}, Round {961, 0, 0, 1920}, Round {100, 2, 50, 1920}, Round {100, 2, 100, 0},
	                Round {1900, 1, 0, 0}, Round {-5, 0, 0, 0}, Round {3840, 0, 0, 3840}})
		EXPECT_EQ (fourFour->roundToBar (r.ticks, r.mode, r.threshold), r.expected) << r.ticks << " " << r.mode;
	// On a signature change the position stays; the 3/4 bars round by their own length.
	EXPECT_EQ (changing->roundToBar (3840, 2, 0), 3840);
	// 4561 is 721 ticks into the 3/4 bar that starts at 3840. Half of that bar is 720, so the
	// position goes up to 5280; with a 4/4 bar it would have gone down.
	EXPECT_EQ (changing->roundToBar (3841 + 720, 0, 0), 5280);
	EXPECT_EQ (changing->roundToBar32 (4000, 1, 0), 3840);
}

TEST (MSignatureTrack, SignaturesAreSetAtTheirBarAndPublished)
{
	MTestRoot root;
	auto track = IPtr<MSignatureTrackEvent>::adopt (new MSignatureTrackEvent (4, 4));
	track->attachToRoot (&root);
	EXPECT_EQ (track->getSignatureNode ()->getDomain ().getType (), TTimeDomain::kBars);
	EXPECT_EQ (track->getSignatureNode ()->getDomain ().getSignatureTrack (), static_cast<ISignatureTrack*> (track.get ()));

	// Tick 4000 is inside bar 2 (3840 to 5760), so the signature starts at bar 2 and not at the
	// tick given.
	track->setSignatureAt (4000, 6, 8);
	ASSERT_EQ (track->getSignatureNode ()->countChildren (), 2);
	EXPECT_EQ (eventAt (*track, 1)->getBar (), 2);
	EXPECT_TRUE (eventAt (*track, 1)->canMove ());
	EXPECT_FALSE (eventAt (*track, 0)->canMove ());
	// The change is still undelivered, yet the conversion below already answers with 6/8.
	// Publication does not wait for delivery; the pending flag clears only once the root delivers.
	EXPECT_TRUE (track->hasPendingChanges ());
	SignatureBarInfo info;
	ASSERT_TRUE (track->ticksToBar (info, 3840 + 1440));
	EXPECT_EQ (info.bar, 3);
	EXPECT_EQ (info.numerator, 6);
	root.deliver (*UpdateHandler::instance ());
	EXPECT_FALSE (track->hasPendingChanges ());

	// Again at that bar: the event changes, none is added.
	track->setSignatureAt (4000, 5, 8);
	ASSERT_EQ (track->getSignatureNode ()->countChildren (), 2);
	EXPECT_EQ (eventAt (*track, 1)->getNumerator (), 5);
	// A 5/8 bar is 5 * 240 = 1200 ticks, so bar 3 starts at 5040.
	EXPECT_EQ (track->barToTicks (3, 0, 0), 3840. + 1200);
	root.deliver (*UpdateHandler::instance ());

	// Through the event's face: written at once.
	ISignatureObject* face = nullptr;
	// A successful query hands out a reference of its own, which the release below gives back.
	ASSERT_EQ (eventAt (*track, 1)->queryInterface (ISignatureObject::iid, reinterpret_cast<void**> (&face)), kResultOk);
	EXPECT_EQ (face->setSignature (nullptr, 7, 8, nullptr), 0);
	face->release ();
	EXPECT_EQ (track->barToTicks (3, 0, 0), 3840. + 1680);

	// A locked track takes nothing.
	track->setEditLock (4);
	track->setSignatureAt (0, 3, 4);
	EXPECT_EQ (eventAt (*track, 0)->getNumerator (), 4);
	track->setEditLock (0);

	// The governing event of a position.
	MTimeSignatureEvent* governing = nullptr;
	// The event comes back without a reference. Position -10 names the first event, because the
	// first signature also runs backwards from tick 0.
	ASSERT_TRUE (track->ticksToBar (info, 4000., governing));
	EXPECT_EQ (governing, eventAt (*track, 1));
	ASSERT_TRUE (track->ticksToBar (info, -10., governing));
	EXPECT_EQ (governing, eventAt (*track, 0));

	// Removing duplicates of one bar keeps the first.
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (track->getSignatureNode ()->newAccessor (MAccessor::kUnlocked));
	// Inserting does not refuse a bar already taken, so two events now share bar 2. The new one
	// lands behind the 7/8 event, which is why the 2/4 is the one removed.
	ASSERT_TRUE (accessor->insert (new MTimeSignatureEvent (2, 2, 4)));
	// Ends the editing accessor, and with it publishes the insertion, before the removal walks the
	// list with its own.
	accessor = nullptr;
	EXPECT_TRUE (removeDuplicateBars (track.get ()));
	EXPECT_FALSE (removeDuplicateBars (track.get ()));
	ASSERT_EQ (track->getSignatureNode ()->countChildren (), 2);
	EXPECT_EQ (eventAt (*track, 1)->getNumerator (), 7);
	// Through a macro: undone, the duplicate comes back.
	accessor = IPtr<MAccessor>::adopt (track->getSignatureNode ()->newAccessor (MAccessor::kUnlocked));
	ASSERT_TRUE (accessor->insert (new MTimeSignatureEvent (2, 2, 4)));
	accessor = nullptr;
	auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	// The removal is carried out at once and then appended, so the macro has to stand as done
	// already; its first perform is therefore an undo.
	macro->setState (GActionState::kDone);
	EXPECT_TRUE (removeDuplicateBars (track.get (), macro.get ()));
	EXPECT_EQ (macro->countCommands (), 1);
	ASSERT_EQ (track->getSignatureNode ()->countChildren (), 2);
	ASSERT_TRUE (macro->perform (GActionMode::kUndo));
	EXPECT_EQ (track->getSignatureNode ()->countChildren (), 3);
	ASSERT_TRUE (macro->perform (GActionMode::kRedo));
	EXPECT_EQ (track->getSignatureNode ()->countChildren (), 2);
	root.deliver (*UpdateHandler::instance ());
	track->attachToRoot (nullptr);
	EXPECT_EQ (track->getSignatureNode ()->getDomain ().getType (), TTimeDomain::kSeconds);
}

TEST (MSignatureTrack, EventIdentityAndTheLockRule)
{
	MTimeSignatureEvent event;
	EXPECT_EQ (event.getFlags () & (MTimeSignatureEvent::kNoOverlapRemoval | MEvent::kPositionLocked),
	           MTimeSignatureEvent::kNoOverlapRemoval | MEvent::kPositionLocked);
	// Both halves move away from zero, to 3 and to -3. Leaving bar 0 also clears the position lock
	// the constructor set, and setBar (0) below sets it again.
	event.setStart (2.5); // half away from zero
	EXPECT_EQ (event.getBar (), 3);
	EXPECT_EQ (event.getFlags () & MEvent::kPositionLocked, 0u);
	event.setStart (-2.5);
	EXPECT_EQ (event.getBar (), -3);
	event.setStart (1e300);
	EXPECT_EQ (event.getBar (), INT64_MAX);
	event.setBar (0);
	EXPECT_NE (event.getFlags () & MEvent::kPositionLocked, 0u);
	EXPECT_TRUE (event.isKind ("Signature"));
	EXPECT_TRUE (event.isGlobalTrackEvent ());
	EXPECT_EQ (event.getLength (), 0.);
	FMemoryStream stream;
	FNewArchive archive (&stream, true);
	EXPECT_FALSE (event.store (archive)); // only its track stores it

	// Made by their interface IDs, as the transport's default track.
	ISignatureTrack* made = createRegisteredTrack<ISignatureTrack> ();
	ASSERT_NE (made, nullptr);
	// The track made by interface ID already holds 4/4, as two bars of 1920 ticks show; an empty
	// one would answer 2^63.
	EXPECT_EQ (made->barToTicks (2, 0, 0), 3840.);
	ISignatureTrack* older = nullptr;
	// The older interface leads to the same pointer, but with a reference of its own, so both
	// pointers are released.
	EXPECT_EQ (made->queryInterface (ISignatureTrackObsolete::iid, reinterpret_cast<void**> (&older)), kResultOk);
	EXPECT_EQ (older, made);
	older->release ();
	made->release ();
	ISignatureObject* object = takeInterface<ISignatureObject> (ClassFactory::instance ()->createInstance (ISignatureObject::iid));
	ASSERT_NE (object, nullptr);
	EXPECT_EQ (object->getDenominator (), 4);
	object->release ();

	auto track = signatureTrackOf ({{0, 4, 4}});
	EXPECT_STREQ (String (track->getNodeName ()).text8 (), "Signature");
	EXPECT_FALSE (track->canSize ());
	auto foreign = IPtr<MListNode>::adopt (new MListNode);
	// The track publishes through its own node type, so even that type's list base class is
	// refused as content.
	EXPECT_FALSE (track->setChildNode (foreign.get ()));
}

TEST (MSignatureTrack, MeasuringBarsAndNoteValues)
{
	auto track = signatureTrackOf ({{0, 4, 4}, {2, 3, 4}});
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (track->getSignatureNode ()->newAccessor (MAccessor::kRead));
	MAccSignatureAccumulator walker (*accessor);
	CmRational length;
	// Two bars of 4/4 and one of 3/4 add up to 11/4 whole notes; the end bar 3 is not counted.
	ASSERT_TRUE (measureBars (walker, 0, 3, length));
	EXPECT_EQ (length.getNumerator (), 11);
	EXPECT_EQ (length.getDenominator (), 4);
	EXPECT_FALSE (measureBars (walker, 3, 3, length));
	// The walker has already moved on to the 3/4 event and is not restarted here, so the right sum
	// also depends on measureBars finding the first signature again.
	ASSERT_TRUE (measureBars (walker, 1, 5, length));
	EXPECT_EQ (length.getNumerator (), 13); // 4/4 + 3 x 3/4
	EXPECT_EQ (length.getDenominator (), 4);

	// Events outside a track, through a container's iterator.
	CmArray loose;
	// Set before the events are added: no track holds them, so the array has to free them.
	loose.ownership = CmContainer::kOwns;
	loose.add (new MTimeSignatureEvent (0, 6, 8));
	loose.add (new MTimeSignatureEvent (1, 2, 2));
	std::unique_ptr<CmIterator> iterator (loose.newIterator ());
	MIterSignatureAccumulator fromList (*iterator);
	ASSERT_TRUE (measureBars (fromList, 0, 2, length));
	EXPECT_EQ (length.getNumerator (), 7);
	EXPECT_EQ (length.getDenominator (), 4);

	SignatureBarInfo sixEight;
	sixEight.numerator = 6;
	sixEight.denominator = 8;
	// For 1440 + 480 ticks one bar is taken off, giving bar 11, and 480 ticks are one quarter.
	// Exactly 1440 stays in bar 10 as three quarters. The 7 ticks left of 1447 fit no note value,
	// so the count is 0 and the answer false, though the bar has moved on.
	struct Case
	{
		int32 ticks;
		int32 bar, count, noteValue;
		bool answer;
	};
	// A bar of 6/8 is 1440 ticks; exactly one bar stays a remainder.
	for (Case c : {Case {1440, 10, 3, 4, true}, Case {1440 + 480, 11, 1, 4, true}, Case {2880 + 120, 12, 1, 16, true},
	               Case {2880 + 30, 12, 1, 64, true}, Case {1440 + 7, 11, 0, 4, false}, Case {0, 10, 0, 4, false}})
	{
		BarsAndNoteValue result;
		result.startBar = 10;
		// Starting from -1 shows that both values are written even when the answer is false.
		int32 count = -1, noteValue = -1;
		EXPECT_EQ (barsAndNoteValue (result, sixEight, c.ticks, count, noteValue), c.answer) << c.ticks;
		EXPECT_EQ (result.bar, c.bar) << c.ticks;
		EXPECT_EQ (count, c.count) << c.ticks;
		EXPECT_EQ (noteValue, c.noteValue) << c.ticks;
		EXPECT_EQ (result.numerator, 6);
	}
}

namespace {

// An event record as the binary form lays it out; the four extra values are the three
// sub-numerators followed by the flags.
struct Stored
{
	int32 tick;
	int16 numerator, denominator;
	int16 extra[4];
};

// Builds the bytes of a stored track without the track's own store, in the layout of the given
// version. A count of 0 or more replaces the true number of events, which lets a test claim more
// records than follow.
Bytes storedTrack (int16 version, std::initializer_list<Stored> events, int32 count = -1)
{
	Records e;
	e.versions[&MSignatureTrackEvent::metaClass] = version;
	const int32 at = e.open (&MSignatureTrackEvent::metaClass);
	e.add (vdtest::be32 (count >= 0 ? count : (int64)events.size ()));
	for (const Stored& s : events)
	{
		e.add (vdtest::join ({vdtest::be32 (s.tick), vdtest::be16 (s.numerator), vdtest::be16 (s.denominator)}));
		if (version >= 1)
			for (int16 x : s.extra)
				e.add (vdtest::be16 (x));
	}
	// An empty set of integer-keyed attributes, which the form carries from version 2 on.
	if (version >= 2)
		e.add (vdtest::be32 (0));
	e.close (at);
	return e.bytes;
}

// Null when loading fails, which the tests for damaged streams rely on.
IPtr<MSignatureTrackEvent> loaded (const Bytes& bytes)
{
	return loadBigEndian<MSignatureTrackEvent> (std::vector<uint8> (bytes.begin (), bytes.end ()));
}

} // namespace

TEST (MSignatureTrack, BinaryFormByteForByteAndOlderVersions)
{
	auto track = signatureTrackOf ({{0, 4, 4}, {2, 3, 4}, {5, 7, 8}});
	eventAt (*track, 1)->setExtraFields ({{1, 2, 3}, 9});
	const std::vector<uint8> stored = storeBigEndian (track.get ());
	// The stored ticks are signature starts summed from the first: bar 2 at 3840, bar 5 at 3840 +
	// 3 * 1440 = 8160.
	const Bytes expected = storedTrack (2, {{0, 4, 4, {}}, {3840, 3, 4, {1, 2, 3, 9}}, {3840 + 3 * 1440, 7, 8, {}}});
	EXPECT_EQ (Bytes (stored.begin (), stored.end ()), expected);
	IPtr<MSignatureTrackEvent> back = loaded (expected);
	ASSERT_TRUE (back);
	EXPECT_EQ (storeBigEndian (back.get ()), stored);
	EXPECT_EQ (eventAt (*back, 2)->getBar (), 5);
	EXPECT_EQ (eventAt (*back, 1)->getExtraFields (), (MTimeSignatureEvent::Extra {{1, 2, 3}, 9}));

	// Version 0 has no extra fields; a tick that is no whole number of bars
	// after the previous truncates to the bar before.
	IPtr<MSignatureTrackEvent> old = loaded (storedTrack (0, {{0, 4, 4, {}}, {4000, 3, 4, {}}}));
	// 4000 / 1920 is 2.08, so the second event loads at bar 2. The first is locked although
	// version 0 stores no lock.
	ASSERT_TRUE (old);
	EXPECT_EQ (eventAt (*old, 1)->getBar (), 2);
	EXPECT_NE (eventAt (*old, 0)->getFlags () & MEvent::kPositionLocked, 0u);
	// No events: 4/4 at bar 0.
	IPtr<MSignatureTrackEvent> none = loaded (storedTrack (2, {}));
	ASSERT_TRUE (none);
	ASSERT_EQ (none->getSignatureNode ()->countChildren (), 1);
	EXPECT_EQ (eventAt (*none, 0)->getNumerator (), 4);
	// A count beyond the stream fails before anything is made; a cut record fails.
	EXPECT_FALSE (loaded (storedTrack (2, {{0, 4, 4, {}}}, 100000)));
	const Bytes whole = storedTrack (1, {{0, 4, 4, {}}});
	EXPECT_FALSE (loaded (Bytes (whole.begin (), whole.end () - 3)));
}

TEST (MSignatureTrack, AttributeFormPinnedAndOlderPositions)
{
	auto track = signatureTrackOf ({{0, 4, 4}, {2, 3, 4}});
	// Only the second sub-numerator is set, so the XML below has SubNumerator2 and none of the
	// extra fields that are 0.
	eventAt (*track, 1)->setExtraFields ({{0, 2, 0}, 0});
	FAttributes set;
	ASSERT_TRUE (track->storeAttributes (set));
	const std::string xml = xmlOf (set);
	EXPECT_EQ (withoutIds (xml), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r"
	                             "<T>\r"
	                             "   <list name=\"SignatureEvent\" type=\"obj\">\r"
	                             "      <obj class=\"MTimeSignatureEvent\" ID=\"#\">\r"
	                             "         <int name=\"Bar\" value=\"0\"/>\r"
	                             "         <int name=\"Numerator\" value=\"4\"/>\r"
	                             "         <int name=\"Denominator\" value=\"4\"/>\r"
	                             "         <int name=\"Position\" value=\"0\"/>\r"
	                             "      </obj>\r"
	                             "      <obj class=\"MTimeSignatureEvent\" ID=\"#\">\r"
	                             "         <int name=\"Bar\" value=\"2\"/>\r"
	                             "         <int name=\"Numerator\" value=\"3\"/>\r"
	                             "         <int name=\"Denominator\" value=\"4\"/>\r"
	                             "         <int name=\"SubNumerator2\" value=\"2\"/>\r"
	                             "         <int name=\"Position\" value=\"3840\"/>\r"
	                             "      </obj>\r"
	                             "   </list>\r"
	                             "</T>\r");
	// Written, the events carry no position any more.
	EXPECT_FALSE (eventAt (*track, 1)->hasAttribute (MTimeSignatureEvent::kPositionKey));

	// Starts with a 5/4 signature so that loading has something to replace; were it kept, the
	// count below would be 3.
	auto back = IPtr<MSignatureTrackEvent>::adopt (new MSignatureTrackEvent (5, 4));
	auto read = xmlBack (xml);
	ASSERT_TRUE (read);
	ASSERT_TRUE (back->loadAttributes (*read));
	ASSERT_EQ (back->getSignatureNode ()->countChildren (), 2);
	EXPECT_EQ (eventAt (*back, 1)->getBar (), 2);
	EXPECT_EQ (eventAt (*back, 1)->getExtraFields ().subNumerator[1], 2);
	EXPECT_FALSE (eventAt (*back, 1)->hasAttribute (MTimeSignatureEvent::kPositionKey));

	{
		// The option holds until the block ends, so the storing inside it writes the first event
		// alone.
		MStoreOptionsScope firstOnly (MStoreOptions::kFirstGlobalEventOnly);
		FAttributes preset;
		ASSERT_TRUE (track->storeAttributes (preset));
		EXPECT_EQ (preset.countList ("SignatureEvent"), 1);
	}

	// Events holding only "Position" load by tick positions (whole bars
	// toward zero); a first event with "Bar" 3 keeps it and is locked.
	auto positions = IPtr<FAttributes>::adopt (new FAttributes);
	// Holds a reference to each event for the rest of the test, so they stay alive whatever the
	// attribute set does with them.
	std::vector<IPtr<MTimeSignatureEvent>> made;
	for (auto [position, numerator] : {std::pair {0, 4}, std::pair {4000, 3}, std::pair {4000 + 1440, 2}})
	{
		FAttributes one;
		one.setInt ("Position", position);
		one.setInt ("Numerator", numerator);
		auto event = IPtr<MTimeSignatureEvent>::adopt (new MTimeSignatureEvent);
		// Without a "Bar" the event stays at bar 0 and keeps its tick position for the track to
		// resolve. The missing "Denominator" leaves the 4 of a new event.
		event->loadAttributes (one);
		positions->appendObject ("SignatureEvent", event.get (), false);
		made.push_back (event);
	}
	auto byPosition = IPtr<MSignatureTrackEvent>::adopt (new MSignatureTrackEvent);
	ASSERT_TRUE (byPosition->loadAttributes (*positions));
	ASSERT_EQ (byPosition->getSignatureNode ()->countChildren (), 3);
	EXPECT_EQ (eventAt (*byPosition, 1)->getBar (), 2);
	EXPECT_EQ (eventAt (*byPosition, 2)->getBar (), 3); // 1440 ticks of 3/4: one bar

	FAttributes barThree;
	barThree.setInt ("Bar", 3);
	auto first = IPtr<MTimeSignatureEvent>::adopt (new MTimeSignatureEvent);
	first->loadAttributes (barThree);
	auto offZero = IPtr<FAttributes>::adopt (new FAttributes);
	offZero->appendObject ("SignatureEvent", first.get (), false);
	auto kept = IPtr<MSignatureTrackEvent>::adopt (new MSignatureTrackEvent);
	ASSERT_TRUE (kept->loadAttributes (*offZero));
	EXPECT_EQ (eventAt (*kept, 0)->getBar (), 3);
	EXPECT_NE (eventAt (*kept, 0)->getFlags () & MEvent::kPositionLocked, 0u);
	// Signature starts are summed from the first event, which therefore lies at tick 0 whatever
	// its bar is.
	EXPECT_EQ (kept->getBarAt (0), 3); // tick 0 lies in the first signature's bar

	// Nothing read: 4/4.
	FAttributes bare;
	auto fromBare = IPtr<MSignatureTrackEvent>::adopt (new MSignatureTrackEvent);
	ASSERT_TRUE (fromBare->loadAttributes (bare));
	EXPECT_EQ (fromBare->getSignatureNode ()->countChildren (), 1);
}

// A signature's bar stored less its block's whole bars of offset comes back
// exactly, however far out: a bar beyond the blocks' reach (2^52) makes the
// node give its blocks up first, and one linked from far out keeps the node
// out of blocks.
TEST (MSignatureTrack, BarsComeBackExactlyInAndOutOfBlocks)
{
	// The constructor supplies child 0 at bar 0 and the loop adds the rest, so child i sits at bar
	// 2 * i. The checks below count on that.
	auto track = IPtr<MSignatureTrackEvent>::adopt (new MSignatureTrackEvent (4, 4));
	MSignatureTrackNode* node = track->getSignatureNode ();
	{
		IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kWrite));
		for (int32 i = 1; i < 200; i++)
			writer->insert (new MTimeSignatureEvent (2 * i, 3, 4));
	}
	// The rest of the test needs the list to be long enough to be kept in blocks.
	ASSERT_TRUE (node->getStartBlocks ());
	MStartBlock* later = node->signatureAt (150)->getStartBlock ();
	ASSERT_TRUE (later);
	// Written straight into the block, this moves every event in it without touching their stored
	// bars: child 150 keeps 300 and reads 307. Setting it to 301 below must store 294 to read back
	// right.
	later->offset = 7.; // as a shift by blocks leaves it
	EXPECT_EQ (node->signatureAt (150)->getBar (), 307);
	node->signatureAt (150)->setBar (301);
	EXPECT_EQ (node->signatureAt (150)->getBar (), 301);
	// 2^60 + 1 needs more digits than a double has, so a bar that passed through one would come
	// back without the 1. It is also far beyond the 2^52 that blocks accept.
	const int64 far = (int64 (1) << 60) + 1;
	node->signatureAt (151)->setBar (far);
	EXPECT_EQ (node->signatureAt (151)->getBar (), far);
	EXPECT_EQ (node->signatureAt (151)->getStartBlock (), nullptr) << "the blocks given up";
	EXPECT_EQ (node->signatureAt (150)->getBar (), 301);
	// Child 152 was stored as 304 under the offset 7. When the blocks go, the offset has to be
	// added into the stored bars, or it would fall back to 304.
	EXPECT_EQ (node->signatureAt (152)->getBar (), 311) << "the offset made whole";

	auto linked = IPtr<MSignatureTrackEvent>::adopt (new MSignatureTrackEvent (4, 4));
	{
		IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (linked->getSignatureNode ()->newAccessor (MAccessor::kWrite));
		writer->insert (new MTimeSignatureEvent (4, 3, 4));
		writer->insert (new MTimeSignatureEvent (far, 5, 4));
	}
	EXPECT_EQ (linked->getSignatureNode ()->getStartBlocks (), nullptr);
	EXPECT_EQ (linked->getSignatureNode ()->signatureAt (2)->getBar (), far);
}
