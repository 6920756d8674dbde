// Soloing and releasing one of 512 handlers (448 channels in linked pairs,
// routed in sevens into 64 group channels) through the solo manager, next to
// a plain breadth-first walk of the same graph that marks what the solo
// reaches and sets every other handler's mute flag (what a mixer without
// own mutes, defeat or undo of the last action would do), once with flags
// only and once telling each handler whose mute changed; and a route
// changed during many solos, next to one plain walk from them; and many
// spread solos released at once, next to a plain loop over their flags.
#include "transport/solo/psolomanager.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <vector>

namespace {

constexpr int kChannels = 448;
constexpr int kGroups = 64;
constexpr int kHandlers = kChannels + kGroups;

struct Owner : PSoloHandler
{
	bool applyMute (bool mute) override { return mute; }
};

int groupOf (int channel)
{
	return kChannels + channel / 7;
}

struct Graph
{
	PSoloManager manager;
	PSoloManager* previous = nullptr;
	std::vector<std::unique_ptr<Owner>> owners;

	Graph ()
	{
		previous = PSoloManager::install (&manager);
		for (int i = 0; i < kHandlers; i++)
		{
			owners.push_back (std::make_unique<Owner> ());
			manager.addHandler (owners.back ().get ());
		}
		for (int i = 0; i < kChannels; i++)
		{
			owners[i]->addSoloLink (owners[groupOf (i)].get ());
			if (i % 2 == 1)
				owners[i - 1]->addToGroup (owners[i].get ());
		}
	}
	~Graph ()
	{
		owners.clear ();
		PSoloManager::install (previous == &manager ? nullptr : previous);
	}
};

/** The rig's edges both ways (routing and link pairs) as index lists, for
 * the plain loops. */
std::vector<std::vector<int>> plainEdges ()
{
	std::vector<std::vector<int>> edges (kHandlers);
	for (int i = 0; i < kChannels; i++)
	{
		edges[i].push_back (groupOf (i));
		edges[groupOf (i)].push_back (i);
		if (i % 2 == 1)
		{
			edges[i].push_back (i - 1);
			edges[i - 1].push_back (i);
		}
	}
	return edges;
}

void soloManager (benchmark::State& state)
{
	Graph graph;
	PSoloHandler* h = graph.owners[100].get ();
	for (auto _ : state)
	{
		graph.manager.setSolo (h, true, PSoloManager::kAdditive);
		graph.manager.setSolo (h, false, PSoloManager::kAdditive);
		benchmark::DoNotOptimize (graph.manager.getSoloCount ());
	}
}
BENCHMARK (soloManager);

void plainWalk (benchmark::State& state, bool tellOwners)
{
	std::vector<std::unique_ptr<Owner>> owners;
	for (int i = 0; i < kHandlers; i++)
		owners.push_back (std::make_unique<Owner> ());
	// Edges both ways (routing and link pairs) as index lists.
	const std::vector<std::vector<int>> edges = plainEdges ();
	std::vector<char> soloed (kHandlers), muted (kHandlers);
	std::deque<int> queue;
	auto walk = [&] (int start, bool on) {
		queue.push_back (start);
		soloed[start] = on;
		while (!queue.empty ())
		{
			int n = queue.front ();
			queue.pop_front ();
			for (int m : edges[n])
				if (soloed[m] != on)
				{
					soloed[m] = on;
					queue.push_back (m);
				}
		}
		for (int i = 0; i < kHandlers; i++)
		{
			char mute = on && !soloed[i];
			if (tellOwners && muted[i] != mute)
				owners[i]->setMutedFlag (owners[i]->applyMute (mute != 0));
			muted[i] = mute;
		}
	};
	for (auto _ : state)
	{
		walk (100, true);
		walk (100, false);
		benchmark::DoNotOptimize (muted.data ());
	}
}
BENCHMARK_CAPTURE (plainWalk, flags, false);
BENCHMARK_CAPTURE (plainWalk, toldOwners, true);

// A route changed while the user has N channels soloed (each in its own
// group): the manager brings what the solos reach up to date
// (settleAfterRoute: what no asked-for solo reaches released, what the
// user's solos reach and is not soloed soloed, the mutes refreshed), next
// to one plain breadth-first walk from the N solos over the same graph
// that only marks what they reach.
void routeChangeDuringSolos (benchmark::State& state)
{
	Graph graph;
	const int solos = int (state.range (0));
	for (int k = 0; k < solos; k++)
		graph.manager.setSolo (graph.owners[size_t (k * 7)].get (), true, PSoloManager::kAdditive);
	for (auto _ : state)
	{
		graph.manager.settleAfterRoute ();
		benchmark::DoNotOptimize (graph.manager.getSoloCount ());
	}
}
BENCHMARK (routeChangeDuringSolos)->Arg (1)->Arg (16)->Arg (64);

void plainReach (benchmark::State& state)
{
	const std::vector<std::vector<int>> edges = plainEdges ();
	const int solos = int (state.range (0));
	std::vector<char> reached (kHandlers);
	std::vector<int> queue;
	for (auto _ : state)
	{
		std::fill (reached.begin (), reached.end (), 0);
		for (int k = 0; k < solos; k++)
		{
			reached[size_t (k * 7)] = 1;
			queue.push_back (k * 7);
		}
		while (!queue.empty ())
		{
			const int n = queue.back ();
			queue.pop_back ();
			for (int m : edges[size_t (n)])
				if (!reached[size_t (m)])
				{
					reached[size_t (m)] = 1;
					queue.push_back (m);
				}
		}
		benchmark::DoNotOptimize (reached.data ());
	}
}
BENCHMARK (plainReach)->Arg (1)->Arg (16)->Arg (64);

// N solos that spread from one channel through a group into the N
// channels the group feeds, released at once as the route into the group
// goes (what the solos reach brought up to date: the group and the N are
// released), and given back as the route is made again; next to a plain
// loop that clears and sets the N flags and tells each owner. Each release
// looked its handler up among all the handlers: the cost grew with N
// squared.
void spreadSolosReleased (benchmark::State& state)
{
	PSoloManager manager;
	PSoloManager* previous = PSoloManager::install (&manager);
	const int n = int (state.range (0));
	std::vector<std::unique_ptr<Owner>> owners;
	for (int i = 0; i < n + 2; i++)
	{
		owners.push_back (std::make_unique<Owner> ());
		manager.addHandler (owners.back ().get ());
	}
	PSoloHandler* hub = owners[0].get ();
	PSoloHandler* group = owners[1].get ();
	for (int i = 2; i < n + 2; i++)
		group->addSoloLink (owners[size_t (i)].get ());
	hub->addSoloLink (group);
	manager.setSolo (hub, true, PSoloManager::kAdditive);
	for (auto _ : state)
	{
		hub->removeSoloLink (group);
		manager.settleAfterRoute ();
		hub->addSoloLink (group);
		manager.spreadSoloDownstream (hub);
		benchmark::DoNotOptimize (manager.getSoloCount ());
	}
	if (manager.getSoloCount () != n + 2)
		state.SkipWithError ("the solos did not come back");
	owners.clear ();
	PSoloManager::install (previous == &manager ? nullptr : previous);
}
BENCHMARK (spreadSolosReleased)->Arg (64)->Arg (512)->Arg (2048);

void plainRelease (benchmark::State& state)
{
	const int n = int (state.range (0));
	std::vector<std::unique_ptr<Owner>> owners;
	for (int i = 0; i <= n; i++)
		owners.push_back (std::make_unique<Owner> ());
	std::vector<char> soloed (size_t (n + 1), 1);
	for (auto _ : state)
	{
		for (int on = 0; on < 2; on++)
			for (int i = 1; i <= n; i++)
				if (soloed[size_t (i)] != on)
				{
					soloed[size_t (i)] = char (on);
					owners[size_t (i)]->setMutedFlag (owners[size_t (i)]->applyMute (on == 0));
				}
		benchmark::DoNotOptimize (soloed.data ());
	}
}
BENCHMARK (plainRelease)->Arg (64)->Arg (512)->Arg (2048);

} // namespace
