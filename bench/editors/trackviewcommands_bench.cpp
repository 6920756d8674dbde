// The event area's commands on a large project: "Select All", "Copy" and
// "Paste" of 100,000 events over 64 rows, each one command through the
// event area's routing (Copy and Paste through the clipboard, Paste one
// undo step), against the model's own work called directly: the events'
// selected flags set in a loop, each track's selected events copied by its
// edit methods into a transfer track, the root's paste of the matrix run
// as one macro. And "Split Range" across 256 tracks against the edit
// methods' split called per track into one preparer. Each undoable step is
// undone outside the timing, so every run starts from the same project.
// And the shift of 10,000 selected events two rows down and 1 s later as one
// undo step against the model's move commands called directly per event
// into one preparer. And 1,000 steps of the move feedback while 1,000
// events on four rows are dragged (copies placed and drawn through the
// event image onto an offscreen) against filling and framing the same
// rectangles with Cairo directly. And a range over 64 tracks of 1,000
// events whose covered events are asked after each of 1,000 changes against
// a plain loop over the tracks' event lists.
// Ratio: the command's time over its peer's.
#include "editors/tracklist/ptracklist.h"

#include "audio/events/maudioevent.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mcommand.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/meditmethods.h"
#include "model/data/mtransfermatrix.h"
#include "model/data/prangeselection.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "objects/cmarray.h"
#include "platform/headless/headlessservices.h"
#include "ui/controls/uscale.h"
#include "ui/dnd/uclipboard.h"
#include "ui/dnd/udragpack.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/tracklist/ptvlfeedback.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

namespace
{

struct BenchArea
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<MEditContext> context;
	IPtr<PTrackList> list;
	IPtr<PTrackViewList> view;
	std::vector<MEvent*> tracks;
	IPtr<UScale> rows;

	/** Tracks of events one second long, one second apart. */
	BenchArea (int32 trackCount, int32 eventsPerTrack)
	{
		HeadlessServices::reset (); // the headless clipboard
		root->activate ();
		root->setLength (eventsPerTrack * 2. + 10.);
		for (int32 t = 0; t < trackCount; t++)
		{
			auto node = IPtr<MListNode>::adopt (new MListNode (u"Track"));
			auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
			auto* track = new MTrackEvent (node.get (), record.get ());
			root->getTrackList ()->insertChild (track);
			for (int32 e = 0; e < eventsPerTrack; e++)
			{
				auto* event = new MAudioEvent;
				event->setStart (e * 2.);
				event->setLength (1.);
				track->getChildNode ()->insertChild (event);
			}
			tracks.push_back (track);
		}
		context = IPtr<MEditContext>::adopt (new MEditContext (root.get ()));
		list = IPtr<PTrackList>::adopt (new PTrackList (root.get (), -1));
		list->rebuild ();
		view = IPtr<PTrackViewList>::adopt (new PTrackViewList (list.get (), context.get ()));
	}
	~BenchArea ()
	{
		UClipboard::setData (nullptr);
		view = nullptr;
		list = nullptr;
		root->deactivate ();
	}
	int32 command (const char8* name)
	{
		auto action = adoptPtr (new GAction ("Edit", name));
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		return view->handleMessage (message.get ());
	}
	void undo () { root->getActionProcessor ()->undo (); }
	/** Every event of the track, in order, through a read accessor. */
	template <class F> static void eachEvent (MEvent* track, F&& visit)
	{
		auto accessor = IPtr<MAccessor>::adopt (track->getChildNode ()->newAccessor (MAccessor::kRead));
		while (accessor && !accessor->isDone ())
			if (MEvent* event = accessor->next ())
				visit (event);
	}
	void deselectAll ()
	{
		for (MEvent* track : tracks)
			eachEvent (track, [] (MEvent* event) { event->setSelected (false); });
		view->getSelection ()->reset ();
	}
	/** The model's copy: each track's selected events by its edit methods. */
	MTransferMatrix* copyDirectly ()
	{
		auto* matrix = new MTransferMatrix;
		matrix->setRangeFromSeconds (context.get (), 0., root->getLength ());
		for (size_t t = 0; t < tracks.size (); t++)
		{
			IPtr<MEditContext> rowContext = IPtr<MEditContext>::adopt (root->createEditContext (tracks[t], true));
			CmArray sources;
			eachEvent (tracks[t], [&] (MEvent* event) {
				if (event->isSelected ())
					sources.add (event);
			});
			CmArray copies;
			copies.ownership = CmContainer::kOwns;
			MEditMethods::standard ().copyChildren (root.get (), sources, copies, 0, false);
			auto* transfer = new MTransferTrack (*rowContext, int32 (t), true);
			for (int32 i = 0; i < copies.size (); i++)
			{
				auto* copy = FCast<MEvent> (copies.at (i));
				copy->addRef ();
				transfer->addEvent (copy);
			}
			transfer->row = int32 (t);
			matrix->addTrack (transfer);
		}
		return matrix;
	}
};

