// Stored trees (inside project and settings files): a tree or a container
// tree read from crafted bytes as an object record of the binary archive or
// from an XML attribute document, then used the way the program does:
// walked forwards and backwards with every filter, entries looked up by ID
// and path, IDs renumbered, re-sorted under an informer, an entry removed
// and put back by an undoable command, copied and stored again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 a
// container tree), then the bytes.
#include "storedforms.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreecommands.h"
#include "framework/tree/gtreeinformer.h"

#include <vector>

namespace storedtrees_fuzz {

constexpr const char8* kSetName = "Tree";

void useTree (GTree& tree)
{
	int32 visited = 0;
	for (int32 filter : {int32 (GTreeIterator::kAll), int32 (GTreeIterator::kAllObjects), 0x12, 0x1A, 1, 0x29})
	{
		GTreeIterator walk (tree, filter);
		while (walk.next () && ++visited < 100000)
			;
		walk.last ();
		while (walk.previous () && ++visited < 200000)
			;
	}
	tree.findEntryById (1);
	tree.findEntryByPath (u"a/b", u'/', tree.getRoot (), true);
	String path;
	if (GTreeEntry* deepest = tree.entryAt (tree.countEntries (GTreeIterator::kAll) - 1, GTreeIterator::kAll))
		tree.getEntryPath (deepest, path, u'/');
	if (GTreeEntry* first = tree.getRoot () ? tree.getRoot ()->getFirstChild () : nullptr)
	{
		auto remove = IPtr<GTreeRemoveCommand>::adopt (new GTreeRemoveCommand (&tree, first));
		if (remove->perform (GActionMode::kDo))
			remove->perform (GActionMode::kUndo);
	}
	{
		auto informer = IPtr<GTreeInformer>::adopt (new GTreeInformer (&tree));
		tree.resortAll ();
		tree.expandAll (true);
		tree.invalidateRowCounts ();
	}
	tree.renumberEntries (true);
	tree.addTextEntry (tree.getRoot (), u"new");
	vdfuzz::exercise (&tree);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	if (in.mode & 4)
	{
		if (auto tree = vdfuzz::readStoredObject<GContainerTree> (in, kSetName))
			useTree (*tree);
	}
	else if (auto tree = vdfuzz::readStoredObject<GTree> (in, kSetName))
		useTree (*tree);
	return 0;
}

// A sorted tree of hand-built folders and named entries with stable IDs,
// one folder whose built children are stored (0x800) and one whose are not,
// and a container tree holding objects.
void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto tree = IPtr<GTree>::adopt (new GTree (u"Root", nullptr, GTree::kSortChildren));
	GTreeEntry* root = tree->getRoot ();
	GTreeEntry* a = tree->addFolder (root, u"a");
	tree->addTextEntry (tree->addFolder (a, u"b"), u"leaf");
	GTreeEntry* kept = tree->addFolder (root, u"kept");
	tree->addTextEntry (kept, u"inside");
	kept->setFlags (uint16 (kept->getFlags () | GTreeEntry::kBuilt | GTreeEntry::kStoreBuilt | GTreeEntry::kExpanded));
	GTreeEntry* dropped = tree->addFolder (root, u"dropped");
	tree->addTextEntry (dropped, u"gone");
	dropped->setFlags (uint16 (dropped->getFlags () | GTreeEntry::kBuilt));

	auto objects = IPtr<GContainerTree>::adopt (new GContainerTree (u"Objects", nullptr, GTree::kAddRefObjects));
	auto sample = IPtr<CmObject>::adopt (new GTree (u"inner"));
	objects->addEntry (objects->getRoot (), sample.get (), nullptr);
	for (uint8_t mode : {0, 1, 2, 3})
	{
		vdfuzz::writeStoredSeed (seeds, tree.get (), mode, kSetName);
		vdfuzz::writeStoredSeed (seeds, objects.get (), (uint8_t)(mode | 4), kSetName);
	}
}

} // namespace storedtrees_fuzz

VD_FUZZ_TARGET (storedtrees, storedtrees_fuzz::fuzzOne, storedtrees_fuzz::writeSeeds)
