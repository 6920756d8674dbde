// The connections window's Outputs page with 256 mono output buses (the
// edition's limit of 256 output pins) over
// 512 interface ports, rebuilt as after "Update IO" (every row and pin row
// of the tree made again with its title, the rows expanded as the page
// shows them), against building the same rows as a plain list: each bus
// with its channel's name and its pins, what a caller would do without the
// tree.
//
// Ratio: page rebuilt / plain list.
#include "engine/bus/kpxoptiroxbus.h"
#include "editors/mixer/kpxconnectionswindow.h"
#include "mixer/testsupport/iochannelrig.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fstring.h"
#include "framework/tree/gtree.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace EngineTest;

namespace {

constexpr int32 kPorts = 512;
constexpr int32 kBuses = 256;

struct OutputsRig : IOChannelRig
{
	OutputsRig () : IOChannelRig (kPorts)
	{
		for (int32 i = 0; i < kBuses; i++)
			mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true);
	}
};

void BM_OutputsPageRebuilt (benchmark::State& state)
{
	OutputsRig rig;
	auto page = IPtr<KpxIOBusMatrixInformer>::adopt (new KpxIOBusMatrixInformer (rig.mixer, false));
	for (auto _ : state)
		page->rebuildTree ();
	state.counters["rows"] = static_cast<double> (page->getTree ()->getRoot ()->countChildren ());
	state.SetItemsProcessed (state.iterations () * kBuses);
}
BENCHMARK (BM_OutputsPageRebuilt)->Unit (benchmark::kMicrosecond);

struct PlainRow
{
	KpxOpTiroxBus* bus = nullptr;
	String title;
	std::vector<KpxTiroxBusPin*> pins;
	std::vector<String> pinTitles;
};

void BM_OutputRowsAsPlainList (benchmark::State& state)
{
	OutputsRig rig;
	for (auto _ : state)
	{
		std::vector<PlainRow> rows;
		for (int32 i = 0; i < rig.mixer->getOutputChannelCount (); i++)
		{
			KPXChannel* channel = rig.mixer->getOutputChannel (i);
			auto* bus = FCast<KpxOpTiroxBus> (channel->getOutputBus ());
			if (!bus)
				continue;
			PlainRow row;
			row.bus = bus;
			row.title.assign (channel->getDisplayName ());
			for (int32 p = 0; p < bus->getPinCount (); p++)
			{
				row.pins.push_back (bus->getPin (p));
				row.pinTitles.emplace_back (bus->getPin (p)->getDefaultName ());
			}
			rows.push_back (std::move (row));
		}
		benchmark::DoNotOptimize (rows.data ());
	}
	state.SetItemsProcessed (state.iterations () * kBuses);
}
BENCHMARK (BM_OutputRowsAsPlainList)->Unit (benchmark::kMicrosecond);

} // namespace
