// The project overview's rows and blocks, and the editor access.
#include "app/window/parrangeoverview.h"
#include "app/window/peditoraccessor.h"
#include "app/window/windowtestsupport.h"

#include "audio/events/maudioevent.h"
#include "core/fmessenger.h"
#include "core/updatehandler.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/mcontext.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "ui/app/ucontroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

/** An overview on the project window's lists with its own scale. */
struct OverviewScope : windowtest::WindowScope
{
	IPtr<PTimeScale> scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	IPtr<PArrangeOverview> overview;

	explicit OverviewScope (int32 tracks) : WindowScope (tracks)
	{
		openWindow ();
		overview = IPtr<PArrangeOverview>::adopt (new PArrangeOverview (
		    URect (0, 0, 400, 38), editController (), controller ()->getTrackLists (), root (), scale.get ()));
	}
	/** One event on the track of [start, start + length) in seconds (a
	 * take's length is kept in its own domain, samples). */
	MEvent* addEvent (int32 track, double start, double length)
	{
		MEvent* owner = root ()->getTrackList ()->childAt (track);
		auto* clip = new MAudioEvent ();
		clip->setStart (start);
		owner->getChildNode ()->insertChild (clip);
		setSeconds (track, clip, length);
		return clip;
	}
	void setSeconds (int32 track, MEvent* clip, double length)
	{
		MContext top (root ());
		MContext inner (&top, root ()->getTrackList ()->childAt (track));
		clip->setLength (inner.toEventDomainLength (clip, length));
	}
};

} // namespace

TEST (ProjectOverview, RowsShareTheHeightAndStayInsideWhenTheyCannotFit)
{
	const struct
	{
		int32 rows;
		int32 height;
		std::vector<std::pair<int32, int32>> spans;
	} cases[] = {
	    {2, 38, {{0, 19}, {19, 38}}},
	    {3, 38, {{0, 12}, {12, 25}, {25, 38}}},
	    // More rows than pixels / 4: rows of 4 overlap, the last ends at the bottom.
	    {4, 10, {{0, 4}, {2, 6}, {5, 9}, {6, 10}}},
	    {0, 38, {}},
	    {2, 0, {}},
	};
	for (const auto& entry : cases)
	{
		std::vector<std::pair<int32, int32>> spans;
		PArrangeOverview::layoutRows (entry.rows, entry.height, spans);
		EXPECT_EQ (spans, entry.spans) << entry.rows << " rows in " << entry.height;
	}
}

TEST (ProjectOverview, BlocksFollowTheScaleAndAProjectOfNoLengthDrawsNothing)
{
	OverviewScope scope (2);
	scope.addEvent (0, 10., 20.);
	scope.addEvent (1, 50., 50.);
	scope.scale->setStart (TTime (secondsDomain, 0.));
	scope.scale->setEnd (TTime (secondsDomain, 100.));
	std::vector<PArrangeOverview::Block> blocks;
	scope.overview->layoutBlocks (400, 38, blocks);
	ASSERT_EQ (blocks.size (), 2u);
	EXPECT_EQ (blocks[0].rect, URect (40, 0, 120, 19));
	EXPECT_EQ (blocks[1].rect, URect (200, 19, 400, 38));
	// The frame is the fill's red, green and blue at 75 %, truncated.
	const uint32 fill = blocks[0].fill.getARGB ();
	const uint32 frame = blocks[0].frame.getARGB ();
	EXPECT_EQ ((frame >> 16) & 0xFF, ((fill >> 16) & 0xFF) * 3 / 4);
	EXPECT_EQ (frame & 0xFF, (fill & 0xFF) * 3 / 4);

	// Mend: a scale of no length divided by zero; now nothing is drawn.
	scope.scale->setEnd (TTime (secondsDomain, 0.));
	scope.overview->layoutBlocks (400, 38, blocks);
	EXPECT_TRUE (blocks.empty ());
	scope.overview->buildImage ();
	EXPECT_EQ (scope.overview->countBuilds (), 1);
}

