// Cost of a main-loop pass with nothing posted, of posting and delivering
// messages in batches, and of reading message attributes by name.
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

class Sink : public CmObject
{
public:
	int32 handleMessage (FMessage*) override { return 1; }
};

} // namespace

static void emptyPass (benchmark::State& state)
{
	FMessenger messenger;
	for (auto _ : state)
		messenger.dispatchPending ();
}
BENCHMARK (emptyPass);

static void postAndDeliver (benchmark::State& state)
{
	FMessenger messenger;
	Sink sink;
	const int64 batch = state.range (0);
	for (auto _ : state)
	{
		for (int64 i = 0; i < batch; i++)
			messenger.post (&sink, new FMessage ("Idle"));
		messenger.dispatchPending ();
	}
	state.SetItemsProcessed (state.iterations () * batch);
}
BENCHMARK (postAndDeliver)->Arg (1)->Arg (64)->Arg (1024);

static void uniquePosts (benchmark::State& state)
{
	FMessenger messenger;
	Sink sink;
	const int64 waiting = state.range (0);
	// The equal message waits behind the others: each check walks the queue.
	for (int64 i = 0; i < waiting; i++)
		messenger.post (&sink, new FMessage ("Other"), false, 1 << 30);
	messenger.post (&sink, new FMessage ("Idle"), false, 1 << 30);
	for (auto _ : state)
		messenger.post (&sink, new FMessage ("Idle"), true);
	state.SetItemsProcessed (state.iterations ());
	messenger.removeMessages (&sink);
}
BENCHMARK (uniquePosts)->Arg (1)->Arg (64);

static void attributeLookup (benchmark::State& state)
{
	IPtr<FMessage> message = IPtr<FMessage>::adopt (new FMessage ("Action"));
	char name[16];
	for (int32 i = 0; i < state.range (0); i++)
	{
		snprintf (name, sizeof (name), "attr%d", i);
		message->setInt (name, i);
	}
	for (auto _ : state)
		benchmark::DoNotOptimize (message->getInt ("attr0"));
	state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (attributeLookup)->Arg (1)->Arg (16)->Arg (128);
