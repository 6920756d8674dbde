// The event gestures against the model work they end in.
//
// Slip: 100 selected events slipped by a drag of 200 scripted mouse moves
// through the headless platform (the gesture's tracking loop, its offset
// commands, idle steps and feedback) against executing the same offset
// commands for the 100 events at each of 200 moves directly. Ratio: the
// gesture's time over the direct commands'.
//
// Split: 10,000 selected events (100 tracks of 100 stacked events) split at
// one time through the event image (the scissors' "Split" action, the
// events it lists, the view's split as one step) against the model's split
// commands prepared for the same events and committed as one step. Each
// split is undone outside the timing. Ratio: the image's time over the
// model's.
#include "bench/ui/headlessbenchscope.h"
#include "core/iptr.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/meventimage.h"
#include "editors/timeviews/mtimeview.h"
#include "editors/timeviews/peventmanipulators.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/edit/gselection.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mmovecommands.h"
#include "model/context/meditcontext.h"
#include "model/modeltestsupport.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/views/uviewtestsupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int32 kSlipped = 100;
constexpr int32 kMoves = 200;
constexpr int32 kTracks = 100;
constexpr int32 kStacked = 100;
constexpr int32 kRow = 6;
constexpr double kSplitTime = 5.;

/** One row per context, 10 pixels a second. */
class GestureBenchView : public MTimeView
{
public:
	explicit GestureBenchView (PTimeScale* scale) : MTimeView (URect (0, 0, 800, kTracks * kRow))
	{
		setTimeScale (scale);
		setEventImage (new MEventImage (this));
	}
	~GestureBenchView () override { setTimeScale (nullptr); }

	std::vector<MEditContext*> rows;

	int32 countViewContexts () const override { return int32 (rows.size ()); }
	MEditContext* getViewContextAt (int32 index) const override { return rows[size_t (index)]; }
	bool getViewContextRect (int32 index, URect& out) const override
	{
		out = URect (0, index * kRow, 800, index * kRow + kRow);
		return true;
	}
	bool getEventRect (MEvent* event, MContext* context, URect& out) override
	{
		const auto row = std::find (rows.begin (), rows.end (), context);
		if (row == rows.end ())
			return false;
		const int32 top = int32 (row - rows.begin ()) * kRow;
		out = URect (int32 (context->getGlobalStart (event) * 10.), top, int32 (context->getGlobalEnd (event) * 10.),
		             top + kRow);
		return true;
	}
};

struct GestureBenchRig
{
	HeadlessBenchScope scope; // first made, last gone
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	std::vector<IPtr<MEditContext>> contexts;
	std::vector<MTestNote*> events;
	IPtr<PTimeScale> scale = adoptPtr (new PTimeScale);
	IPtr<uitest::TestWindow> window;
	GestureBenchView* view = nullptr;

	/** tracks of perTrack events each, event j starting j ms after 1 s and
	 * lasting 8 s, all selected. */
	GestureBenchRig (int32 tracks, int32 perTrack)
	{
		root->setLength (600.);
		scale->setEnd (TTime (secondsDomain, 60.));
		scale->setUnitsPerPixel (0.1);
		window = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (0, 0, 800, 600), 0, u"bench"));
		view = new GestureBenchView (scale.get ());
		for (int32 t = 0; t < tracks; t++)
		{
			auto node = IPtr<MListNode>::adopt (new MListNode (u"Track"));
			auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
			auto* track = new MTrackEvent (node.get (), record.get ());
			root->getTrackList ()->insertChild (track);
			for (int32 j = 0; j < perTrack; j++)
			{
				auto* event = new MTestNote (1. + j * 0.001, 8.);
				event->offset = 1.;
				track->getChildNode ()->insertChild (event);
				events.push_back (event);
			}
			contexts.push_back (IPtr<MEditContext>::adopt (root->createEditContext (track, false)));
			view->addContext (contexts.back ().get ());
			view->rows.push_back (contexts.back ().get ());
		}
		window->addView (view);
		window->open ();
		window->redraw ();
		selectAll ();
	}
	~GestureBenchRig ()
	{
		window->doClose ();
		window = nullptr;
	}
	void selectAll ()
	{
		GSelection* selection = view->getSelection ();
		for (MTestNote* event : events)
			selection->add (event);
	}
	/** The x of move i: back and forth over 60 pixels. */
	static int32 moveX (int32 i) { return 300 + (i % 60) - 30; }
};