TEST (ProjectOverview, AChangedProjectRebuildsOncePerPass)
{
	OverviewScope scope (1);
	FMessenger* messenger = FMessenger::instance ();
	for (int32 i = 0; i < 3; i++)
		scope.overview->updateFrom (scope.root (), 1);
	EXPECT_TRUE (messenger->hasPending (static_cast<CmObject*> (scope.overview.get ()), "Build Image"));
	messenger->dispatchPending ();
	EXPECT_FALSE (messenger->hasPending (static_cast<CmObject*> (scope.overview.get ()), "Build Image"));
	// Outside a window the message builds nothing.
	EXPECT_EQ (scope.overview->countBuilds (), 0);
	// The document's change refits the scale to the editor's range, which
	// follows the project: an empty one shows the margin (and the view).
	scope.root ()->setLength (120.);
	scope.overview->updateFrom (dynamic_cast<CmObject*> (scope.root ()->getDocument ()), 1);
	EXPECT_DOUBLE_EQ (scope.scale->getEnd ().seconds (), scope.editController ()->getTimeScale ()->getEnd ().seconds ());
	EXPECT_LE (scope.scale->getEnd ().seconds (), 120.);
	messenger->removeMessages (static_cast<CmObject*> (scope.overview.get ()));
}

namespace {

/** The project window of its own with its overview strip on (a stored
 * setting), on a project of two hours holding a take of 20 s. */
struct ReachWindow : windowtest::WindowScope
{
	MTimeEditController* edit = nullptr;
	PArrangeOverview* overview = nullptr;
	int32 now = 0;

	ReachWindow () : WindowScope (2)
	{
		FDefaultPool::instance ().findGroup (PArrangeController::kSettingsGroup, 0, true)->setInt ("Show Overview", 1);
		root ()->setLength (7200.);
		MEvent* track = root ()->getTrackList ()->childAt (0);
		auto* take = new MAudioEvent ();
		track->getChildNode ()->insertChild (take);
		MContext top (root ());
		MContext inner (&top, track);
		take->setLength (inner.toEventDomainLength (take, 20.));
		openWindow ();
		edit = editController ();
		UView* frame = edit ? edit->getOverviewFrame () : nullptr;
		for (UView* child : frame ? frame->getChildren () : std::vector<UView*> ())
			if (auto* found = FCast<PArrangeOverview> (child))
				overview = found;
	}
	/** The deferred notices delivered, then an idle step 300 ms on. */
	void idle ()
	{
		UpdateHandler::instance ()->flushDeferred (nullptr);
		now = std::max (now, int32 (UController::getTickCount ())) + 300;
		edit->idle (now);
	}
	double reach ()
	{
		TTime start (secondsDomain, 0.), end (secondsDomain, 0.);
		EXPECT_TRUE (edit->getDataRange (start, end));
		return end.seconds ();
	}
	double editorEnd () const { return edit->getTimeScale ()->getEnd ().seconds (); }
	double stripEnd () const { return overview->getTimeScale ()->getEnd ().seconds (); }
	bool rebuildPosted () const
	{
		return FMessenger::instance ()->hasPending (static_cast<CmObject*> (overview), "Build Image");
	}
};

} // namespace

