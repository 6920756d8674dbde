// Bar snapping of the time edit controller and the filtered history of an
// editor of parts.
#include "editors/timeedit/ptimeedit.h"

#include "editors/timeedit/ptimescale.h"
#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommandmanager.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcontext.h"
#include "transport/time/imusicaltracks.h"

#include <gtest/gtest.h>

namespace {

// 4/4 at 120 bpm: a bar is 1920 ticks, two seconds.
struct BarEditor
{
	commandtest::Project p;
	IPtr<MTimeEditController> edit = adoptPtr (new MTimeEditController (p.root.get ()));
	TTimeDomain ticks;
	BarEditor ()
	{
		p.root->getSignatureTrackInterface ()->setSignatureAt (0, 4, 4);
		p.root->applyPendingUpdates ();
		ticks = TTimeDomain (p.root->getTempoTrackInterface (), p.root->getSignatureTrackInterface ());
		PTimeScale* scale = edit->getTimeScale ();
		scale->setTracks (p.root->getTempoTrackInterface (), p.root->getSignatureTrackInterface ());
		scale->setMusicalZoomDomain ();
	}
};

} // namespace

TEST (TimeEditBars, RangesSnapToBarLinesByMode)
{
	BarEditor e;
	struct Case
	{
		int32 mode;
		bool minimum;
		double from, to;
		double anchor; // < 0: none
		double wantFrom, wantTo;
	};
	const Case cases[] = {
	    {0, false, 2000, 4000, -1, 1920, 5760},  // cover
	    {0, false, 1920, 3840, -1, 1920, 3840},  // an end on a bar line stays
	    {1, false, 2000, 2100, -1, 1920, 3840},  // inside one bar: that bar
	    {1, false, 2000, 4000, -1, 1920, 3840},  // two bars: the one with the position (0: neither, the first)
	    {1, false, 2000, 8000, -1, 3840, 7680},  // the inner bars
	    {2, false, 2000, 3700, -1, 1920, 3840},  // the nearest lines
	    {2, false, 3000, 3100, -1, 3840, 5760},  // at least one bar
	    {0, true, 1920, 2880, -1, 1440, 3360},   // widened to one bar, centred
	    {0, true, 1920, 2880, 2880, 960, 2880},  // the anchor keeps its place
	    {0, true, 1920, 5760, -1, 1920, 5760},   // a bar or more is left
	};
	for (const Case& c : cases)
	{
		TTime from (e.ticks, c.from), to (e.ticks, c.to);
		TTime anchor (e.ticks, c.anchor);
		ASSERT_TRUE (e.edit->snapRangeToBars (from, to, c.mode, c.anchor >= 0 ? &anchor : nullptr, c.minimum));
		EXPECT_DOUBLE_EQ (from.getValue (), c.wantFrom) << "mode " << c.mode << " from " << c.from;
		EXPECT_DOUBLE_EQ (to.getValue (), c.wantTo) << "mode " << c.mode << " from " << c.from;
	}
	// Callers in seconds get seconds back.
	TTime from (secondsDomain, 2.5), to (secondsDomain, 3.);
	ASSERT_TRUE (e.edit->snapRangeToBars (from, to, 0, nullptr, false));
	EXPECT_DOUBLE_EQ (from.getValue (), 2.);
	EXPECT_DOUBLE_EQ (to.getValue (), 4.);
	// A linear scale leaves the range alone.
	e.edit->getTimeScale ()->setTimeZoomDomain ();
	EXPECT_FALSE (e.edit->snapRangeToBars (from, to, 0, nullptr, false));
	EXPECT_DOUBLE_EQ (from.getValue (), 2.);
}

TEST (TimeEditBars, TheScrollPositionSnapsToTheBarLines)
{
	BarEditor e;
	PTimeScale* scale = e.edit->getTimeScale ();
	int32 barOne = 0, barTwo = 0, inside = 0;
	ASSERT_TRUE (scale->timeToPixel (TTime (e.ticks, 1920.), barOne));
	ASSERT_TRUE (scale->timeToPixel (TTime (e.ticks, 3840.), barTwo));
	ASSERT_TRUE (scale->timeToPixel (TTime (e.ticks, 2200.), inside));
	ASSERT_LT (barOne, inside);
	ASSERT_LT (inside, barTwo);
	EXPECT_EQ (e.edit->snapScrollPosition (inside, 1), barOne);
	EXPECT_EQ (e.edit->snapScrollPosition (inside, 2), barTwo);
	EXPECT_EQ (e.edit->snapScrollPosition (inside, 0), barOne) << "nearer the bar's own line";
	scale->setTimeZoomDomain ();
	EXPECT_EQ (e.edit->snapScrollPosition (inside, 2), inside);
}

// An editor of a part shows only its own actions in its history; the
// project window keeps the whole history.
TEST (TimeEditBars, AnEditorOfPartsFiltersTheHistoryByItsContexts)
{
	commandtest::Project p;
	MTestPart* mine = p.put (p.trackA, commandtest::newPart (1, 1, u"mine"));
	MTestPart* other = p.put (p.trackB, commandtest::newPart (1, 1, u"other"));
	auto trackA = p.context (p.trackA);
	auto trackB = p.context (p.trackB);
	ASSERT_NE (trackA->getParent (), nullptr) << "a track's context lies inside the root's";
	auto edit = adoptPtr (new MTimeEditController (p.root.get ()));
	ASSERT_TRUE (edit->addContext (trackA.get ()));

	auto move = [&] (MEvent* event, MEditContext* context, double to, const char16* title) {
		MCommandPreparer preparer (p.root.get ());
		preparer.moveEventInside (event, context, 0, event->getVertical (), to);
		ASSERT_TRUE (preparer.commit (title));
		p.wait ();
	};
	move (mine, trackA.get (), 2., u"Move Mine");
	move (other, trackB.get (), 3., u"Move Other");
	GActionProcessorBase* history = edit->getActionProcessor ();
	ASSERT_NE (history, nullptr);
	ASSERT_NE (history->getUndoAction (), nullptr);
	EXPECT_EQ (history->getUndoAction ()->getTitle (), String (u"Move Mine")) << "the other track's step is not shown";
	EXPECT_EQ (p.history ()->getUndoAction ()->getTitle (), String (u"Move Other"));
}

// Return is "Open/Close Editor": an editor of parts closes its window, the
// project window asks its units to open the selection.
TEST (TimeEditBars, OpenCloseEditorClosesAnEditorOfPartsAndIsBoundToReturn)
{
	commandtest::Project p;
	auto trackA = p.context (p.trackA);
	auto edit = adoptPtr (new MTimeEditController (p.root.get ()));
	ASSERT_TRUE (edit->addContext (trackA.get ()));
	auto ask = [&] (bool perform) {
		auto action = adoptPtr (new GAction ("Edit", "Open/Close Editor"));
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		return edit->handleControllerMessage (message.get ());
	};
	EXPECT_EQ (ask (false), 1);
	EXPECT_EQ (ask (true), 1) << "without a window nothing closes, and the command is answered";

	ASSERT_TRUE (MTimeEditController::registerStartup ());
	GCommand* command = GCommandManager::instance ().findCommand ("Edit", "Open/Close Editor");
	ASSERT_NE (command, nullptr);
}