constexpr int32 kRows = 64;
constexpr int32 kEventsPerRow = 100000 / kRows + 1; // 100,032 events

void BM_SelectAllCommand (benchmark::State& state)
{
	BenchArea area (kRows, kEventsPerRow);
	for (auto _ : state)
	{
		state.PauseTiming ();
		area.deselectAll ();
		state.ResumeTiming ();
		benchmark::DoNotOptimize (area.command ("Select All"));
	}
}
BENCHMARK (BM_SelectAllCommand)->Unit (benchmark::kMillisecond);

void BM_SelectAllModel (benchmark::State& state)
{
	BenchArea area (kRows, kEventsPerRow);
	for (auto _ : state)
	{
		state.PauseTiming ();
		area.deselectAll ();
		state.ResumeTiming ();
		for (MEvent* track : area.tracks)
			BenchArea::eachEvent (track, [] (MEvent* event) {
				if (event->isEditable ())
					event->setSelected (true);
			});
	}
}
BENCHMARK (BM_SelectAllModel)->Unit (benchmark::kMillisecond);

void BM_CopyCommand (benchmark::State& state)
{
	BenchArea area (kRows, kEventsPerRow);
	area.command ("Select All");
	for (auto _ : state)
		benchmark::DoNotOptimize (area.command ("Copy"));
}
BENCHMARK (BM_CopyCommand)->Unit (benchmark::kMillisecond);

void BM_CopyModel (benchmark::State& state)
{
	BenchArea area (kRows, kEventsPerRow);
	area.command ("Select All");
	for (auto _ : state)
	{
		auto matrix = IPtr<MTransferMatrix>::adopt (area.copyDirectly ());
		benchmark::DoNotOptimize (matrix.get ());
	}
}
BENCHMARK (BM_CopyModel)->Unit (benchmark::kMillisecond);

void BM_PasteCommand (benchmark::State& state)
{
	BenchArea area (kRows, kEventsPerRow);
	area.command ("Select All");
	area.command ("Copy");
	area.deselectAll ();
	for (auto _ : state)
	{
		benchmark::DoNotOptimize (area.command ("Paste at Origin"));
		state.PauseTiming ();
		area.undo ();
		area.deselectAll ();
		state.ResumeTiming ();
	}
}
BENCHMARK (BM_PasteCommand)->Unit (benchmark::kMillisecond);

void BM_PasteModel (benchmark::State& state)
{
	BenchArea area (kRows, kEventsPerRow);
	area.command ("Select All");
	auto matrix = IPtr<MTransferMatrix>::adopt (area.copyDirectly ());
	area.deselectAll ();
	for (auto _ : state)
	{
		auto macro = adoptPtr (new MMacroCommand);
		area.root->pasteTransfer (macro.get (), *matrix, 0, 2, 0.);
		benchmark::DoNotOptimize (macro->submit (u"Paste", area.root.get ()));
		state.PauseTiming ();
		area.undo ();
		state.ResumeTiming ();
	}
}
BENCHMARK (BM_PasteModel)->Unit (benchmark::kMillisecond);