// The project window of its own reaches as far as the project goes, as the
// live main window's project view does, and its overview strip spans what
// the editor reaches: no hours of empty time in either.
TEST (ProjectReach, TheProjectWindowOfItsOwnAndItsOverviewFollowTheProject)
{
	ReachWindow scope;
	ASSERT_NE (scope.edit, nullptr);
	ASSERT_NE (scope.overview, nullptr) << "the overview strip is on";
	EXPECT_TRUE (scope.edit->getFlags () & MTimeEditController::kFollowsProject);
	scope.idle ();
	EXPECT_DOUBLE_EQ (scope.reach (), 30.) << "the take and the margin";
	EXPECT_LT (scope.editorEnd (), 200.) << "not the project's two hours";
	EXPECT_DOUBLE_EQ (scope.stripEnd (), scope.editorEnd ());
	EXPECT_EQ (scope.overview->getTimeScale ()->getStart ().seconds (), 0.);

	// A take to 200 s, an undoable step: the editor and the strip reach on,
	// and the strip's image is built again for its new span.
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (scope.overview));
	MEvent* second = scope.root ()->getTrackList ()->childAt (1);
	auto take = IPtr<MEvent>::adopt (new MAudioEvent ());
	take->setStart (150.);
	{
		MContext top (scope.root ());
		MContext inner (&top, second);
		take->setLength (inner.toEventDomainLength (take.get (), 50.));
	}
	take->addRef ();
	auto step = adoptPtr<MCommand> (new MInsertCommand (take.get (), second->getChildNode ()));
	ASSERT_TRUE (step->submit (u"Insert", scope.root ()));
	scope.idle ();
	EXPECT_DOUBLE_EQ (scope.reach (), 210.);
	EXPECT_GE (scope.editorEnd (), 210.);
	EXPECT_LT (scope.editorEnd (), 7200.);
	EXPECT_DOUBLE_EQ (scope.stripEnd (), scope.editorEnd ()) << "the strip follows the editor";
	EXPECT_TRUE (scope.rebuildPosted ());

	// Its undo takes both back.
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (scope.overview));
	ASSERT_TRUE (scope.root ()->getActionProcessor ()->undo ());
	scope.idle ();
	EXPECT_DOUBLE_EQ (scope.reach (), 30.);
	EXPECT_LT (scope.editorEnd (), 200.);
	EXPECT_DOUBLE_EQ (scope.stripEnd (), scope.editorEnd ());
	EXPECT_TRUE (scope.rebuildPosted ());
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (scope.overview));
}

TEST (EditorAccess, CollectsTheWindowsEventsAndOnlyTheFirstWhenAsked)
{
	OverviewScope scope (2);
	scope.addEvent (0, 0., 1.);
	scope.addEvent (0, 2., 1.);
	scope.addEvent (1, 4., 1.);
	auto accessor = IPtr<PEditorAccessor>::adopt (new PEditorAccessor);
	EXPECT_EQ (accessor->getFrontWindow (), static_cast<IWindow*> (scope.window));
	EXPECT_EQ (accessor->getWindowProject (static_cast<IWindow*> (scope.window)), static_cast<IProject2*> (scope.root ()));

	EXPECT_EQ (accessor->collectEvents (nullptr, 0), MResult::kInvalidArgument);
	EXPECT_EQ (accessor->collectEvents (static_cast<IWindow*> (scope.window), 0), MResult::kFalse);
	EXPECT_EQ (accessor->countEvents (), 3);
	FUnknown* event = nullptr;
	IProjectContext* context = nullptr;
	EXPECT_EQ (accessor->getEvent (0, &event, &context), MResult::kOk);
	EXPECT_NE (event, nullptr);
	EXPECT_NE (context, nullptr);
	EXPECT_EQ (accessor->getEvent (3, &event, nullptr), MResult::kInvalidArgument);
	EXPECT_EQ (accessor->getEvent (0, nullptr, nullptr), MResult::kInvalidArgument);

	EXPECT_EQ (accessor->collectEvents (static_cast<IWindow*> (scope.window), PEditorAccessor::kFirstOnly), MResult::kFalse);
	EXPECT_EQ (accessor->countEvents (), 1);

	// The selection: a selected event, else the selected tracks.
	MEvent* second = scope.root ()->getTrackList ()->childAt (0)->getChildNode ()->childAt (1);
	second->setSelected (true);
	EXPECT_EQ (accessor->collectEvents (static_cast<IWindow*> (scope.window), PEditorAccessor::kSelectedOnly), MResult::kOk);
	ASSERT_EQ (accessor->countEvents (), 1);
	accessor->getEvent (0, &event, nullptr);
	EXPECT_EQ (event, static_cast<FObject*> (second));
	second->setSelected (false);
	EXPECT_EQ (accessor->collectEvents (static_cast<IWindow*> (scope.window), PEditorAccessor::kSelectedOnly),
	           MResult::kInvalidArgument);
	EXPECT_EQ (accessor->countEvents (), 0);
}
