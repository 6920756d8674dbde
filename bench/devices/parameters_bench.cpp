// Parameter look-up on a device node of 24 parameters (a channel's size):
// by tag and by value path ("[Tag:n]" and a key), each beside what a caller
// would otherwise pick: a std::unordered_map from tag, and from path text,
// to the value. Every look-up walks all 24 parameters in turn.
#include "devices/ports/pdevicenode.h"
#include "values/uintvalue.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Builds a node whose value fields are bound to a static parameter table, then times finding those
// values through the node and through a hash map filled from the same node. Tags run from 1100 to
// 1123 and keys from param0 to param23. This numbering ties together the table rows, the path
// builders and the filling of the maps, so a change to one has to be made in the others. Setup and
// release stay outside the timed loops.
constexpr int kParameters = 24;

class BenchNode : public PDeviceNode
{
public:
	BenchNode () : PDeviceNode ("Bench") {}
	const PParameterTable* getParameterTable () const override
	{
// Pastes the index onto the field name and into the texts: ROW (7) ties values7 to tag 1107 and
// the key "param7". The index has to be a plain literal, since # and ## take the token as written.
#define ROW(i) parameterRow<&BenchNode::values##i> (1100 + i, "param" #i, "Parameter " #i)
		static const PParameterRow rows[] = {ROW (0),  ROW (1),  ROW (2),  ROW (3),  ROW (4),  ROW (5),
		                                     ROW (6),  ROW (7),  ROW (8),  ROW (9),  ROW (10), ROW (11),
		                                     ROW (12), ROW (13), ROW (14), ROW (15), ROW (16), ROW (17),
		                                     ROW (18), ROW (19), ROW (20), ROW (21), ROW (22), ROW (23)};
#undef ROW
		// Static like the rows it points to, so the returned address stays valid and is the same
		// for all nodes. The count has to match the number of rows.
		static const PParameterTable table {rows, kParameters};
		return &table;
	}
	UIntValue values0, values1, values2, values3, values4, values5, values6, values7, values8, values9, values10,
	    values11, values12, values13, values14, values15, values16, values17, values18, values19, values20, values21,
	    values22, values23;
};

std::vector<std::string> tagPaths ()
{
	std::vector<std::string> paths;
	for (int i = 0; i < kParameters; i++)
		paths.push_back ("[Tag:" + std::to_string (1100 + i) + "]");
	return paths;
}

std::vector<std::string> keyPaths ()
{
	std::vector<std::string> paths;
	for (int i = 0; i < kParameters; i++)
		paths.push_back ("param" + std::to_string (i));
	return paths;
}

void BM_NodeParameterByTag (benchmark::State& state)
{
	auto* node = new BenchNode;
	node->bindParameterValues ();
	for (auto _ : state)
		for (int i = 0; i < kParameters; i++)
			benchmark::DoNotOptimize (node->getParameterValue (1100 + i));
	// One iteration makes 24 look-ups, so 1,000 iterations count as 24,000 items and the rate is
	// per look-up.
	state.SetItemsProcessed (state.iterations () * kParameters);
	node->release ();
}
BENCHMARK (BM_NodeParameterByTag);

void BM_HashMapParameterByTag (benchmark::State& state)
{
	auto* node = new BenchNode;
	// Holds plain pointers obtained from the node, so the node is released only after the last
	// look-up.
	std::unordered_map<int32, UValue*> map;
	for (int i = 0; i < kParameters; i++)
		map.emplace (1100 + i, node->getParameterValue (1100 + i));
	for (auto _ : state)
		for (int i = 0; i < kParameters; i++)
			benchmark::DoNotOptimize (map.find (1100 + i)->second);
	state.SetItemsProcessed (state.iterations () * kParameters);
	node->release ();
}
BENCHMARK (BM_HashMapParameterByTag);

void pathBenchmark (benchmark::State& state, const std::vector<std::string>& paths)
{
	auto* node = new BenchNode;
	node->bindParameterValues ();
	for (auto _ : state)
		for (const std::string& path : paths)
			benchmark::DoNotOptimize (node->getValueByPath (path.c_str ()));
	state.SetItemsProcessed (state.iterations () * kParameters);
	node->release ();
}

// Stores paths[i] with the value of tag 1100 + i, so the paths must come in index order and number
// at least 24. The timed loop asks only for strings the map was filled with, so find's result is
// used without a test against end.
void hashPathBenchmark (benchmark::State& state, const std::vector<std::string>& paths)
{
	auto* node = new BenchNode;
	std::unordered_map<std::string, UValue*> map;
	for (int i = 0; i < kParameters; i++)
		map.emplace (paths[(size_t)i], node->getParameterValue (1100 + i));
	for (auto _ : state)
		for (const std::string& path : paths)
			benchmark::DoNotOptimize (map.find (path)->second);
	state.SetItemsProcessed (state.iterations () * kParameters);
	node->release ();
}

void BM_NodeParameterByTagPath (benchmark::State& state)
{
	pathBenchmark (state, tagPaths ());
}
BENCHMARK (BM_NodeParameterByTagPath);

void BM_HashMapParameterByTagPath (benchmark::State& state)
{
	hashPathBenchmark (state, tagPaths ());
}
BENCHMARK (BM_HashMapParameterByTagPath);

void BM_NodeParameterByKeyPath (benchmark::State& state)
{
	pathBenchmark (state, keyPaths ());
}
BENCHMARK (BM_NodeParameterByKeyPath);

void BM_HashMapParameterByKeyPath (benchmark::State& state)
{
	hashPathBenchmark (state, keyPaths ());
}
BENCHMARK (BM_HashMapParameterByKeyPath);

} // namespace
