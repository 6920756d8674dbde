// Pasting a transfer matrix of 10,000 events (8 transfer tracks of 1,250)
// into 8 track contexts through the edit unit (buildEditCommand: each
// transfer track back into its source track, the copies made by the edit
// methods, the insertions gathered in one macro, which is then executed)
// against the model's paste command for the same matrix (the root's
// pasteTransfer into the same tracks, executed). Undoing each paste is not
// timed. Ratio: the unit's time over the model's (goal 1.2 at most).
#include "model/commands/mcommand.h"
#include "model/context/meditcontext.h"
#include "model/data/mtransfermatrix.h"
#include "model/edit/meditunit.h"
#include "model/modeltestsupport.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "ui/views/uview.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kPasteTracks = 8;
constexpr int kPasteEventsPerTrack = 1250;
constexpr double kPasteStep = 2., kPasteLength = 1.5, kPasteTime = 5000.;

struct PasteUnit : UView, MEditUnit
{
	PasteUnit () : UView (URect (0, 0, 100, 100)) {}
	UView* getView () const override { return const_cast<PasteUnit*> (this); }
};

/** 8 tracks of 1,250 events and a matrix of all of them taken by the root
 * (one transfer track per track, the events relative to 0). */
struct PasteProject
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	PasteUnit unit;
	IPtr<MTransferMatrix> matrix;

	PasteProject ()
	{
		root->setLength (10000.);
		MTrackList* list = root->getTrackList ();
		for (int t = 0; t < kPasteTracks; t++)
		{
			const std::string name = "Track " + std::to_string (t + 1);
			auto node = IPtr<MListNode>::adopt (new MListNode (String (name.c_str ()).text16 ()));
			auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
			auto* track = new MTrackEvent (node.get (), record.get ());
			list->insertChild (track);
			{
				MListAccessor writer (node.get (), MAccessor::kWrite);
				for (int e = 0; e < kPasteEventsPerTrack; e++)
					writer.insert (new MTestNote (e * kPasteStep, kPasteLength));
			}
			auto context = IPtr<MEditContext>::adopt (root->createEditContext (track, false));
			unit.appendContext (context.get ());
		}
		matrix = IPtr<MTransferMatrix>::adopt (root->copyToTransfer (0, 0, 0., kPasteEventsPerTrack * kPasteStep));
		// Taken in the first track's context: each transfer track goes back to its own track.
		matrix->setSourceContainer (unit.getContext ()->getContainer ());
	}
};

/** Times building and executing one paste per iteration; the undo is not timed. */
template <class Build> void timePaste (benchmark::State& state, Build build)
{
	PasteProject project;
	int64 commands = 0;
	for (auto _ : state)
	{
		auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
		const bool built = build (project, macro.get ());
		macro->execute ();
		benchmark::DoNotOptimize (built);
		state.PauseTiming ();
		commands += macro->countCommands ();
		macro->unexecute ();
		macro.reset ();
		state.ResumeTiming ();
	}
	state.counters["commands"] = benchmark::Counter ((double)commands / (double)state.iterations ());
}

void pasteThroughEditUnit (benchmark::State& state)
{
	timePaste (state, [] (PasteProject& project, MMacroCommand* macro) {
		return project.unit.buildEditCommand (*project.matrix, macro, -1, 0, 2, kPasteTime);
	});
}

void pasteThroughRoot (benchmark::State& state)
{
	timePaste (state, [] (PasteProject& project, MMacroCommand* macro) {
		return project.root->pasteTransfer (macro, *project.matrix, 0x80, 0, kPasteTime);
	});
}

} // namespace

BENCHMARK (pasteThroughEditUnit)->Unit (benchmark::kMillisecond);
BENCHMARK (pasteThroughRoot)->Unit (benchmark::kMillisecond);
