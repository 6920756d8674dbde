// Cost of a delivery through the update handler whose every dependent lets
// go while it is told (views closing on the change they hear), among 16,
// 1,000 and 30,000 dependents of one object, beside what one would write
// instead: the same delivery with the dependents let go after it. A removal
// during a delivery blanks the dependent in that delivery's copy; done by a
// scan of the copy the whole delivery was quadratic. The ratio is the
// first row's time over the second's, per dependent.
#include "core/iptr.h"
#include "core/updatehandler.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int64_t kSizes[] = {16, 1000, 30000};

// Lets go of the object when told, where it is told to.
struct Leaver : FObject
{
	UpdateHandler* handler = nullptr;
	bool leaves = false;
	void update (FUnknown* changed, int32) override
	{
		if (leaves)
			handler->removeDependent (changed, this);
	}
};

void delivery (benchmark::State& state, bool duringIt)
{
	auto handler = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	FObject object;
	std::vector<std::unique_ptr<Leaver>> dependents;
	for (int64_t i = 0; i < state.range (0); i++)
	{
		dependents.push_back (std::make_unique<Leaver> ());
		dependents.back ()->handler = handler.get ();
		dependents.back ()->leaves = duringIt;
	}
	for (auto _ : state)
	{
		state.PauseTiming ();
		for (auto& d : dependents)
			handler->addDependent (&object, d.get ());
		state.ResumeTiming ();
		handler->triggerChange (&object, 1);
		if (!duringIt)
			for (auto& d : dependents)
				handler->removeDependent (&object, d.get ());
	}
	state.SetItemsProcessed (state.iterations () * state.range (0));
}

void handlerLetGoDuringTheDelivery (benchmark::State& state)
{
	delivery (state, true);
}

void handlerLetGoAfterTheDelivery (benchmark::State& state)
{
	delivery (state, false);
}

void sizes (benchmark::internal::Benchmark* b)
{
	for (int64_t n : kSizes)
		b->Arg (n);
}

} // namespace

BENCHMARK (handlerLetGoDuringTheDelivery)->Apply (sizes);
BENCHMARK (handlerLetGoAfterTheDelivery)->Apply (sizes);
