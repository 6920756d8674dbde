// The track header column's rebuild after one track is added among 256
// (the headers of the rows that stay are kept; only the new row's header
// is built from its template) against what the column would do without
// that: building all 257 headers anew. Ratio: the time of the rebuild
// after one addition over the time of building them all.
#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptracklist.h"

#include "core/iptr.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/uiwizard.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kTracks = 256;

class HeaderBenchWindow : public UWindow
{
public:
	HeaderBenchWindow () : UWindow (URect (0, 0, 400, 1000), 0, u"Headers") {}
	int32 getWindowType () const override { return kDocumentWindow; }
};

/** A skin whose header is a name and four switch-sized views, a project of
 * 256 tracks and an open window holding the column. */
struct HeaderBench
{
	UController controller {1};
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<PTrackList> list;
	IPtr<HeaderBenchWindow> window = IPtr<HeaderBenchWindow>::adopt (new HeaderBenchWindow);
	PTrackControlList* column = nullptr;

	HeaderBench ()
	{
		const std::string text = R"(<skin><templates>
		  <template name="TrackControls" size="0,0,193,35"><text name="name" size="4,2,170,15"/>
		    <view size="4,18,38,15"/><view size="44,18,38,15"/><view size="84,18,38,15"/><view size="124,18,38,15"/>
		  </template>
		</templates></skin>)";
		String error, context;
		wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context);
		for (int i = 0; i < kTracks; i++)
			add ();
		list = IPtr<PTrackList>::adopt (new PTrackList (root.get (), -1));
		column = new PTrackControlList (URect (0, 0, 194, 1000), list.get ());
		window->addView (column);
		window->open ();
	}
	~HeaderBench ()
	{
		window->close ();
		UIWizard::setCurrent (previous);
	}
	MTrackEvent* add ()
	{
		auto node = IPtr<MListNode>::adopt (new MListNode (u"Track"));
		auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
		auto* track = new MTrackEvent (node.get (), record.get ());
		root->getTrackList ()->insertChild (track);
		return track;
	}
};

void BM_HeaderColumnRebuildOneAdded (benchmark::State& state)
{
	HeaderBench bench;
	for (auto _ : state)
	{
		state.PauseTiming ();
		MTrackEvent* added = bench.add ();
		state.ResumeTiming ();
		bench.list->rebuild ();
		state.PauseTiming ();
		bench.root->getTrackList ()->removeChild (added);
		added->release ();
		bench.list->rebuild ();
		state.ResumeTiming ();
	}
	state.counters["headers"] = bench.column->countPanels ();
}
BENCHMARK (BM_HeaderColumnRebuildOneAdded)->Unit (benchmark::kMicrosecond);

void BM_HeaderColumnBuildAll (benchmark::State& state)
{
	HeaderBench bench;
	bench.add ();
	bench.list->rebuild ();
	for (auto _ : state)
		bench.column->rebuild (true);
	state.counters["headers"] = bench.column->countPanels ();
}
BENCHMARK (BM_HeaderColumnBuildAll)->Unit (benchmark::kMicrosecond);

} // namespace
