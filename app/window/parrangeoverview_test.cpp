// The project overview's rows and blocks, and the editor access.
#include "app/window/parrangeoverview.h"
#include "app/window/peditoraccessor.h"
#include "app/window/windowtestsupport.h"

#include "audio/events/maudioevent.h"
#include "core/fmessenger.h"
#include "model/context/mcontext.h"
#include "model/context/meditcontext.h"

#include <gtest/gtest.h>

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
	// The document's change refits the scale to the project: an empty one
	// shows its first minute.
	scope.root ()->setLength (120.);
	scope.overview->updateFrom (dynamic_cast<CmObject*> (scope.root ()->getDocument ()), 1);
	EXPECT_DOUBLE_EQ (scope.scale->getEnd ().seconds (), 60.);
	messenger->removeMessages (static_cast<CmObject*> (scope.overview.get ()));
}

// The strip spans what the project holds with a margin, not the setup's
// two hours, and grows with a take.
TEST (ProjectOverview, SpansTheContentWithAMarginAndGrowsWithIt)
{
	const struct
	{
		double content, project, span;
	} cases[] = {
	    {0., 7200., 60.},  {0., 20., 20.},     {0., 0., 0.},       {3., 7200., 60.},
	    {100., 7200., 150.}, {479., 7200., 600.}, {1000., 7200., 1260.}, {9000., 7200., 11400.},
	};
	for (const auto& c : cases)
		EXPECT_DOUBLE_EQ (PArrangeOverview::spanFor (c.content, c.project), c.span) << c.content << " in " << c.project;

	OverviewScope scope (2);
	scope.root ()->setLength (7200.);
	MEvent* take = scope.addEvent (0, 0., 100.);
	scope.addEvent (1, 20., 30.);
	EXPECT_NEAR (scope.overview->contentEnd (), 100., 1e-6);
	scope.overview->fitToProject ();
	EXPECT_DOUBLE_EQ (scope.scale->getEnd ().seconds (), 150.);
	// The take grows: the next image spans it again.
	scope.setSeconds (0, take, 1000.);
	scope.overview->buildImage ();
	EXPECT_DOUBLE_EQ (scope.scale->getEnd ().seconds (), 1260.);
	std::vector<PArrangeOverview::Block> blocks;
	scope.overview->layoutBlocks (400, 38, blocks);
	ASSERT_EQ (blocks.size (), 2u);
	EXPECT_EQ (blocks[0].rect.right, int32 (1000. / 1260. * 400));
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
