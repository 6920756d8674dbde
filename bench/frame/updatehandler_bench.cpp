// Cost of taking one dependent off an object with 1, 10, 1,000 and 100,000
// dependents and adding it back behind the others (what a view that comes
// and goes does), through the update handler, beside what one would write
// instead: the handler's former table (a sorted vector of pairs, the
// object's run scanned for each removal) and a plain vector of dependents
// (find and erase). The ratios are the handler's time over each peer's.
#include "core/iptr.h"
#include "core/updatehandler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int64_t kSizes[] = {1, 10, 1000, 100000};

std::vector<std::unique_ptr<FObject>> makeDependents (int64_t n)
{
	std::vector<std::unique_ptr<FObject>> made;
	for (int64_t i = 0; i < n; i++)
		made.push_back (std::make_unique<FObject> ());
	return made;
}

void handlerRemoveAndAdd (benchmark::State& state)
{
	auto handler = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	FObject object;
	auto dependents = makeDependents (state.range (0));
	for (auto& d : dependents)
		handler->addDependent (&object, d.get ());
	size_t k = 0;
	for (auto _ : state)
	{
		IDependent* d = dependents[k].get ();
		handler->removeDependent (&object, d);
		handler->addDependent (&object, d);
		k = k + 7919 < dependents.size () ? k + 7919 : (k + 7919) % dependents.size ();
	}
	state.SetItemsProcessed (state.iterations ());
	handler->removeDependent (&object, nullptr);
}

// The former table: the pairs of every object in one vector ascending by
// object, an object's pairs in the order added; a removal scans the run.
struct Pair
{
	FUnknown* object;
	IDependent* dependent;
	bool operator<(const Pair& other) const { return object < other.object; }
};

void formerScanRemoveAndAdd (benchmark::State& state)
{
	FObject object, before, after; // neighbours in the table
	auto dependents = makeDependents (state.range (0));
	std::vector<Pair> table;
	auto add = [&] (FUnknown* o, IDependent* d) {
		const Pair pair {o, d};
		table.insert (std::upper_bound (table.begin (), table.end (), pair), pair);
	};
	for (FObject* o : {&before, &after})
		add (o, &object);
	for (auto& d : dependents)
		add (&object, d.get ());
	size_t k = 0;
	for (auto _ : state)
	{
		IDependent* d = dependents[k].get ();
		auto [first, end] = std::equal_range (table.begin (), table.end (), Pair {&object, nullptr});
		table.erase (std::remove_if (first, end, [d] (const Pair& p) { return p.dependent == d; }), end);
		add (&object, d);
		benchmark::DoNotOptimize (table.data ());
		k = k + 7919 < dependents.size () ? k + 7919 : (k + 7919) % dependents.size ();
	}
	state.SetItemsProcessed (state.iterations ());
}

void plainVectorRemoveAndAdd (benchmark::State& state)
{
	auto dependents = makeDependents (state.range (0));
	std::vector<IDependent*> list;
	for (auto& d : dependents)
		list.push_back (d.get ());
	size_t k = 0;
	for (auto _ : state)
	{
		IDependent* d = dependents[k].get ();
		list.erase (std::find (list.begin (), list.end (), d));
		list.push_back (d);
		benchmark::DoNotOptimize (list.data ());
		k = k + 7919 < dependents.size () ? k + 7919 : (k + 7919) % dependents.size ();
	}
	state.SetItemsProcessed (state.iterations ());
}

void sizes (benchmark::internal::Benchmark* b)
{
	for (int64_t n : kSizes)
		b->Arg (n);
}

} // namespace

BENCHMARK (handlerRemoveAndAdd)->Apply (sizes);
BENCHMARK (formerScanRemoveAndAdd)->Apply (sizes);
BENCHMARK (plainVectorRemoveAndAdd)->Apply (sizes);
