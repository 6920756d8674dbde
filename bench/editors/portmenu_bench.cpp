// A port menu over 1,000 registered ports (ten devices of 100 ports, audio
// and MIDI, "system" and "virtual"): the port value's order and grouping
// (a stable sort by type, subtype, device order and index, then the group
// boundaries of direction, type and subtype) next to std::sort of the same
// ports with the same comparer chain, what a caller would write without
// the value; and the whole menu built and emptied, for scale.
#include "devices/ports/portsorting.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pport.h"
#include "devices/ports/pportregistry.h"
#include "editors/devices/pportvalue.h"

#include "core/iptr.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class BenchPort : public PMultiOutput
{
public:
	BenchPort (CmObject* owner, const char8* name, const char8* type, const char8* kind)
	: PMultiOutput (owner, name), type (type), kind (kind)
	{
	}
	BenchPort* clone () const override { return new BenchPort (*this); }
	const char8* getType () const override { return type; }
	const char8* getKind () const override { return kind; }
	const char8* type;
	const char8* kind;
};

struct ThousandPorts
{
	IPtr<PDevice> studio = IPtr<PDevice>::adopt (new PDevice ("Studio"));
	std::vector<PPort*> ports;

	ThousandPorts ()
	{
		for (int d = 0; d < 10; d++)
		{
			auto* device = new PDevice (("Device " + std::to_string (d)).c_str ());
			studio->addChild (device);
			// Registered in a muddled order: odd devices first, and types
			// and subtypes interleaved.
			for (int p = 0; p < 100; p++)
			{
				const char8* type = p % 4 == 3 ? "midi" : "audio";
				const char8* kind = p % 7 == 0 ? "virtual" : "system";
				device->addOutput (new BenchPort (device, ("P " + std::to_string (p)).c_str (), type, kind), true);
			}
		}
		PPortRegistry::instance ()->collectMatchingPorts (PPortQuery (PPortQuery::kOutputs, nullptr), ports);
		std::reverse (ports.begin (), ports.end ());
	}
	~ThousandPorts ()
	{
		for (int d = 0; d < studio->countChildren (); d++)
			if (auto* device = FCast<PDevice> (studio->getChild (d)))
				device->disconnectAllPorts ();
	}
};

ThousandPorts& thousandPorts ()
{
	static ThousandPorts rig;
	return rig;
}

void BM_PortMenuSortAndGroup (benchmark::State& state)
{
	const std::vector<PPort*>& ports = thousandPorts ().ports;
	for (auto _ : state)
	{
		std::vector<PPort*> work (ports);
		PPortValue::sortForMenu (work);
		int groups = 0;
		for (size_t i = 0; i < work.size (); i++)
			groups += PPortValue::startsGroup (work, i);
		benchmark::DoNotOptimize (groups);
	}
	state.SetItemsProcessed (state.iterations () * int64_t (ports.size ()));
}
BENCHMARK (BM_PortMenuSortAndGroup);

void BM_StdSortSameChain (benchmark::State& state)
{
	const std::vector<PPort*>& ports = thousandPorts ().ports;
	for (auto _ : state)
	{
		std::vector<PPort*> work (ports);
		std::sort (work.begin (), work.end (),
		           [] (PPort* a, PPort* b) { return PPortValueSorterComparer::compare (a, b) < 0; });
		benchmark::DoNotOptimize (work.data ());
	}
	state.SetItemsProcessed (state.iterations () * int64_t (ports.size ()));
}
BENCHMARK (BM_StdSortSameChain);

void BM_PortMenuBuilt (benchmark::State& state)
{
	thousandPorts ();
	auto value = IPtr<PPortValue>::adopt (new PPortValue (nullptr, PPortQuery (PPortQuery::kOutputs, nullptr)));
	for (auto _ : state)
	{
		value->buildMenu ();
		value->clearMenu ();
	}
}
BENCHMARK (BM_PortMenuBuilt);

} // namespace