constexpr int32 kSplitTracks = 256;

/** A range over every row, across the second event of each track. */
void selectSplitRange (BenchArea& area)
{
	area.rows = adoptPtr (new UScale (1., 1., 1.));
	for (int32 i = 0; i < kSplitTracks; i++)
		area.rows->addTab (i * 40);
	auto* range = new PRangeSelection (static_cast<CmObject*> (static_cast<PTimeView*> (area.view.get ())),
	                                   area.rows.get ());
	range->select (TTime (secondsDomain, 2.25), TTime (secondsDomain, 2.75));
	range->setTracks (0, kSplitTracks - 1);
	area.view->setSelection (range);
}

void BM_SplitRangeCommand (benchmark::State& state)
{
	BenchArea area (kSplitTracks, 8);
	selectSplitRange (area);
	for (auto _ : state)
	{
		benchmark::DoNotOptimize (area.command ("Split Range"));
		state.PauseTiming ();
		area.undo ();
		state.ResumeTiming ();
	}
}
BENCHMARK (BM_SplitRangeCommand)->Unit (benchmark::kMicrosecond);

void BM_SplitRangeModel (benchmark::State& state)
{
	BenchArea area (kSplitTracks, 8);
	std::vector<IPtr<MEditContext>> contexts;
	for (MEvent* track : area.tracks)
		contexts.push_back (IPtr<MEditContext>::adopt (area.root->createEditContext (track, true)));
	for (auto _ : state)
	{
		MCommandPreparer preparer (area.root.get ());
		for (const IPtr<MEditContext>& context : contexts)
			MEditMethods::standard ().splitRange (preparer, *context, false, false, nullptr, 2.25, 0.5);
		benchmark::DoNotOptimize (preparer.commit (u"Split Range"));
		state.PauseTiming ();
		area.undo ();
		state.ResumeTiming ();
	}
}
BENCHMARK (BM_SplitRangeModel)->Unit (benchmark::kMicrosecond);

constexpr int32 kMoveRows = 16;
constexpr int32 kMoveEventsPerRow = 1250; // 10,000 selected on the first eight rows

/** The events of the first eight rows selected. */
void selectMoved (BenchArea& area)
{
	area.deselectAll ();
	for (int32 t = 0; t < kMoveRows / 2; t++)
		BenchArea::eachEvent (area.tracks[size_t (t)], [] (MEvent* event) { event->setSelected (true); });
	area.view->getSelection ()->reset ();
}

void BM_ShiftTwoRowsCommand (benchmark::State& state)
{
	BenchArea area (kMoveRows, kMoveEventsPerRow);
	selectMoved (area);
	for (auto _ : state)
	{
		benchmark::DoNotOptimize (area.view->shiftSelectedEvents (nullptr, false, 2, 0., true,
		                                                          area.view->getSelection (), 1., false, nullptr));
		state.PauseTiming ();
		area.undo ();
		state.ResumeTiming ();
	}
}
BENCHMARK (BM_ShiftTwoRowsCommand)->Unit (benchmark::kMillisecond);

