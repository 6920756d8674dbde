// The row model of a tree viewer after one insert: a fully expanded tree of
// 100,000 entries (1,000 folders of 99 entries each under the root) shown
// by a tree viewer; one entry is inserted and the tree's change delivered,
// so the viewer walks the tree (focus and selection checked) and measures
// its rows again (content size). Beside it, what a caller would otherwise
// pick: rebuilding a flat std::vector of the same rows (entry and depth)
// from the tree after the same insert; and the viewer's bare row walk.
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeinformer.h"
#include "framework/tree/gtreeviewer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kFolders = 1000;
constexpr int kPerFolder = 99;

struct TreeRowsRig
{
	IPtr<GTree> tree = adoptPtr (new GTree (u"Root"));
	IPtr<GTreeInformer> informer;
	GTreeEntry* middle = nullptr;

	TreeRowsRig ()
	{
		GTreeEntry* root = tree->getRoot ();
		for (int f = 0; f < kFolders; f++)
		{
			GTreeEntry* folder = tree->addFolder (root, u"Folder");
			for (int i = 0; i < kPerFolder; i++)
				tree->addTextEntry (folder, u"Entry")->setFlag (GTreeEntry::kFolder, false);
			if (f == kFolders / 2)
				middle = folder;
		}
		informer = adoptPtr (new GTreeInformer (tree.get (), 0));
		tree->expandAll (true);
	}
	static void flush ()
	{
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->flushDeferred (nullptr);
	}
};

struct FlatRow
{
	GTreeEntry* entry;
	int depth;
};

void treeRowsFlat (const GTree& tree, std::vector<FlatRow>& rows)
{
	rows.clear ();
	GTreeIterator walk (tree, 57);
	while (!walk.atEnd ())
	{
		const int depth = walk.getDepth ();
		rows.push_back ({walk.next (), depth});
	}
}

void BM_TreeViewerAfterInsert (benchmark::State& state)
{
	TreeRowsRig rig;
	auto viewer = adoptPtr (new GTreeViewer (URect (0, 0, 300, 400), rig.informer.get (), 0));
	for (auto _ : state)
	{
		GTreeEntry* added = rig.tree->addTextEntry (rig.middle, u"New");
		rig.tree->postChange (1);
		TreeRowsRig::flush ();
		benchmark::DoNotOptimize (viewer->getHeight ());
		state.PauseTiming ();
		rig.tree->removeEntry (added);
		state.ResumeTiming ();
	}
	state.SetItemsProcessed (state.iterations () * (kFolders * (kPerFolder + 1) + 1));
}
BENCHMARK (BM_TreeViewerAfterInsert)->Unit (benchmark::kMillisecond);

void BM_TreeViewerRowWalk (benchmark::State& state)
{
	TreeRowsRig rig;
	auto viewer = adoptPtr (new GTreeViewer (URect (0, 0, 300, 400), rig.informer.get (), 0));
	for (auto _ : state)
	{
		GTreeEntry* added = rig.tree->addTextEntry (rig.middle, u"New");
		benchmark::DoNotOptimize (viewer->countRows ());
		state.PauseTiming ();
		rig.tree->removeEntry (added);
		state.ResumeTiming ();
	}
	state.SetItemsProcessed (state.iterations () * (kFolders * (kPerFolder + 1) + 1));
}
BENCHMARK (BM_TreeViewerRowWalk)->Unit (benchmark::kMillisecond);

void BM_FlatVectorAfterInsert (benchmark::State& state)
{
	TreeRowsRig rig;
	std::vector<FlatRow> rows;
	rows.reserve (kFolders * (kPerFolder + 1) + 2);
	for (auto _ : state)
	{
		GTreeEntry* added = rig.tree->addTextEntry (rig.middle, u"New");
		treeRowsFlat (*rig.tree, rows);
		benchmark::DoNotOptimize (rows.data ());
		state.PauseTiming ();
		rig.tree->removeEntry (added);
		state.ResumeTiming ();
	}
	state.SetItemsProcessed (state.iterations () * (kFolders * (kPerFolder + 1) + 1));
}
BENCHMARK (BM_FlatVectorAfterInsert)->Unit (benchmark::kMillisecond);

} // namespace
