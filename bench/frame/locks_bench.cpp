// Cost of an uncontended hold of each lock kind, and of an immediate change
// delivery through the update handler.
#include "core/flock.h"
#include "core/iptr.h"
#include "core/updatehandler.h"

#include <benchmark/benchmark.h>

#include <vector>

template <typename Lock> static void lockUnlock (benchmark::State& state)
{
	Lock lock;
	for (auto _ : state)
	{
		lock.lock ();
		lock.unlock ();
	}
	state.SetItemsProcessed (state.iterations ());
}
BENCHMARK_TEMPLATE (lockUnlock, FLock);
BENCHMARK_TEMPLATE (lockUnlock, FSpinLock);

static void immediateDelivery (benchmark::State& state)
{
	auto handler = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	FObject object;
	std::vector<FObject> dependents (static_cast<size_t> (state.range (0)));
	for (auto& d : dependents)
		object.addDependent (&d);
	for (auto _ : state)
		handler->triggerChange (&object, 1);
	state.SetItemsProcessed (state.iterations () * state.range (0));
	handler->removeDependent (&object, nullptr);
}
BENCHMARK (immediateDelivery)->Arg (1)->Arg (16)->Arg (256);