void BM_ShiftTwoRowsModel (benchmark::State& state)
{
	BenchArea area (kMoveRows, kMoveEventsPerRow);
	selectMoved (area);
	std::vector<IPtr<MEditContext>> contexts;
	for (MEvent* track : area.tracks)
		contexts.push_back (IPtr<MEditContext>::adopt (area.root->createEditContext (track, true)));
	std::vector<std::vector<MEvent*>> moved (kMoveRows / 2);
	for (int32 t = 0; t < kMoveRows / 2; t++)
		BenchArea::eachEvent (area.tracks[size_t (t)], [&] (MEvent* event) { moved[size_t (t)].push_back (event); });
	for (auto _ : state)
	{
		MCommandPreparer preparer (area.root.get ());
		for (int32 t = 0; t < kMoveRows / 2; t++)
			for (MEvent* event : moved[size_t (t)])
				preparer.moveEvent (event, contexts[size_t (t)].get (), contexts[size_t (t + 2)].get (), 0,
				                    event->getStart () + 1.);
		benchmark::DoNotOptimize (preparer.commit (u"Move Events"));
		state.PauseTiming ();
		area.undo ();
		state.ResumeTiming ();
	}
}
BENCHMARK (BM_ShiftTwoRowsModel)->Unit (benchmark::kMillisecond);

constexpr int32 kFeedbackRows = 4;
constexpr int32 kFeedbackPerRow = 250; // 1,000 dragged events
constexpr int32 kFeedbackSteps = 1000;
constexpr double kFeedbackPixelsPerSecond = 4.;

class BenchTrackFeedback : public PTVLMoveFeedback
{
public:
	using PTVLMoveFeedback::PTVLMoveFeedback;
	void moveTo (const UPoint& point)
	{
		position = point;
		mouse = point;
	}
	const UPoint& start () const { return origin; }
};

int32 feedbackRowHeight (BenchArea& area)
{
	int32 top = 0, height = 0;
	area.view->getTrackRow (area.tracks[0], top, height);
	return height;
}

void BM_TrackMoveFeedbackSteps (benchmark::State& state)
{
	BenchArea area (kFeedbackRows, kFeedbackPerRow);
	auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	scale->setEnd (TTime (secondsDomain, kFeedbackPerRow * 2. + 10.));
	scale->setUnitsPerPixel (1. / kFeedbackPixelsPerSecond);
	area.view->setTimeScale (scale.get ());
	area.command ("Select All");
	const int32 rowHeight = feedbackRowHeight (area);
	area.view->setFrame (URect (0, 0, 2100, rowHeight * (kFeedbackRows + 3)), false);
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (2100, rowHeight * (kFeedbackRows + 3)), 0));
	auto device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
	area.view->setDrawDevice (device.get ());
	auto pack = adoptPtr (new UDragPack (area.view->getSelection (), area.view.get (), 0));
	BenchTrackFeedback feedback (area.view.get (), pack.get ());
	feedback.setDrawMode (GDragFeedback::kViewPortMode);
	const UPoint start = feedback.start ();
	for (auto _ : state)
		for (int32 step = 0; step < kFeedbackSteps; step++)
		{
			feedback.moveTo (UPoint (start.x + step % 200, start.y + (step % 3) * rowHeight));
			URect drawn;
			feedback.drawFrame (pack.get (), drawn, true);
			benchmark::DoNotOptimize (drawn);
		}
	state.counters["drawn"] = double (feedback.countCopies ());
	area.view->setDrawDevice (nullptr);
	area.view->setTimeScale (nullptr);
	state.SetItemsProcessed (state.iterations () * kFeedbackSteps);
}
BENCHMARK (BM_TrackMoveFeedbackSteps)->Unit (benchmark::kMillisecond);