void BM_SlipDragThroughTheGesture (benchmark::State& state)
{
	GestureBenchRig rig (1, kSlipped);
	HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
	for (auto _ : state)
	{
		platform.setMouseButtons (kLeftButton);
		for (int32 i = 0; i < kMoves; i++)
		{
			UPoint at (GestureBenchRig::moveX (i), 3);
			rig.view->localToScreen (at);
			HeadlessEvent move;
			move.kind = HeadlessEvent::kMouseMove;
			move.where = Point (at.x, at.y);
			platform.postEvent (move, i + 1);
		}
		UPoint end (GestureBenchRig::moveX (kMoves - 1), 3);
		rig.view->localToScreen (end);
		HeadlessEvent up;
		up.kind = HeadlessEvent::kMouseUp;
		up.where = Point (end.x, end.y);
		platform.postEvent (up, kMoves + 1);
		auto slip = adoptPtr (new PSlipEventManipulator (rig.view, UPoint (300, 3), rig.events.front ()));
		slip->run ();
		benchmark::DoNotOptimize (rig.events.back ()->offset);
	}
	state.SetItemsProcessed (state.iterations () * kMoves * kSlipped);
}
BENCHMARK (BM_SlipDragThroughTheGesture)->Unit (benchmark::kMillisecond);

void BM_SlipOffsetsDirectly (benchmark::State& state)
{
	GestureBenchRig rig (1, kSlipped);
	MEditContext* context = rig.contexts.front ().get ();
	for (auto _ : state)
	{
		for (int32 i = 0; i < kMoves; i++)
		{
			const double delta = (300 - GestureBenchRig::moveX (i)) * 0.1;
			for (MTestNote* event : rig.events)
			{
				const double local = context->toLocalLengthBefore (event, 1. + delta);
				auto command = adoptPtr (new MOffsetCommand (event, FCast<MListNode> (event->getParentNode ()), local));
				command->execute ();
			}
		}
		benchmark::DoNotOptimize (rig.events.back ()->offset);
	}
	state.SetItemsProcessed (state.iterations () * kMoves * kSlipped);
}
BENCHMARK (BM_SlipOffsetsDirectly)->Unit (benchmark::kMillisecond);

void BM_SplitThroughTheImage (benchmark::State& state)
{
	GestureBenchRig rig (kTracks, kStacked);
	MEvent* first = rig.events.front ();
	MEditContext* context = rig.contexts.front ().get ();
	const UPoint at (int32 (kSplitTime * 10.), 3);
	for (auto _ : state)
	{
		rig.view->getEventImage ()->splitAt (first, context, at, false, true, true);
		state.PauseTiming ();
		rig.root->getActionProcessor ()->undo ();
		rig.selectAll ();
		state.ResumeTiming ();
	}
	state.SetItemsProcessed (state.iterations () * kTracks * kStacked);
}
BENCHMARK (BM_SplitThroughTheImage)->Unit (benchmark::kMillisecond);

void BM_SplitByTheModelsCommands (benchmark::State& state)
{
	GestureBenchRig rig (kTracks, kStacked);
	for (auto _ : state)
	{
		MCommandPreparer preparer (rig.root.get ());
		for (int32 t = 0; t < kTracks; t++)
			for (int32 j = 0; j < kStacked; j++)
				preparer.splitEvent (rig.events[size_t (t * kStacked + j)], rig.contexts[size_t (t)].get (), kSplitTime);
		preparer.commit (u"Split");
		state.PauseTiming ();
		rig.root->getActionProcessor ()->undo ();
		rig.selectAll ();
		state.ResumeTiming ();
	}
	state.SetItemsProcessed (state.iterations () * kTracks * kStacked);
}
BENCHMARK (BM_SplitByTheModelsCommands)->Unit (benchmark::kMillisecond);

} // namespace
