// Cost of taking one dependent off every object it depends on at once
// (removeDependent with no object: a view that closes) and putting it back
// on its four objects, among 10, 1,000 and 100,000 objects of two
// dependents each, through the update handler, beside what one would write
// instead: a plain map from each object to its dependents with a map from
// each dependent to its objects beside it (the indexed peer), and the same
// map walked over every object (what the handler did). The ratios are the
// handler's time over each peer's.
#include "core/iptr.h"
#include "core/updatehandler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

constexpr int64_t kObjectCounts[] = {10, 1000, 100000};
constexpr size_t kHeld = 4; // the objects the dependent under test holds

struct Scene
{
	std::vector<std::unique_ptr<FObject>> objects;
	std::vector<std::unique_ptr<FObject>> others; // two dependents of each object
	FObject leaving;                             // the dependent that comes and goes
	std::vector<FObject*> held;                  // its objects, spread over the rest

	explicit Scene (int64_t n)
	{
		for (int64_t i = 0; i < n; i++)
			objects.push_back (std::make_unique<FObject> ());
		for (int i = 0; i < 2; i++)
			others.push_back (std::make_unique<FObject> ());
		for (size_t k = 0; k < kHeld; k++)
			held.push_back (objects[size_t (k * size_t (n) / kHeld)].get ());
	}
};

void handlerRemoveEverywhere (benchmark::State& state)
{
	auto handler = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	Scene scene (state.range (0));
	for (auto& o : scene.objects)
		for (auto& d : scene.others)
			handler->addDependent (o.get (), d.get ());
	for (FObject* o : scene.held)
		handler->addDependent (o, &scene.leaving);
	for (auto _ : state)
	{
		handler->removeDependent (nullptr, &scene.leaving);
		for (FObject* o : scene.held)
			handler->addDependent (o, &scene.leaving);
	}
	state.SetItemsProcessed (state.iterations ());
	handler->removeDependent (nullptr, &scene.leaving);
	for (auto& d : scene.others)
		handler->removeDependent (nullptr, d.get ());
}

using Runs = std::unordered_map<FUnknown*, std::vector<IDependent*>>;

Runs plainRuns (Scene& scene)
{
	Runs runs;
	for (auto& o : scene.objects)
		for (auto& d : scene.others)
			runs[o.get ()].push_back (d.get ());
	for (FObject* o : scene.held)
		runs[o].push_back (&scene.leaving);
	return runs;
}

void plainIndexRemoveEverywhere (benchmark::State& state)
{
	Scene scene (state.range (0));
	Runs runs = plainRuns (scene);
	std::unordered_map<IDependent*, std::vector<FUnknown*>> objectsOf;
	for (FObject* o : scene.held)
		objectsOf[&scene.leaving].push_back (o);
	for (auto _ : state)
	{
		auto found = objectsOf.find (&scene.leaving);
		for (FUnknown* o : found->second)
			std::erase (runs[o], &scene.leaving);
		objectsOf.erase (found);
		for (FObject* o : scene.held)
		{
			runs[o].push_back (&scene.leaving);
			objectsOf[&scene.leaving].push_back (o);
		}
		benchmark::DoNotOptimize (runs.size ());
	}
	state.SetItemsProcessed (state.iterations ());
}

void plainWalkRemoveEverywhere (benchmark::State& state)
{
	Scene scene (state.range (0));
	Runs runs = plainRuns (scene);
	for (auto _ : state)
	{
		for (auto& [object, dependents] : runs)
			std::erase (dependents, &scene.leaving);
		for (FObject* o : scene.held)
			runs[o].push_back (&scene.leaving);
		benchmark::DoNotOptimize (runs.size ());
	}
	state.SetItemsProcessed (state.iterations ());
}

void objectCounts (benchmark::internal::Benchmark* b)
{
	for (int64_t n : kObjectCounts)
		b->Arg (n);
}

} // namespace

BENCHMARK (handlerRemoveEverywhere)->Apply (objectCounts);
BENCHMARK (plainIndexRemoveEverywhere)->Apply (objectCounts);
BENCHMARK (plainWalkRemoveEverywhere)->Apply (objectCounts);