void BM_TrackCairoFeedbackRects (benchmark::State& state)
{
	BenchArea area (1, 1);
	const int32 rowHeight = feedbackRowHeight (area);
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 2100, rowHeight * (kFeedbackRows + 3));
	for (auto _ : state)
		for (int32 step = 0; step < kFeedbackSteps; step++)
		{
			cairo_t* cr = cairo_create (surface);
			cairo_set_line_width (cr, 1.);
			const double dx = step % 200;
			const double dy = (step % 3) * rowHeight;
			for (int32 row = 0; row < kFeedbackRows; row++)
				for (int32 j = 0; j < kFeedbackPerRow; j++)
				{
					const double left = j * 2. * kFeedbackPixelsPerSecond + dx;
					const double width = kFeedbackPixelsPerSecond;
					const double top = row * rowHeight + 1 + dy;
					cairo_set_source_rgb (cr, 0.25, 0.44, 0.62);
					cairo_rectangle (cr, left + 1, top + 1, width - 2, rowHeight - 4);
					cairo_fill (cr);
					cairo_set_source_rgb (cr, 0.17, 0.29, 0.41);
					cairo_rectangle (cr, left + 0.5, top + 0.5, width - 1, rowHeight - 3);
					cairo_stroke (cr);
				}
			cairo_destroy (cr);
		}
	cairo_surface_flush (surface);
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (state.iterations () * kFeedbackSteps);
}
BENCHMARK (BM_TrackCairoFeedbackRects)->Unit (benchmark::kMillisecond);

constexpr int32 kCoverTracks = 64;
constexpr int32 kCoverEventsPerTrack = 1000;
constexpr int32 kCoverChanges = 1000;

/** The span of the change: 20 s somewhere along the tracks. */
double coverStart (int32 change)
{
	return double ((change * 37) % (kCoverEventsPerTrack * 2 - 20)) + 0.5;
}

void BM_RangeCoveredEventsAfterChanges (benchmark::State& state)
{
	BenchArea area (kCoverTracks, kCoverEventsPerTrack);
	auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	scale->setEnd (TTime (secondsDomain, kCoverEventsPerTrack * 2. + 10.));
	scale->setUnitsPerPixel (0.1);
	area.view->setTimeScale (scale.get ());
	const int32 rowHeight = feedbackRowHeight (area);
	area.view->setFrame (URect (0, 0, (kCoverEventsPerTrack * 2 + 10) * 10, rowHeight * kCoverTracks), false);
	auto* range = new PRangeSelection (static_cast<CmObject*> (static_cast<PTimeView*> (area.view.get ())), nullptr);
	range->setAllTracks (true);
	area.view->setSelection (range);
	range->setActive (true);
	size_t covered = 0;
	for (auto _ : state)
		for (int32 change = 0; change < kCoverChanges; change++)
		{
			const double from = coverStart (change);
			range->select (TTime (secondsDomain, from), TTime (secondsDomain, from + 20.));
			const std::vector<CmObject*>* events = range->getCoveredEvents ();
			covered = events ? events->size () : 0;
			benchmark::DoNotOptimize (covered);
		}
	state.counters["covered"] = double (covered);
	area.view->setTimeScale (nullptr);
	state.SetItemsProcessed (state.iterations () * kCoverChanges);
}
BENCHMARK (BM_RangeCoveredEventsAfterChanges)->Unit (benchmark::kMillisecond);

/** The peer: every track's event list walked in order, the events that
 * overlap the span kept, the walk left at the first start past its end. */
void BM_RangeCoveredPlainLoop (benchmark::State& state)
{
	BenchArea area (kCoverTracks, kCoverEventsPerTrack);
	std::vector<CmObject*> kept;
	for (auto _ : state)
		for (int32 change = 0; change < kCoverChanges; change++)
		{
			const double a = coverStart (change);
			const double b = a + 20.;
			kept.clear ();
			for (MEvent* track : area.tracks)
			{
				auto accessor = IPtr<MAccessor>::adopt (track->getChildNode ()->newAccessor (MAccessor::kRead));
				while (accessor && !accessor->isDone ())
					if (MEvent* event = accessor->next ())
					{
						if (event->getStart () >= b)
							break;
						if (event->getStart () + event->getLength () > a)
							kept.push_back (event);
					}
			}
			benchmark::DoNotOptimize (kept.data ());
		}
	state.counters["covered"] = double (kept.size ());
	state.SetItemsProcessed (state.iterations () * kCoverChanges);
}
BENCHMARK (BM_RangeCoveredPlainLoop)->Unit (benchmark::kMillisecond);

} // namespace
