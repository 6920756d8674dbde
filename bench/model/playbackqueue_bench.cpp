// A track's playback queue: building it from events that arrive in start
// order (as producers hand them) and reading it through the engine's
// accessor, next to what a caller would otherwise pick: a std::multimap keyed
// by start for building, and a std::vector read under a std::mutex.
#include "model/tracks/mtrack.h"

#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr int kEvents = 10000;

std::vector<IPtr<PEvent>> makeEvents ()
{
	std::vector<IPtr<PEvent>> events;
	for (int i = 0; i < kEvents; i++)
	{
		auto event = IPtr<PEvent>::adopt (new PEvent);
		event->setStart (i * 0.01);
		event->setLength (0.01);
		events.push_back (event);
	}
	return events;
}

void BM_PlaybackQueueBuildInOrder (benchmark::State& state)
{
	const std::vector<IPtr<PEvent>> events = makeEvents ();
	for (auto _ : state)
	{
		PEventQueue queue;
		for (const auto& event : events)
			queue.insertSorted (event.get ());
		benchmark::DoNotOptimize (queue.getLast ());
		queue.clear ();
	}
	state.SetItemsProcessed (state.iterations () * kEvents);
}
BENCHMARK (BM_PlaybackQueueBuildInOrder);

void BM_MultimapBuildInOrder (benchmark::State& state)
{
	const std::vector<IPtr<PEvent>> events = makeEvents ();
	for (auto _ : state)
	{
		std::multimap<double, PEvent*> queue;
		for (const auto& event : events)
		{
			event->addRef (); // the same sharing as the queue's
			queue.emplace_hint (queue.end (), event->getStart (), event.get ());
		}
		benchmark::DoNotOptimize (queue.rbegin ()->second);
		for (auto& entry : queue)
			entry.second->release ();
	}
	state.SetItemsProcessed (state.iterations () * kEvents);
}
BENCHMARK (BM_MultimapBuildInOrder);

void BM_PlaybackQueueRead (benchmark::State& state)
{
	const std::vector<IPtr<PEvent>> events = makeEvents ();
	auto track = IPtr<MTrack>::adopt (new MTrack);
	PEventQueue built;
	for (const auto& event : events)
		built.insertSorted (event.get ());
	track->swapPlaybackQueue (built);
	for (auto _ : state)
	{
		IPlayListAccessor* accessor = track->newQueueAccessor (false);
		double sum = 0.;
		while (IPlaybackObject* object = accessor->next ())
			sum += object->getStart ();
		accessor->release ();
		benchmark::DoNotOptimize (sum);
	}
	state.SetItemsProcessed (state.iterations () * kEvents);
	track->clearPlaybackQueue ();
}
BENCHMARK (BM_PlaybackQueueRead);

void BM_VectorReadUnderMutex (benchmark::State& state)
{
	const std::vector<IPtr<PEvent>> events = makeEvents ();
	std::vector<PEvent*> queue;
	for (const auto& event : events)
		queue.push_back (event.get ());
	std::mutex mutex;
	for (auto _ : state)
	{
		std::lock_guard<std::mutex> guard (mutex);
		double sum = 0.;
		for (PEvent* event : queue)
			sum += event->getStart ();
		benchmark::DoNotOptimize (sum);
	}
	state.SetItemsProcessed (state.iterations () * kEvents);
}
BENCHMARK (BM_VectorReadUnderMutex);

} // namespace
