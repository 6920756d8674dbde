// Walking a tree of 100,000 entries (10 folders of 100 folders of 100 leaves
// with objects, 101,110 entries with the folders): the tree iterator with the
// objects-only filter (12) visits every entry and returns the leaves. Beside
// it, what a caller would otherwise pick: a recursive walk over plain nodes
// holding their children in a std::vector, counting the leaves with objects.
#include "core/iptr.h"
#include "framework/tree/gtree.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kTop = 10;
constexpr int kMiddle = 100;
constexpr int kLeaves = 100;

struct PlainNode
{
	const void* object = nullptr;
	std::vector<PlainNode> children;
};

int countPlain (const PlainNode& node)
{
	int count = node.object ? 1 : 0;
	for (const PlainNode& child : node.children)
		count += countPlain (child);
	return count;
}

void BM_TreeFilteredWalk (benchmark::State& state)
{
	auto tree = adoptPtr (new GTree (u"Root"));
	auto object = adoptPtr (new CmObject);
	for (int t = 0; t < kTop; t++)
	{
		GTreeEntry* top = tree->addFolder (tree->getRoot (), u"top");
		for (int m = 0; m < kMiddle; m++)
		{
			GTreeEntry* middle = tree->addFolder (top, u"middle");
			for (int l = 0; l < kLeaves; l++)
				tree->addEntry (middle, object.get (), nullptr);
		}
	}
	for (auto _ : state)
	{
		int count = 0;
		GTreeIterator walk (*tree, GTreeIterator::kAllObjects);
		while (walk.next ())
			count++;
		benchmark::DoNotOptimize (count);
		if (count != kTop * kMiddle * kLeaves)
			state.SkipWithError ("wrong count");
	}
	state.SetItemsProcessed (state.iterations () * kTop * kMiddle * kLeaves);
}
BENCHMARK (BM_TreeFilteredWalk)->Unit (benchmark::kMicrosecond);

void BM_PlainRecursiveWalk (benchmark::State& state)
{
	PlainNode root;
	static const int marker = 0;
	root.children.resize (kTop);
	for (PlainNode& top : root.children)
	{
		top.children.resize (kMiddle);
		for (PlainNode& middle : top.children)
		{
			middle.children.resize (kLeaves);
			for (PlainNode& leaf : middle.children)
				leaf.object = &marker;
		}
	}
	for (auto _ : state)
	{
		int count = countPlain (root);
		benchmark::DoNotOptimize (count);
	}
	state.SetItemsProcessed (state.iterations () * kTop * kMiddle * kLeaves);
}
BENCHMARK (BM_PlainRecursiveWalk)->Unit (benchmark::kMicrosecond);

} // namespace
